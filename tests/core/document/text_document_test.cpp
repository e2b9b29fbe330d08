#include "core/document/text_document.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testing/replace_all.h"
#include "testing/store_checks.h"
#include "fuzz/model/store_model.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using Kind = TextDocument::EditKind;
using testing::Escaped;
using testing::ExpectStoreHolds;
using testing::FindAndReplaceAll;

std::string TextOf(const TextDocument& doc) {
  std::string out;
  doc.store().CopyTo(0, doc.store().size(), out);
  return out;
}

// One hand edit, or a sealed group when `seal` is set.
struct Op {
  std::size_t offset = 0;
  std::size_t remove = 0;
  std::string insert;
  Kind kind = Kind::kSeparate;
  bool seal = false;
};

Op Type(std::size_t offset, std::string insert, std::size_t remove = 0) {
  return {offset, remove, std::move(insert), Kind::kTyping};
}
Op Erase(std::size_t offset, std::size_t remove) { return {offset, remove, "", Kind::kDeleting}; }
Op Separate(std::size_t offset, std::string insert) {
  return {offset, 0, std::move(insert), Kind::kSeparate};
}
Op Seal() { return {0, 0, "", Kind::kSeparate, true}; }

// A text, hand edits, and the texts that successive undos bring back.
struct GroupCase {
  const char* name;
  std::string text;
  std::vector<Op> ops;
  std::vector<std::string> undone;
};

const GroupCase kGroupCases[] = {
    {"typing_run_is_one_group", "", {Type(0, "a"), Type(1, "b"), Type(2, "c")}, {""}},
    {"typing_elsewhere_starts_a_group", "", {Type(0, "a"), Type(1, "b"), Type(0, "c")}, {"ab", ""}},
    {"typing_over_selection_then_on", "xyz", {Type(0, "a", 3), Type(1, "b")}, {"xyz"}},
    {"later_typing_over_selection_is_new_group",
     "xyz",
     {Type(3, "a"), Type(0, "b", 1)},
     {"xyza", "xyz"}},
    {"end_group_seals", "", {Type(0, "a"), Seal(), Type(1, "b")}, {"a", ""}},
    {"backspace_run", "abcd", {Erase(3, 1), Erase(2, 1), Erase(1, 1)}, {"abcd"}},
    {"delete_run", "abcd", {Erase(1, 1), Erase(1, 1)}, {"abcd"}},
    {"backspace_then_delete_in_place", "abcd", {Erase(2, 1), Erase(2, 1)}, {"abcd"}},
    {"deletions_apart", "abcd", {Erase(3, 1), Erase(0, 1)}, {"abc", "abcd"}},
    {"typing_then_deleting", "", {Type(0, "a"), Type(1, "b"), Erase(1, 1)}, {"ab", ""}},
    {"deleting_then_typing", "abc", {Erase(2, 1), Type(2, "x")}, {"ab", "abc"}},
    {"separate_never_joins", "", {Separate(0, "a"), Separate(1, "b")}, {"a", ""}},
    {"typing_does_not_join_separate", "", {Separate(0, "a"), Type(1, "b")}, {"a", ""}},
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class UndoGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(UndoGroups, UndoBringsBackEachGroup) {
  const GroupCase& c = GetParam();
  TextDocument doc{std::string(c.text)};
  for (const Op& op : c.ops) {
    if (op.seal) {
      doc.EndGroup();
    } else {
      doc.Edit(op.offset, op.remove, op.insert, op.kind);
    }
  }
  const std::string last = TextOf(doc);
  for (const std::string& expected : c.undone) {
    ASSERT_TRUE(doc.Undo().has_value());
    EXPECT_EQ(TextOf(doc), expected);
  }
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.Undo().has_value());
  while (doc.Redo()) {
  }
  EXPECT_EQ(TextOf(doc), last);
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoGroups, ::testing::ValuesIn(kGroupCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TextDocument, UndoAndRedoTellWhereTheTextChanged) {
  TextDocument doc{std::string("abcd")};
  doc.Edit(3, 1, "", Kind::kDeleting);
  doc.Edit(2, 1, "", Kind::kDeleting);
  const auto undo = doc.Undo();
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->offset, 2u);
  EXPECT_EQ(undo->removed, 0u);
  EXPECT_EQ(undo->inserted, 2u);
  EXPECT_FALSE(undo->whole);
  const auto redo = doc.Redo();
  ASSERT_TRUE(redo.has_value());
  EXPECT_EQ(redo->offset, 2u);
  EXPECT_EQ(redo->removed, 2u);
  EXPECT_EQ(redo->inserted, 0u);
  EXPECT_EQ(TextOf(doc), "ab");
}

