// A text read again in another code page (ReadInCodePage) against the file
// loaded in that code page, and its conversion against the converter's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/convert/single_step.h"
#include "core/convert/stream_convert.h"
#include "core/document/text_document.h"
#include "core/document/text_load.h"
#include "core/document/working_text.h"
#include "core/text/line_breaks.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using std::string_literals::operator""s;
using testing::Escaped;
using testing::TempDir;
using testing::WriteFile;

constexpr std::size_t kCapacity = std::size_t{1} << 20;

const char* NameOf(CodePage cp) { return cp == CodePage::kUtf8 ? "utf8" : "936"; }

CodePage Other(CodePage cp) { return cp == CodePage::kUtf8 ? CodePage::kGbk936 : CodePage::kUtf8; }

// What the converter writes for `bytes` in `cp` with the default settings.
std::string Converted(const std::string& bytes, CodePage cp) {
  std::string out;
  StreamConverter converter(TStepSettings{}, cp, [&out](std::string_view piece) { out += piece; });
  converter.Feed(bytes);
  converter.Finish();
  return out;
}

// The file loaded into `doc` in `cp`, `chunk` bytes read at a time.
void Load(TextDocument& doc, const std::string& name, CodePage cp, std::size_t chunk) {
  WorkingText text(doc, cp, kCapacity);
  TextLoad load(name, kCapacity, cp, chunk);
  text.StartLoad(load);
  while (!text.StepLoad(load, 1)) {
  }
  text.FinishLoad(load);
}

// The document's text read again in `cp`, as the box's encoding switch does.
void Switch(TextDocument& doc, CodePage cp) {
  PreparedText text = ReadInCodePage(doc.store(), cp);
  while (!text.Step(3)) {
  }
  doc.SwitchCodePage(cp, text.TakeStore());
}

// The window's Process on the document's text.
std::string Processed(TextDocument& doc) {
  WorkingText text(doc, doc.code_page(), kCapacity);
  StepConversion<WorkingText> conversion(text, TStepSettings{});
  while (!conversion.Step(std::string::npos)) {
  }
  PreparedText prepared(conversion.Take(), doc.code_page());
  while (!prepared.Step(std::string::npos)) {
  }
  return std::string(prepared.Text());
}

// Breaks that a lead byte takes along, CRs that the normalisation puts in
// front of an LF so taken, Chinese at the line ends in either encoding, and
// each form of break, at the ends of the text too.
const std::vector<std::string> kTexts = {
    "A\xB1\nB\n"s,                                // a GBK lead byte takes the LF
    "X\xE5\xAD\x94\nY\n"s,                        // a UTF-8 comment's last byte before LF
    "X\xE5\xAD\x94\r\nY\r\n"s,                    // ... before CR LF
    "; \xE6\xB3\xA8\rM30\r"s,                     // ... before a lone CR
    "A\xB1\r\nB"s,                                // a lead byte takes the CR of CR LF
    "A\xB1\r\rB\n"s,                              // ... the first of two CRs
    "\xD7\xA2\nG0\n\xD7\xA2\r\n"s,                // GBK pairs before breaks
    "\xB1\n\n\xB1\r\r\n\xB1"s,                    // a lead byte at the end
    "\r\n\xE6\xB3\xA8\n\n\r\xE6\xB3\xA8\r\r\n"s,  // breaks of every kind after Chinese
    "(\xE5\x88\x80\xE5\x85\xB7)\nG01 X10\n"s,     // a tool comment
    "G00 X0\nM30"s,                               // ASCII reads the same
    "\x80\n\xFF\r\xA1\n"s,                        // bytes that are no lead byte in GBK
    ""s,
};

