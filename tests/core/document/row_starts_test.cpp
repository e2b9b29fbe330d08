#include "core/document/row_starts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kvt7 {
namespace {

// The index as a plain vector with every shift applied at once: what the
// lazy step must always read as.
struct Model {
  std::vector<std::uint32_t> starts;

  void Replace(std::size_t lo, std::size_t hi, const std::vector<std::uint32_t>& fresh,
               std::uint32_t shift) {
    for (std::size_t i = hi; i < starts.size(); ++i) starts[i] += shift;
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(lo),
                 starts.begin() + static_cast<std::ptrdiff_t>(hi));
    starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(lo), fresh.begin(), fresh.end());
  }
  std::size_t CountBelow(std::size_t value) const {
    std::size_t n = 0;
    while (n < starts.size() && starts[n] < value) ++n;
    return n;
  }
};

void Replace(RowStarts& index, Model& model, std::size_t lo, std::size_t hi,
             const std::vector<std::uint32_t>& fresh, std::uint32_t shift) {
  index.Reserve(index.size() - (hi - lo) + fresh.size());
  index.Replace(lo, hi, fresh.size(), shift, [&fresh](std::uint32_t* out) {
    for (const std::uint32_t start : fresh) *out++ = start;
  });
  model.Replace(lo, hi, fresh, shift);
}

void ExpectSame(const RowStarts& index, const Model& model) {
  ASSERT_EQ(index.size(), model.starts.size());
  for (std::size_t i = 0; i < model.starts.size(); ++i) {
    ASSERT_EQ(index[i], model.starts[i]) << "entry " << i;
  }
  // Below, at and above each entry: the partition point on both sides of
  // the step.
  for (std::size_t i = 0; i < model.starts.size(); ++i) {
    for (const std::size_t value : {std::size_t{model.starts[i]} - 1, std::size_t{model.starts[i]},
                                    std::size_t{model.starts[i]} + 1}) {
      ASSERT_EQ(index.CountBelow(value), model.CountBelow(value)) << "value " << value;
    }
  }
  EXPECT_EQ(index.CountBelow(0), 0u);
}

// Every entry, and the partition point below, at and above the entries
// around `at` and a sample of the others (the model's by a binary search:
// it is in ascending order).
void ExpectSameAround(const RowStarts& index, const Model& model, std::size_t at) {
  ASSERT_EQ(index.size(), model.starts.size());
  for (std::size_t i = 0; i < model.starts.size(); ++i) {
    ASSERT_EQ(index[i], model.starts[i]) << "entry " << i;
  }
  for (std::size_t i = 0; i < model.starts.size(); ++i) {
    if (i % 97 != 0 && (i + 50 < at || i > at + 50)) continue;
    for (const std::size_t value : {std::size_t{model.starts[i]} - 1, std::size_t{model.starts[i]},
                                    std::size_t{model.starts[i]} + 1}) {
      const auto below = std::lower_bound(model.starts.begin(), model.starts.end(), value);
      ASSERT_EQ(index.CountBelow(value), static_cast<std::size_t>(below - model.starts.begin()))
          << "value " << value;
    }
  }
}

RowStarts Of(const std::vector<std::uint32_t>& starts) {
  return RowStarts(std::vector<std::uint32_t>(starts));
}

// One edit after another on 10, 20, ..., 100: the step moves forwards and
// back, shifts grow and shrink, entries come and go at the step.
struct EditCase {
  const char* name;
  std::size_t lo, hi;
  std::vector<std::uint32_t> fresh;
  std::uint32_t shift;
};

const EditCase kEdits[] = {
    {"shift_late_entries", 8, 8, {}, 5},
    {"shift_early_entries_moves_step_back", 2, 2, {}, 3},
    {"add_two_at_step", 4, 4, {44, 46}, 7},
    {"remove_three_across_step", 1, 4, {}, static_cast<std::uint32_t>(-12)},
    {"replace_one_by_three", 5, 6, {61, 62, 63}, 0},
    {"shrink_back_by_wrapping", 0, 0, {}, static_cast<std::uint32_t>(-2)},
    {"at_the_end", 9, 9, {200}, 1},
    {"remove_all_from_middle", 3, 11, {}, static_cast<std::uint32_t>(-50)},
};