TEST(TextDocument, NewEditsClearRedo) {
  TextDocument doc;
  doc.Edit(0, 0, "a", Kind::kTyping);
  doc.Undo();
  ASSERT_TRUE(doc.CanRedo());
  doc.Edit(0, 0, "b", Kind::kTyping);
  EXPECT_FALSE(doc.CanRedo());
  doc.Undo();
  ASSERT_TRUE(doc.CanRedo());
  doc.ReplaceAll(std::string("c"));
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_FALSE(doc.Redo().has_value());
}

TEST(TextDocument, WholeTextUndoAndRedoExchangeStoresWithoutCopying) {
  std::string first(100000, 'a');
  first += "\r\nfirst";
  const char* const first_block = first.data();
  std::string second(200000, 'b');
  second += "\r\n\r\nsecond";
  const char* const second_block = second.data();
  const std::string first_copy = first;
  const std::string second_copy = second;

  TextDocument doc(std::move(first));
  doc.ReplaceAll(std::move(second));
  doc.Edit(0, 0, "typed", Kind::kTyping);

  ASSERT_TRUE(doc.Undo().has_value());  // the typing
  const auto whole = doc.Undo();
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(whole->whole);
  EXPECT_EQ(whole->offset, 0u);
  EXPECT_EQ(whole->removed, second_copy.size());
  EXPECT_EQ(whole->inserted, first_copy.size());
  EXPECT_EQ(doc.store().Text().data(), first_block);
  ExpectStoreHolds(doc.store(), first_copy);
  EXPECT_FALSE(doc.CanUndo());

  const auto again = doc.Redo();
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->whole);
  EXPECT_EQ(doc.store().Text().data(), second_block);
  ExpectStoreHolds(doc.store(), second_copy);
  ASSERT_TRUE(doc.Redo().has_value());
  EXPECT_EQ(TextOf(doc), "typed" + second_copy);
}

// Replace all is one step that holds the matches, not the text: undo and
// redo give back each side byte for byte, edits around it undo in order,
// and a new edit after an undo drops it from the redo side.
TEST(TextDocument, ReplaceAllIsOneStepHoldingTheMatches) {
  std::string before;
  for (int i = 0; i < 20000; ++i) before += i % 1000 == 0 ? "T1 M6\r\n" : "G1 X10 Y5\r\n";
  before += "\xB5\xB6T1\x80";  // a pair, the pattern, an invalid byte
  TextDocument doc{std::string(before)};
  doc.Edit(0, 0, "%\r\n", TextDocument::EditKind::kSeparate);
  const std::string edited = std::string(doc.store().Text());

  std::string after;
  const TextFinder finder("T1", CodePage::kGbk936);
  ReplaceAllResult result = FindAndReplaceAll(doc.store(), finder, "T12", after);
  ASSERT_EQ(result.count(), 21u);
  const std::string replaced = after;
  const std::size_t history = doc.HistoryBytes();
  doc.ReplaceMatches(std::move(result), std::move(after));
  EXPECT_EQ(doc.store().Text(), replaced);
  EXPECT_LT(doc.HistoryBytes() - history, 1024u) << "the step holds more than its matches";

  auto change = doc.Undo();
  ASSERT_TRUE(change.has_value());
  EXPECT_TRUE(change->whole);
  EXPECT_EQ(doc.store().Text(), edited);
  ASSERT_TRUE(doc.Redo().has_value());
  EXPECT_EQ(doc.store().Text(), replaced);
  ASSERT_TRUE(doc.Undo().has_value());
  ASSERT_TRUE(doc.Undo().has_value());
  EXPECT_EQ(doc.store().Text(), before);
  EXPECT_FALSE(doc.CanUndo());
  ASSERT_TRUE(doc.Redo().has_value());
  ASSERT_TRUE(doc.Redo().has_value());
  EXPECT_EQ(doc.store().Text(), replaced);

  // Typing after it is a step of its own; undone, the replacement stays.
  doc.Edit(0, 0, "N1", TextDocument::EditKind::kTyping);
  ASSERT_TRUE(doc.Undo().has_value());
  EXPECT_EQ(doc.store().Text(), replaced);
  ASSERT_TRUE(doc.Undo().has_value());
  doc.Edit(0, 1, "(", TextDocument::EditKind::kSeparate);
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_EQ(doc.store().Text(), "(" + edited.substr(1));
}