TEST(CodePageSwitch, GivesTheFileOpenedInTheOtherCodePage) {
  TempDir dir;
  const std::string name = dir.File("in.nc");
  for (const std::string& bytes : kTexts) {
    WriteFile(name, bytes);
    for (const CodePage opened : {CodePage::kGbk936, CodePage::kUtf8}) {
      const CodePage shown = Other(opened);
      // Chunks of one and two bytes split every break and pair.
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, TextLoad::kChunk}) {
        SCOPED_TRACE(Escaped(bytes) + " opened in " + NameOf(opened) + ", chunk " +
                     std::to_string(chunk));
        TextDocument doc;
        Load(doc, name, opened, chunk);
        ASSERT_EQ(Escaped(std::string(doc.store().Text())),
                  Escaped(NormalizeBreaks(bytes, opened)));
        Switch(doc, shown);
        EXPECT_EQ(Escaped(std::string(doc.store().Text())), Escaped(NormalizeBreaks(bytes, shown)));
        EXPECT_EQ(Escaped(Processed(doc)), Escaped(Converted(bytes, shown)));
        // And back: the text as it was opened.
        Switch(doc, opened);
        EXPECT_EQ(Escaped(std::string(doc.store().Text())),
                  Escaped(NormalizeBreaks(bytes, opened)));
        EXPECT_EQ(Escaped(Processed(doc)), Escaped(Converted(bytes, opened)));
        // Each switch is one undo step that brings the code page back.
        ASSERT_TRUE(doc.Undo().has_value());
        EXPECT_EQ(doc.code_page(), shown);
        EXPECT_EQ(Escaped(std::string(doc.store().Text())), Escaped(NormalizeBreaks(bytes, shown)));
        ASSERT_TRUE(doc.Undo().has_value());
        EXPECT_EQ(doc.code_page(), opened);
      }
    }
  }
}

