// A file loaded chunk by chunk and a text prepared in steps give the same
// bytes, rows and code page as the whole-text rules, however the steps cut
// the input; a load given up or failing leaves the previous text and its
// history as they were.
#include "core/document/text_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/document/text_document.h"
#include "core/files/errors.h"
#include "core/text/encoding_detect.h"
#include "core/text/line_breaks.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The row starts of a store, as the whole-text index makes them.
std::vector<std::size_t> RowsOf(const TextStore& store) {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < store.RowCount(); ++row) rows.push_back(store.RowStart(row));
  return rows;
}

struct Case {
  const char* name;
  std::string bytes;
};

std::vector<Case> Cases() {
  std::string utf8_then_gbk(3000, 'G');
  utf8_then_gbk += "(\xE5\x88\x80)\r\n";                                   // UTF-8 so far
  utf8_then_gbk += std::string(3000, 'X') + "\xB5\r\n\xB6\n(\xB5\xB6)\r";  // not UTF-8 after all
  std::string utf8(2000, 'A');
  utf8 += "(\xE5\x88\x80)\n\r\n\r(\xE5\x88\x80)";
  return {
      {"empty", ""},
      {"CR LF only", "G01 X1\r\nG01 X2\r\n\r\nM30"},
      {"lone breaks", "a\nb\rc\r\n\n\r\r\nd\r"},
      {"GBK lead bytes before breaks", "(\xB5\r\xB6\n)\xB5\r\n\xB5"},
      {"ASCII, then UTF-8", utf8},
      {"UTF-8, then GBK", utf8_then_gbk},
      {"a final CR LF", "G1\r\nG2\r\n"},
  };
}

// The longest row of a whole text (the first of equal ones): its start and
// size.
std::pair<std::size_t, std::size_t> LongestOf(const TextStore& whole) {
  std::pair<std::size_t, std::size_t> longest{0, 0};
  for (std::size_t row = 0; row < whole.RowCount(); ++row) {
    const std::size_t size = whole.RowEnd(row) - whole.RowStart(row);
    if (size > longest.second) longest = {whole.RowStart(row), size};
  }
  return longest;
}

TEST(TextLoad, ChunksGiveTheWholeTextRules) {
  TempDir dir;
  struct Cut {
    std::size_t chunk;   // the most bytes the reader reads at once
    std::size_t budget;  // what a step asks for
  };
  const Cut cuts[] = {{1, 1},    {3, 3},       {3, 1000},
                      {4096, 1}, {4096, 4096}, {TextLoad::kChunk, std::string::npos}};
  for (const Case& c : Cases()) {
    const std::string name = dir.File("in.nc");
    WriteFile(name, c.bytes);
    const CodePage cp = DetectCodePage(c.bytes);
    const std::string expected = NormalizeBreaks(c.bytes, cp);
    const TextStore whole{std::string(expected)};
    const std::vector<std::size_t> expected_rows = RowsOf(whole);
    PreparedText prepared{std::string(c.bytes), cp};
    while (!prepared.Step(std::string::npos)) {
    }
    const BreakNotes expected_notes = prepared.TakeNotes();
    // The room the store gives: the load's own, into which the reader
    // writes; one too small for the text, so that the reader goes over to
    // its own chunks on the way; none.
    enum class Room { kLoads, kTooSmall, kNone };
    for (const auto& [cut, room] : [&] {
           std::vector<std::pair<Cut, Room>> all;
           for (const Cut& cut : cuts) {
             for (const Room room : {Room::kLoads, Room::kTooSmall, Room::kNone}) {
               all.emplace_back(cut, room);
             }
           }
           return all;
         }()) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(cut.chunk) + ", budget " +
                   std::to_string(cut.budget) + ", room " + std::to_string(static_cast<int>(room)));
      // The reader runs ahead of the steps, a few chunks at most.
      TextLoad load(name, std::size_t{1} << 20, std::nullopt, cut.chunk);
      TextStore store;
      if (room == Room::kLoads) store.ReserveEmpty(load.Room());
      if (room == Room::kTooSmall) store.ReserveEmpty(c.bytes.size() / 2 + 5);
      if (room != Room::kNone) load.Begin(store);
      int steps = 0;
      while (!load.Step(cut.budget, store)) {
        ++steps;
        EXPECT_LT(load.Fraction(), 1.0);
      }
      EXPECT_EQ(load.code_page(), cp);
      EXPECT_EQ(store.Text(), expected);
      EXPECT_EQ(RowsOf(store), expected_rows);
      EXPECT_EQ(load.LongestRow(store), LongestOf(whole));
      // The breaks that stood otherwise, as the whole text's preparation
      // notes them.
      const BreakNotes notes = store.Notes();
      EXPECT_EQ(notes.lf, expected_notes.lf);
      EXPECT_EQ(notes.cr, expected_notes.cr);
      // A step appends what its budget asks for, and no less than a chunk.
      const std::size_t per_step = std::max(cut.chunk, cut.budget);
      if (per_step < c.bytes.size()) {
        EXPECT_GE(static_cast<std::size_t>(steps + 1), c.bytes.size() / per_step);
      }
      EXPECT_DOUBLE_EQ(load.Fraction(), 1.0);
      EXPECT_TRUE(load.Step(cut.budget, store));  // done stays done
    }
    // A code page given is kept, whatever the bytes.
    TextLoad load(name, std::size_t{1} << 20, CodePage::kGbk936, 5);
    TextStore store;
    while (!load.Step(7, store)) {
    }
    EXPECT_EQ(store.Text(), NormalizeBreaks(c.bytes, CodePage::kGbk936));
  }
}