TEST(TextDocument, OldestWholeTextsAreDroppedBeyondTheBudget) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  TextDocument doc;
  doc.Edit(0, 0, "typed first", Kind::kSeparate);
  for (const char c : {'a', 'b', 'c', 'd'}) doc.ReplaceAll(std::string(24 * kMiB, c));
  // Held: the texts before a, a, b and c: over 64 MiB, so the typing, the
  // first text and a went.
  EXPECT_LE(doc.HistoryBytes(), 64 * kMiB);
  EXPECT_GE(doc.HistoryBytes(), 48 * kMiB);
  ASSERT_TRUE(doc.Undo().has_value());
  EXPECT_EQ(doc.store().At(0), 'c');
  ASSERT_TRUE(doc.Undo().has_value());
  EXPECT_EQ(doc.store().At(0), 'b');
  EXPECT_FALSE(doc.CanUndo());
}

TEST(TextDocument, BudgetGrowsWithTheCurrentText) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  TextDocument doc(std::string(66 * kMiB, 'a'));
  doc.ReplaceAll(std::string(70 * kMiB, 'b'));  // the result of a conversion
  EXPECT_GT(doc.HistoryBytes(), 64 * kMiB);
  ASSERT_TRUE(doc.CanUndo());
  // Both previous texts are over the budget now: the older one goes, the
  // latest stays.
  doc.ReplaceAll(std::string("small"));
  ASSERT_TRUE(doc.Undo().has_value());
  EXPECT_EQ(doc.store().size(), 70 * kMiB);
  EXPECT_FALSE(doc.CanUndo());
}

