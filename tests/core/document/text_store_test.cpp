#include "core/document/text_store.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/store_checks.h"
#include "testing/test_support.h"

namespace kvt7 {
namespace {

using testing::Escaped;
using testing::ExpectStoreHolds;

// A text, one replacement in it, and the rows' contents afterwards.
struct RowCase {
  const char* name;
  std::string text;
  std::size_t offset;
  std::size_t remove;
  std::string insert;
  std::vector<std::string> rows;
};

const RowCase kRowCases[] = {
    {"empty_text_is_one_row", "", 0, 0, "", {""}},
    {"crlf_splits", "A\r\nB", 0, 0, "", {"A", "B"}},
    {"lone_cr_and_lf_are_content", "A\rB\nC\n\r", 0, 0, "", {"A\rB\nC\n\r"}},
    {"ending_crlf_gives_empty_last_row", "A\r\n", 0, 0, "", {"A", ""}},
    {"cr_cr_lf", "A\r\r\nB", 0, 0, "", {"A\r", "B"}},
    {"only_breaks", "\r\n\r\n", 0, 0, "", {"", "", ""}},
    {"insert_ending_in_cr_joins_lf_after", "A\nB", 1, 0, "x\r", {"Ax", "B"}},
    {"insert_starting_with_lf_joins_cr_before", "A\rB", 2, 0, "\nC", {"A", "CB"}},
    {"insert_between_cr_and_lf_splits_pair", "A\r\nB", 2, 0, "x", {"A\rx\nB"}},
    {"deleting_byte_between_cr_and_lf_makes_break", "A\rx\nB", 2, 1, "", {"A", "B"}},
    {"removing_cr_of_pair", "A\r\nB", 1, 1, "", {"A\nB"}},
    {"removing_lf_of_pair", "A\r\nB", 2, 1, "", {"A\rB"}},
    {"replacing_lf_of_pair", "A\r\nB", 2, 1, "x", {"A\rxB"}},
    {"replacement_spanning_pairs", "A\r\nB\r\nC", 2, 3, "\n\r", {"A", "", "C"}},
    {"removing_everything", "A\r\nB\r\n", 0, 6, "", {""}},
    {"cr_inserted_before_leading_lf", "\nA", 0, 0, "\r", {"", "A"}},
    {"paste_with_breaks", "AB", 1, 0, "1\r\n2\r\n3", {"A1", "2", "3B"}},
    {"crlf_appended", "A", 1, 0, "\r\n", {"A", ""}},
    {"final_lf_removed", "A\r\n", 2, 1, "", {"A\r"}},
    {"pair_replaced_by_pair", "A\r\nB", 1, 2, "\r\n", {"A", "B"}},
    {"rows_after_edit_shift", "A\r\nB\r\nC\r\nD", 3, 1, "xyz", {"A", "xyz", "C", "D"}},
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowRule : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowRule, RowsAfterReplace) {
  const RowCase& c = GetParam();
  TextStore store{std::string(c.text)};
  store.Replace(c.offset, c.remove, c.insert);
  std::string expected = c.text;
  expected.replace(c.offset, c.remove, c.insert);
  ExpectStoreHolds(store, expected);
  ASSERT_EQ(store.RowCount(), c.rows.size());
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    std::string row;
    store.CopyTo(store.RowStart(r), store.RowEnd(r) - store.RowStart(r), row);
    EXPECT_EQ(Escaped(row), Escaped(c.rows[r])) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowRule, ::testing::ValuesIn(kRowCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The same edits made one after another in a text of many rows, with the gap
// and the pending shift of the row starts left wherever the last edit was.
TEST(TextStore, EditsFarApartKeepRowsCurrent) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "G1 X" + std::to_string(i) + (i % 5 == 0 ? "\n" : "\r\n");
  TextStore store{std::string(text)};
  std::size_t offset = 0;
  for (const RowCase& c : kRowCases) {
    offset = (offset * 7 + 131) % (text.size() + 1);
    const std::size_t remove = std::min(c.remove, text.size() - offset);
    store.Replace(offset, remove, c.insert);
    text.replace(offset, remove, c.insert);
    ASSERT_NO_FATAL_FAILURE(ExpectStoreHolds(store, text)) << c.name;
  }
}

TEST(TextStore, ViewAndTextAcrossTheGap) {
  TextStore store{std::string("0123456789")};
  store.Replace(5, 0, "ab");  // the gap now follows "ab"
  EXPECT_EQ(store.At(6), 'b');
  EXPECT_EQ(store.At(7), '5');
  std::string part;
  store.CopyTo(3, 6, part);
  EXPECT_EQ(part, "34ab56");
  EXPECT_EQ(store.View(3, 6), "34ab56");
  store.Replace(2, 0, "x");  // the gap inside the range of the next view
  EXPECT_EQ(store.View(0, 13), "01x234ab56789");
  store.Replace(13, 0, "y");
  EXPECT_EQ(store.View(12, 2), "9y");
  EXPECT_EQ(store.View(0, 0), "");
  EXPECT_EQ(store.Text(), "01x234ab56789y");
  ExpectStoreHolds(store, "01x234ab56789y");
}

// The gap moved a few bytes at a time, either way, reaches its place and
// leaves the text and its rows as they were.
TEST(TextStore, GapMovedInPiecesKeepsTheText) {
  const std::string text = "G1 X1\r\nG1 X2\r\n\r\nM30";
  struct Move {
    std::size_t edit_at;  // where an edit leaves the gap
    std::size_t to;
    std::size_t most;
  };
  for (const Move& m : {Move{3, text.size() + 1, 4}, Move{15, 0, 5}, Move{7, 7, 1},
                        Move{0, text.size() + 1, 100}}) {
    SCOPED_TRACE(std::to_string(m.edit_at) + " -> " + std::to_string(m.to));
    TextStore store{std::string(text)};
    store.Replace(m.edit_at, 0, "x");
    store.Replace(m.edit_at, 1, "");
    const std::size_t distance =
        m.to > m.edit_at ? std::min(m.to, text.size()) - m.edit_at : m.edit_at - m.to;
    std::size_t moves = 1;
    while (!store.MoveGapToward(m.to, m.most)) ++moves;
    EXPECT_EQ(moves, std::max<std::size_t>(1, (distance + m.most - 1) / m.most));
    ExpectStoreHolds(store, text);
  }
}

TEST(TextStore, DiscardedStoreIsEmptyAndUsable) {
  TextStore store{std::string(std::size_t{3} << 20, 'G') + "\r\nM30"};
  store.Replace(5, 0, "x");
  store.Discard();
  ExpectStoreHolds(store, "");
  store.Replace(0, 0, "G1\r\nG2");
  ExpectStoreHolds(store, "G1\r\nG2");
}

TEST(TextStore, AdoptsWithoutCopyingAndReleasesTheSameBlock) {
  std::string bytes(1 << 20, 'x');
  bytes.replace(1000, 2, "\r\n");
  bytes.reserve(bytes.size() + 4096);
  const char* const block = bytes.data();
  TextStore store(std::move(bytes));
  EXPECT_EQ(store.RowCount(), 2u);
  EXPECT_EQ(store.RowStart(1), 1002u);
  // Typing at the end and in the middle fits in the spare capacity.
  store.Replace(store.size(), 0, "\r\nG0");
  store.Replace(500, 0, "M3");
  EXPECT_EQ(store.Text().data(), block);
  EXPECT_EQ(store.RowCount(), 3u);
  const std::string released = store.Release();
  EXPECT_EQ(released.data(), block);
  EXPECT_EQ(released.size(), (1u << 20) + 6);
  EXPECT_EQ(released.substr(released.size() - 4), "\r\nG0");
  ExpectStoreHolds(store, "");
}

TEST(TextStore, BytesWrittenIntoTheRoomAreTakenInPlace) {
  TextStore store;
  store.ReserveEmpty(64);
  std::string text;
  {
    TextStore::AppendRoom room = store.RoomForAppends();
    ASSERT_TRUE(room.block);
    EXPECT_EQ(room.at, 0u);
    EXPECT_EQ(room.size, 64u);
    const auto write = [&](std::string_view bytes, std::vector<std::uint32_t> starts) {
      std::memcpy(room.block.get() + text.size(), bytes.data(), bytes.size());
      store.AppendWritten(bytes.size(), starts);
      text += bytes;
    };
    write("G1\r\nG2", {4});
    // The caret's hint to move the gap to it is not taken while the room is
    // held: the next bytes go after the text, where the writer puts them.
    store.PrepareEdit(1);
    write("\r\nM30\r\n", {8, 13});
    ExpectStoreHolds(store, text);
    // More than the room holds is refused, the store unchanged.
    EXPECT_THROW(store.AppendWritten(64 - text.size() + 1, {}), std::length_error);
    ExpectStoreHolds(store, text);
  }
  // The room let go of, the store is edited as any other.
  store.PrepareEdit(2);
  store.Replace(2, 0, "0");
  ExpectStoreHolds(store, "G10\r\nG2\r\nM30\r\n");
  // A store without such a block has no room to give.
  EXPECT_FALSE(TextStore{std::string("G1")}.RoomForAppends().block);
}

TEST(TextStore, GrowsWhenTheGapIsFull) {
  std::string bytes = "A\r\nB";
  bytes.shrink_to_fit();
  TextStore store(std::move(bytes));
  std::string text = "A\r\nB";
  const std::string big(200000, 'z');  // more than the first gap
  store.Replace(2, 0, big);
  text.insert(2, big);
  for (int i = 0; i < 1000; ++i) {
    store.Replace(static_cast<std::size_t>(1 + i), 0, "k");
    text.insert(static_cast<std::size_t>(1 + i), "k");
  }
  ExpectStoreHolds(store, text);
  EXPECT_GE(store.MemoryUsed(), text.size());
}

TEST(TextStore, GapGrowsWithinTheAdoptedCapacity) {
  std::string bytes = "A\r\nB";
  bytes.reserve(std::size_t{1} << 20);  // far more than the first gap takes
  const char* const block = bytes.data();
  TextStore store(std::move(bytes));
  const std::string big(300000, 'z');
  store.Replace(3, 0, big);
  store.Replace(1, 0, "\r");
  EXPECT_EQ(store.Text().data(), block);
  ExpectStoreHolds(store, "A\r\r\n" + big + "B");
}

TEST(TextStore, ReplaceFromItsOwnBytes) {
  TextStore store{std::string("ab\r\ncd")};
  const std::string_view whole = store.Text();
  store.Replace(6, 0, whole);  // the inserted bytes live in the store
  ExpectStoreHolds(store, "ab\r\ncdab\r\ncd");
}

#ifndef _WIN32  // an untouched mapping larger than the limit: POSIX only
TEST(TextStore, RejectedReplaceChangesNothing) {
  TextStore store{std::string("A\r\nB")};
  store.Replace(1, 0, "x");
  EXPECT_THROW(store.Replace(6, 0, "y"), std::out_of_range);
  EXPECT_THROW(store.Replace(2, 4, ""), std::out_of_range);
  // A text beyond the largest size: bytes that are mapped but never touched.
  const std::size_t huge = TextStore::kMaxSize - 2;
  void* pages =
      ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  EXPECT_THROW(store.Replace(0, 0, std::string_view(static_cast<const char*>(pages), huge)),
               std::length_error);
  ::munmap(pages, huge);
  ExpectStoreHolds(store, "Ax\r\nB");
}
#endif

TEST(TextStore, MovedFromStoreIsEmpty) {
  TextStore store{std::string("A\r\nB\r\n")};
  TextStore other(std::move(store));
  ExpectStoreHolds(other, "A\r\nB\r\n");
  ExpectStoreHolds(store, "");  // NOLINT(bugprone-use-after-move): moved-from state is specified
  store = std::move(other);
  ExpectStoreHolds(store, "A\r\nB\r\n");
  ExpectStoreHolds(other, "");  // NOLINT(bugprone-use-after-move)
  other.Replace(0, 0, "\r\n");
  ExpectStoreHolds(other, "\r\n");
}

}  // namespace
}  // namespace kvt7