TEST(TextLoad, CaretsHintBetweenStepsKeepsTheTextWhole) {
  // The caret's hint to move the store's gap (PrepareEdit) comes between
  // steps, also once the reader has read the whole file and only its
  // chunks are still to be taken: the chunks it wrote into the room go on
  // after the text.
  TempDir dir;
  const std::string name = dir.File("in.nc");
  std::string bytes;
  for (int i = 0; i < 60; ++i) bytes += "G1 X" + std::to_string(i) + "\n";
  WriteFile(name, bytes);
  TextLoad load(name, std::size_t{1} << 20, std::nullopt, 100);
  TextStore store;
  store.ReserveEmpty(load.Room());
  load.Begin(store);
  ASSERT_FALSE(load.Step(1, store));
  // The reader is a few chunks ahead at most: by now it has read them all.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  do {
    store.PrepareEdit(0);
  } while (!load.Step(1, store));
  EXPECT_EQ(store.Text(), NormalizeBreaks(bytes, CodePage::kGbk936));
}

TEST(PreparedText, StepsGiveTheWholeTextRules) {
  for (const Case& c : Cases()) {
    for (const CodePage cp : {CodePage::kGbk936, CodePage::kUtf8}) {
      const std::string expected = NormalizeBreaks(c.bytes, cp);
      std::vector<std::uint32_t> expected_starts;
      ForEachCrLf(expected, -1, 0, [&](std::size_t start) {
        expected_starts.push_back(static_cast<std::uint32_t>(start));
      });
      for (const std::size_t budget : {std::size_t{1}, std::size_t{5}, std::string::npos}) {
        SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budget));
        PreparedText prepared{std::string(c.bytes), cp};
        while (!prepared.Step(budget)) {
          EXPECT_LT(prepared.Fraction(), 1.0);
        }
        EXPECT_EQ(prepared.Text(), expected);
        // The longest row, the first of equal ones, as the whole text has it.
        EXPECT_EQ(prepared.LongestRow(), LongestOf(TextStore{std::string(expected)}));
        EXPECT_EQ(prepared.TakeStarts(), expected_starts);
        EXPECT_EQ(prepared.TakeBytes(), expected);
      }
    }
  }
}

TEST(TextLoad, GivenUpOrFailedTheHistoryIsAsItWas) {
  TempDir dir;
  const std::string good = dir.File("good.nc");
  const std::string nul = dir.File("zero_byte.nc");
  WriteFile(good, std::string(5000, 'G') + "\nM30\n");
  WriteFile(nul, std::string(5000, 'G') + std::string(1, '\0') + "M30");
  TextDocument document("first\r\n");
  document.Edit(0, 0, "y", TextDocument::EditKind::kSeparate);
  document.Edit(0, 0, "x", TextDocument::EditKind::kSeparate);
  ASSERT_TRUE(document.Undo());  // one undo step and one redo step
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "given up");
    TextLoad load(fail ? nul : good, std::size_t{1} << 20, std::nullopt, 100);
    document.BeginLoad(load.Room());
    if (fail) {
      EXPECT_THROW(
          {
            while (!load.Step(100, document.store())) {
            }
          },
          EFOpenError);
    } else {
      EXPECT_FALSE(load.Step(100, document.store()));
      EXPECT_EQ(document.store().size(), 100u);  // what was read so far is there
    }
    document.AbandonLoad();
    EXPECT_EQ(document.store().Text(), "yfirst\r\n");
    EXPECT_TRUE(document.CanUndo());
    ASSERT_TRUE(document.Redo());
    EXPECT_EQ(document.store().Text(), "xyfirst\r\n");
    ASSERT_TRUE(document.Undo());
  }
  // Whole, the load is one undo step and the redo steps go; the same text
  // again changes nothing.
  for (const bool same : {false, true}) {
    TextLoad load(good, std::size_t{1} << 20);
    document.BeginLoad(load.Room());
    while (!load.Step(100, document.store())) {
    }
    EXPECT_EQ(document.EndLoad(), !same);
    EXPECT_FALSE(document.CanRedo());
  }
  ASSERT_TRUE(document.Undo());
  EXPECT_EQ(document.store().Text(), "yfirst\r\n");
}

}  // namespace
}  // namespace kvt7