// Hand edits: their bytes are taken as the text holds them; a break the
// edit did not touch reads as its file had it, wherever the edit moved it.
TEST(CodePageSwitch, HandEditsAreTakenAsTheyStand) {
  TempDir dir;
  const std::string name = dir.File("in.nc");
  // UTF-8 with LF breaks; the comments' last bytes are lead bytes in GBK.
  WriteFile(name, "G0 ;\xE5\xAD\x94\nG1 ;\xE5\xAD\x94\nM30\n"s);
  const struct {
    const char* name;
    std::size_t offset;
    std::size_t remove;
    std::string insert;
    std::string shown;  // the text read in GBK
  } cases[] = {
      {"typing before the breaks", 0, 0, "N1 ", "N1 G0 ;\xE5\xAD\x94\nG1 ;\xE5\xAD\x94\nM30\r\n"s},
      {"typing between them", 9, 0, "N2 ", "G0 ;\xE5\xAD\x94\nN2 G1 ;\xE5\xAD\x94\nM30\r\n"s},
      {"typing at a line's end", 7, 0, " ;", "G0 ;\xE5\xAD\x94 ;\r\nG1 ;\xE5\xAD\x94\nM30\r\n"s},
      {"a break replaced by the typed one", 7, 2, "\r\n",
       "G0 ;\xE5\xAD\x94\r\r\nG1 ;\xE5\xAD\x94\nM30\r\n"s},
      {"bytes put between CR and LF", 8, 0, "X",
       "G0 ;\xE5\xAD\x94\rX\r\nG1 ;\xE5\xAD\x94\nM30\r\n"s},
      {"the character before a break deleted", 4, 3, "", "G0 ;\r\nG1 ;\xE5\xAD\x94\nM30\r\n"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextDocument doc;
    Load(doc, name, CodePage::kUtf8, TextLoad::kChunk);
    doc.Edit(c.offset, c.remove, c.insert, TextDocument::EditKind::kSeparate);
    Switch(doc, CodePage::kGbk936);
    EXPECT_EQ(Escaped(std::string(doc.store().Text())), Escaped(c.shown));
  }
}

// An edit undone gives back the breaks it took away with their notes (a
// redo takes them again): the text reads as the file did.
TEST(CodePageSwitch, UndoneEditsGiveTheirBreaksBack) {
  using Kind = TextDocument::EditKind;
  TempDir dir;
  const std::string name = dir.File("in.nc");
  const std::string bytes = "G0 ;\xE5\xAD\x94\nG1 ;\xE5\xAD\x94\rM30 ;\xE6\xB3\xA8\n"s;
  WriteFile(name, bytes);
  struct Edit {
    std::size_t offset;
    std::size_t remove;
    Kind kind;
  };
  const struct {
    const char* name;
    std::vector<Edit> edits;
  } cases[] = {
      {"everything deleted", {{0, 27, Kind::kSeparate}}},
      {"a line and its break deleted", {{9, 9, Kind::kSeparate}}},
      {"backspaces over two breaks",
       {{17, 1, Kind::kDeleting},
        {15, 2, Kind::kDeleting},
        {8, 7, Kind::kDeleting},
        {6, 2, Kind::kDeleting}}},
      {"deletes over two breaks",
       {{6, 1, Kind::kDeleting},
        {6, 2, Kind::kDeleting},
        {6, 7, Kind::kDeleting},
        {6, 2, Kind::kDeleting}}},
      {"typed over a break", {{7, 2, Kind::kTyping}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextDocument doc;
    Load(doc, name, CodePage::kUtf8, TextLoad::kChunk);
    const std::string loaded(doc.store().Text());
    for (const Edit& e : c.edits)
      doc.Edit(e.offset, e.remove, e.kind == Kind::kTyping ? "x" : "", e.kind);
    const std::string edited(doc.store().Text());
    // Undone, redone and undone again.
    while (doc.CanUndo() && doc.store().Text() != loaded) doc.Undo();
    while (doc.Redo()) {
    }
    ASSERT_EQ(Escaped(std::string(doc.store().Text())), Escaped(edited));
    while (doc.CanUndo() && doc.store().Text() != loaded) doc.Undo();
    ASSERT_EQ(Escaped(std::string(doc.store().Text())), Escaped(loaded));
    Switch(doc, CodePage::kGbk936);
    EXPECT_EQ(Escaped(std::string(doc.store().Text())),
              Escaped(NormalizeBreaks(bytes, CodePage::kGbk936)));
  }
}

// Random hand edits, undos and redos over random texts: every note stays on
// a CR LF pair, and once the edits are all undone the text reads in the
// other code page as the file does.
TEST(CodePageSwitch, NotesFollowRandomEditsAndUndos) {
  using Kind = TextDocument::EditKind;
  TempDir dir;
  const std::string name = dir.File("in.nc");
  const std::string alphabet = "A;\r\n\r\n\xB1\xE5\xAD\x94\x80"s;
  std::mt19937 random(20261219);
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    for (std::size_t n = below(40); n > 0; --n) bytes += alphabet[below(alphabet.size())];
    WriteFile(name, bytes);
    const CodePage opened = round % 2 == 0 ? CodePage::kUtf8 : CodePage::kGbk936;
    SCOPED_TRACE(Escaped(bytes) + " opened in " + NameOf(opened));
    TextDocument doc;
    Load(doc, name, opened, 1 + below(4));
    doc.ClearHistory();  // undo goes back to the loaded text
    const std::string loaded(doc.store().Text());
    for (int op = 0; op < 12; ++op) {
      const std::size_t size = doc.store().size();
      switch (below(5)) {
        case 0:
        case 1: {
          const std::size_t offset = below(size + 1);
          const std::size_t remove = below(size - offset + 1);
          std::string insert;
          for (std::size_t n = below(3); n > 0; --n) insert += alphabet[below(alphabet.size())];
          doc.Edit(offset, remove, insert, static_cast<Kind>(below(3)));
          break;
        }
        case 2:
          doc.Undo();
          break;
        case 3:
          doc.Redo();
          break;
        default:
          doc.EndGroup();
          break;
      }
      const BreakNotes notes = doc.store().Notes();
      for (const auto* kind : {&notes.lf, &notes.cr}) {
        for (const std::uint32_t at : *kind) {
          ASSERT_LT(at + 1, doc.store().size());
          ASSERT_EQ(doc.store().At(at), '\r');
          ASSERT_EQ(doc.store().At(at + 1), '\n');
        }
      }
    }
    while (doc.Undo()) {
    }
    ASSERT_EQ(Escaped(std::string(doc.store().Text())), Escaped(loaded));
    Switch(doc, Other(opened));
    EXPECT_EQ(Escaped(std::string(doc.store().Text())),
              Escaped(NormalizeBreaks(bytes, Other(opened))));
  }
}

// A text given to the working text whole (set by a program, pasted in
// whole) reads again as if it had been loaded.
TEST(CodePageSwitch, ATextSetWholeReadsAsIfLoaded) {
  for (const std::string& bytes : kTexts) {
    for (const CodePage given : {CodePage::kGbk936, CodePage::kUtf8}) {
      SCOPED_TRACE(Escaped(bytes) + " given in " + NameOf(given));
      TextDocument doc;
      doc.SetCodePage(given);
      WorkingText(doc, given, kCapacity).ReplaceText(std::string_view(bytes));
      Switch(doc, Other(given));
      EXPECT_EQ(Escaped(std::string(doc.store().Text())),
                Escaped(NormalizeBreaks(bytes, Other(given))));
    }
  }
}

}  // namespace
}  // namespace kvt7