// An Open or Process is taken back whatever the size of the text it
// replaced: the latest whole text stays when it alone is over the budget
// (a loaded text holds room for its breaks and its row index besides its
// bytes), older ones and the steps before them go. The budget is made small
// so that the texts can be.
TEST(TextDocument, LatestWholeTextStaysBeyondTheBudget) {
  constexpr std::size_t kBudget = 1024;
  struct Case {
    const char* name;
    std::size_t before;  // the text's bytes before each replacement
    std::size_t after;
  };
  const Case cases[] = {
      {"a larger text replaced by a smaller one", 8 * kBudget, 100},
      {"a text replaced by a larger one", 4 * kBudget, 6 * kBudget},
      {"both over the budget", 8 * kBudget, 16 * kBudget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextDocument doc(std::string(), kBudget);
    doc.Edit(0, 0, "typed", Kind::kSeparate);
    doc.ReplaceAll(std::string(c.before, 'a'));  // an Open
    doc.ReplaceAll(std::string(c.after, 'b'));   // a Process
    ASSERT_TRUE(doc.Undo().has_value());
    EXPECT_EQ(TextOf(doc), std::string(c.before, 'a'));
    // The text before the Open and the typing went with it.
    EXPECT_FALSE(doc.CanUndo());
    ASSERT_TRUE(doc.Redo().has_value());
    EXPECT_EQ(TextOf(doc), std::string(c.after, 'b'));
    // Typing after it keeps the whole text for undo as well.
    doc.Edit(0, 0, "N1", Kind::kTyping);
    ASSERT_TRUE(doc.Undo().has_value());
    ASSERT_TRUE(doc.Undo().has_value());
    EXPECT_EQ(TextOf(doc), std::string(c.before, 'a'));
  }
}

// Each whole-text step brings back the code page its text was read in: an
// Open of a UTF-8 file taken back shows the GBK text before it as GBK, and
// a switch of the code page is a step of its own, with or without new bytes.
TEST(TextDocument, WholeTextStepsKeepTheirCodePage) {
  TextDocument doc{std::string("gbk \xD7\xA2")};
  doc.SetCodePage(CodePage::kGbk936);
  doc.BeginLoad(64);
  doc.store().Replace(0, 0, "utf8 \xE6\xB3\xA8");
  doc.SetCodePage(CodePage::kUtf8);
  ASSERT_TRUE(doc.EndLoad());
  doc.SwitchCodePage(CodePage::kGbk936, std::nullopt);
  EXPECT_EQ(doc.code_page(), CodePage::kGbk936);
  doc.SwitchCodePage(CodePage::kUtf8, TextStore(std::string("re-read")));
  const struct {
    std::string text;
    CodePage cp;
  } back[] = {
      {"utf8 \xE6\xB3\xA8", CodePage::kGbk936},
      {"utf8 \xE6\xB3\xA8", CodePage::kUtf8},
      {"gbk \xD7\xA2", CodePage::kGbk936},
  };
  for (const auto& b : back) {
    ASSERT_TRUE(doc.Undo().has_value());
    EXPECT_EQ(Escaped(TextOf(doc)), Escaped(b.text));
    EXPECT_EQ(doc.code_page(), b.cp);
  }
  EXPECT_FALSE(doc.CanUndo());
  while (doc.Redo()) {
  }
  EXPECT_EQ(TextOf(doc), "re-read");
  EXPECT_EQ(doc.code_page(), CodePage::kUtf8);

  // A load given up, or one that gives the same text in the same code
  // page, leaves the code page as it was.
  doc.BeginLoad(64);
  doc.SetCodePage(CodePage::kGbk936);
  doc.AbandonLoad();
  EXPECT_EQ(doc.code_page(), CodePage::kUtf8);
  doc.BeginLoad(64);
  doc.store().Replace(0, 0, "re-read");
  doc.SetCodePage(CodePage::kGbk936);
  EXPECT_TRUE(doc.EndLoad());  // the same bytes, read otherwise
  ASSERT_TRUE(doc.Undo().has_value());
  EXPECT_EQ(doc.code_page(), CodePage::kUtf8);
}

TEST(TextDocument, ClearHistoryForgetsEverything) {
  TextDocument doc;
  doc.Edit(0, 0, "a", Kind::kTyping);
  doc.ReplaceAll(std::string("b"));
  doc.Undo();
  doc.ClearHistory();
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_EQ(doc.HistoryBytes(), 0u);
  EXPECT_EQ(TextOf(doc), "a");
}

// A revision names one state of the text: whatever leads back to a state
// (undo, redo, a load of the same bytes, a load given up) brings its number
// back, and anything that changes the text gives a number never seen.
TEST(TextDocument, RevisionNamesTheStateOfTheText) {
  TextDocument doc;
  std::map<std::uint64_t, std::pair<std::string, CodePage>> seen;
  std::mt19937 rng(7);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n + 1)); };
  seen[doc.Revision()] = {TextOf(doc), doc.code_page()};
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t before = doc.Revision();
    const std::size_t size = doc.store().size();
    bool changes = false;  // the step is sure to change the text
    switch (rng() % 9) {
      case 0:
      case 1: {
        const std::size_t at = pick(size);
        const std::size_t remove = pick(std::min<std::size_t>(2, size - at));
        doc.Edit(at, remove, std::string(1 + rng() % 2, static_cast<char>('a' + rng() % 3)),
                 rng() % 2 ? Kind::kTyping : Kind::kSeparate);
        changes = true;
        break;
      }
      case 2:
        if (size > 0) {
          const std::size_t at = pick(size - 1);
          doc.Edit(at, 1, {}, Kind::kDeleting);
          changes = true;
        }
        break;
      case 3:
        doc.ReplaceAll(std::string(pick(3), 'x'));
        changes = true;
        break;
      case 4:
        doc.SwitchCodePage(doc.code_page() == CodePage::kUtf8 ? CodePage::kGbk936 : CodePage::kUtf8,
                           std::nullopt);
        changes = true;
        break;
      case 5: {
        // A load of the same bytes or of others, or one given up.
        const std::string old = TextOf(doc);
        const std::string loaded = rng() % 2 ? old : old + "L";
        doc.BeginLoad(16);
        doc.store().Replace(0, 0, loaded);
        if (rng() % 3 == 0) {
          doc.AbandonLoad();
          EXPECT_EQ(doc.Revision(), before);
        } else if (!doc.EndLoad()) {
          EXPECT_EQ(doc.Revision(), before);
        } else {
          changes = true;
        }
        break;
      }
      case 6:
      case 7:
        doc.Undo();
        break;
      case 8:
        doc.Redo();
        break;
    }
    if (changes) {
      EXPECT_EQ(seen.count(doc.Revision()), 0u) << "step " << i;
    }
    const auto [at, fresh] = seen.try_emplace(doc.Revision(), TextOf(doc), doc.code_page());
    if (!fresh) {
      ASSERT_EQ(at->second.first, TextOf(doc)) << "step " << i;
      ASSERT_EQ(at->second.second, doc.code_page()) << "step " << i;
    }
  }
  EXPECT_GT(seen.size(), 500u);  // the walk went through many states
}