TEST(RowStarts, EditsReadAsIfEveryShiftWereApplied) {
  const std::vector<std::uint32_t> first{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  RowStarts index = Of(first);
  Model model{first};
  for (const EditCase& edit : kEdits) {
    SCOPED_TRACE(edit.name);
    Replace(index, model, edit.lo, edit.hi, edit.fresh, edit.shift);
    ExpectSame(index, model);
  }
}

TEST(RowStarts, RandomEditsFollowTheModel) {
  std::mt19937 engine(20);
  // A number below n.
  const auto random = [&engine](std::uint32_t n) {
    return static_cast<std::uint32_t>(engine() % n);
  };
  std::vector<std::uint32_t> first;
  for (std::uint32_t v = 5; v < 2000; v += 1 + random(30)) first.push_back(v);
  RowStarts index = Of(first);
  Model model{first};
  for (int round = 0; round < 400; ++round) {
    // An edit after entry lo - 1: the entries [lo, hi) go, at most two new
    // ones come, and the rest move by what was inserted less what was
    // removed; removing less than the room before entry hi keeps the order.
    const std::size_t size = model.starts.size();
    const std::size_t lo = size == 0 ? 0 : random(static_cast<std::uint32_t>(size + 1));
    const std::size_t hi = std::min(size, lo + random(3));
    const std::uint32_t floor = lo == 0 ? 0 : model.starts[lo - 1];
    const std::uint32_t ceiling = hi < size ? model.starts[hi] : floor + 100;
    const std::uint32_t removed = std::min<std::uint32_t>(ceiling - floor - 1, random(20));
    const std::uint32_t inserted = random(20);
    const std::uint32_t shift = inserted - removed;
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t v = floor + 1; v < floor + 1 + inserted && fresh.size() < 3; v += 2) {
      if (random(2) == 0) fresh.push_back(v);
    }
    Replace(index, model, lo, hi, fresh, shift);
    ASSERT_NO_FATAL_FAILURE(ExpectSame(index, model)) << "round " << round;
  }
}

// Runs of edits at one place (rows added there one by one, as Enter adds
// them, and taken away again), runs of far more new entries than the gap
// holds, jumps across the index, and appends: the gap moves, fills and is
// made again, and the index reads as the model.
TEST(RowStarts, EditsInRunsAndAppendsFollowTheModel) {
  std::mt19937 engine(29);
  const auto random = [&engine](std::uint32_t n) {
    return static_cast<std::uint32_t>(engine() % n);
  };
  std::vector<std::uint32_t> first;
  for (std::uint32_t v = 3; v < 200000; v += 2 + random(60)) first.push_back(v);
  RowStarts index = Of(first);
  Model model{first};
  std::size_t at = model.starts.size() / 2;
  for (int round = 0; round < 120; ++round) {
    const std::uint32_t kind = random(6);
    if (kind == 0) {
      // An append past the last entry.
      const std::uint32_t last = model.starts.empty() ? 0 : model.starts.back();
      std::vector<std::uint32_t> more;
      for (std::uint32_t i = 1, n = 1 + random(300); i <= n; ++i) more.push_back(last + 2 * i);
      index.Reserve(index.size() + more.size());
      index.Append(more.data(), more.data() + more.size());
      model.starts.insert(model.starts.end(), more.begin(), more.end());
      ASSERT_NO_FATAL_FAILURE(ExpectSameAround(index, model, at)) << "round " << round;
      continue;
    }
    if (kind == 1) at = random(static_cast<std::uint32_t>(model.starts.size() + 1));  // a jump
    // A run of edits at `at`: entries added one at a time before entry
    // `at` (each new row shifts what follows by 2), or taken away again;
    // sometimes a run as long as a pasted text's rows.
    const bool adding = random(3) != 0;
    const std::uint32_t run = kind == 2 ? 3000 + random(6000) : 1 + random(40);
    for (std::uint32_t i = 0; i < run; ++i) {
      const std::size_t size = model.starts.size();
      at = std::min(at, size);
      const std::uint32_t floor = at == 0 ? 0 : model.starts[at - 1];
      if (adding) {
        Replace(index, model, at, at, {floor + 1}, 2);
        ++at;
      } else if (at > 0) {
        Replace(index, model, at - 1, at, {}, 0);
        --at;
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameAround(index, model, at)) << "round " << round;
  }
}

TEST(RowStarts, ReservedEditDoesNotReallocate) {
  RowStarts index = Of({1, 2, 3});
  index.Reserve(index.size() + 5000);
  const std::size_t held = index.MemoryUsed();
  Model model{{1, 2, 3}};
  std::vector<std::uint32_t> fresh;
  for (std::uint32_t v = 2; v < 2 + 5000; ++v) fresh.push_back(v);
  Replace(index, model, 1, 1, fresh, 5000);
  EXPECT_EQ(index.MemoryUsed(), held);
  EXPECT_EQ(index[5001], 5002u);
  EXPECT_EQ(index.CountBelow(5002), 5001u);
}

TEST(RowStarts, LoadedIndexGivesBackAWrongGuess) {
  std::vector<std::uint32_t> guessed;
  guessed.reserve(1 << 20);  // the guess of a text of short lines
  guessed.assign({7, 9});
  const RowStarts index(std::move(guessed));
  EXPECT_LT(index.MemoryUsed(), std::size_t{1} << 20);
  // Room is kept for the rows that editing adds.
  EXPECT_GE(index.MemoryUsed(), (2 + 1024) * sizeof(std::uint32_t));
}

TEST(RowStarts, MovedFromIndexIsEmpty) {
  RowStarts index = Of({4, 8});
  Model model{{4, 8}};
  Replace(index, model, 1, 1, {}, 3);  // a pending shift travels with the move
  RowStarts taken(std::move(index));
  ExpectSame(taken, model);
  EXPECT_EQ(index.size(), 0u);
  RowStarts assigned;
  assigned = std::move(taken);
  ExpectSame(assigned, model);
  EXPECT_EQ(taken.size(), 0u);
  EXPECT_EQ(taken.MemoryUsed(), 0u);
}

}  // namespace
}  // namespace kvt7