// Every text that leaves the document goes through the release when one is
// set, and the document goes on as without it.
TEST(TextDocument, TextsThatLeaveGoThroughTheRelease) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    void (*act)(TextDocument& doc);
    std::vector<std::string> released;  // their first bytes, in order
    std::string text_after;
  };
  const std::vector<Case> cases = {
      {"dropped beyond the budget",
       [](TextDocument& doc) {
         for (const char c : {'b', 'c', 'd'}) doc.ReplaceAll(std::string(40 * kMiB, c));
       },
       {"a", "b"},
       "d"},
      {"redo steps cleared",
       [](TextDocument& doc) {
         doc.ReplaceAll(std::string("b"));
         doc.ReplaceAll(std::string("c"));
         doc.Undo();
         doc.Undo();
         doc.Edit(0, 0, "x", Kind::kSeparate);
       },
       {"c", "b"},
       "x"},
      {"a load given up",
       [](TextDocument& doc) {
         doc.BeginLoad(64);
         doc.store().Replace(0, 0, "partly read");
         doc.AbandonLoad();
       },
       {"p"},
       "a"},
      {"the same text loaded again",
       [](TextDocument& doc) {
         doc.BeginLoad(64);
         doc.store().Replace(0, 0, "a text");
         doc.EndLoad();
       },
       {"a"},
       "a"},
      {"the history cleared",
       [](TextDocument& doc) {
         doc.ReplaceAll(std::string("b"));
         doc.ReplaceAll(std::string("c"));
         doc.Undo();
         doc.ClearHistory();
       },
       {"a", "c"},
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextDocument doc(std::string("a text"));
    std::vector<std::string> released;
    doc.SetRelease([&](TextStore&& text) {
      released.push_back(std::string(1, static_cast<char>(text.At(0))));
      TextStore gone = std::move(text);
    });
    c.act(doc);
    EXPECT_EQ(released, c.released);
    EXPECT_EQ(std::string(1, static_cast<char>(doc.store().At(0))), c.text_after);
  }
}

// Random edits, whole-text replacements, undos and redos against a plain
// model that keeps every state whole.
class Differential : public ::testing::TestWithParam<unsigned> {};

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  static const char kAlphabet[] = "\r\n\r\nab G1\xB4\xD6";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) out += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return out;
}

TEST_P(Differential, MatchesThePlainModel) {
  std::mt19937 random(GetParam());
  const std::string initial = RandomBytes(random, 300);
  TextDocument doc{std::string(initial)};
  model::Document expected(initial);
  for (int step = 0; step < 1500; ++step) {
    const std::string before = TextOf(doc);
    const std::size_t size = before.size();
    const auto what = random() % 20;
    std::string action;
    if (what < 13) {
      const std::size_t offset = random() % (size + 1);
      std::size_t remove = random() % 4 == 0 ? 0 : random() % 4;
      if (random() % 16 == 0) remove = random() % (size + 1);
      remove = std::min(remove, size - offset);
      const std::string insert = RandomBytes(random, random() % 3 == 0 ? 0 : random() % 6);
      const auto k = static_cast<int>(random() % 3);
      doc.Edit(offset, remove, insert, static_cast<Kind>(k));
      expected.Edit(offset, remove, insert, static_cast<model::Kind>(k));
      action = "edit " + std::to_string(offset) + " -" + std::to_string(remove) + " +" +
               Escaped(insert) + " kind " + std::to_string(k);
    } else if (what < 14) {
      const std::string text = RandomBytes(random, random() % 400);
      doc.ReplaceAll(std::string(text));
      expected.ReplaceAll(text);
      action = "replace all";
    } else if (what < 17) {
      const auto change = doc.Undo();
      ASSERT_EQ(change.has_value(), expected.Undo()) << "step " << step;
      action = "undo";
      if (change && !change->whole) {
        const std::string after = expected.text();
        ASSERT_EQ(before.size() - change->removed + change->inserted, after.size());
        EXPECT_EQ(before.substr(0, change->offset), after.substr(0, change->offset));
        EXPECT_EQ(before.substr(change->offset + change->removed),
                  after.substr(change->offset + change->inserted));
      }
    } else if (what < 19) {
      const auto change = doc.Redo();
      ASSERT_EQ(change.has_value(), expected.Redo()) << "step " << step;
      action = "redo";
    } else {
      doc.EndGroup();
      expected.EndGroup();
      action = "end group";
    }
    if (random() % 8 == 0) {
      const std::size_t offset = random() % (doc.store().size() + 1);
      const std::size_t n = random() % (doc.store().size() - offset + 1);
      ASSERT_EQ(doc.store().View(offset, n), std::string_view(expected.text()).substr(offset, n));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectStoreHolds(doc.store(), expected.text()))
        << "step " << step << ": " << action;
    ASSERT_EQ(doc.CanUndo(), expected.CanUndo()) << "step " << step;
    ASSERT_EQ(doc.CanRedo(), expected.CanRedo()) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(RandomStarts, Differential, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
}  // namespace kvt7
