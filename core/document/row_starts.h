// The row index of a text: the starts of its rows 1.. in ascending order
// (row 0 starts at 0 and is not stored), as a partition with a lazy step.
//
// An edit shifts every start after it by the same amount. Rewriting them all
// would cost time in proportion to the rows after the edit; instead the
// entries from the step on still need `delta` added (modulo 2^32), and an
// edit only moves the step to its own place, applying or withdrawing the
// shift over the entries in between. Edits near each other (typing, an
// undo run) move the step over few entries; reading an entry never moves it.
//
// Starts are kept in 32 bits: a text indexed here holds at most 2^32 - 1
// bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kvt7 {

class RowStarts {
 public:
  RowStarts() = default;
  // Takes starts in ascending order, and gives back the room of a first
  // guess that was too large while keeping some for the rows that editing
  // adds (so that the first new row does not copy the whole index).
  explicit RowStarts(std::vector<std::uint32_t>&& ascending);

  RowStarts(RowStarts&& other) noexcept;
  RowStarts& operator=(RowStarts&& other) noexcept;
  RowStarts(const RowStarts&) = delete;
  RowStarts& operator=(const RowStarts&) = delete;
  ~RowStarts() = default;

  std::size_t size() const { return starts_.size(); }

  // Entry `index` < size(), the pending shift applied.
  std::uint32_t operator[](std::size_t index) const {
    const std::uint32_t stored = starts_[index];
    return index < step_ ? stored : static_cast<std::uint32_t>(stored + delta_);
  }

  // How many entries are below `value`: the partition point, found by a
  // binary search on each side of the step.
  std::size_t CountBelow(std::size_t value) const {
    const std::uint32_t* const begin = starts_.data();
    const std::uint32_t* const step = begin + step_;
    const std::uint32_t* const end = begin + starts_.size();
    const std::uint32_t* hit =
        std::partition_point(begin, step, [value](std::uint32_t s) { return s < value; });
    if (hit != step) return static_cast<std::size_t>(hit - begin);
    const std::uint32_t delta = delta_;
    hit = std::partition_point(step, end, [value, delta](std::uint32_t s) {
      return static_cast<std::uint32_t>(s + delta) < value;
    });
    return static_cast<std::size_t>(hit - begin);
  }

  // Makes room for `count` entries ahead of an edit, growing by half at
  // least, so that the Replace that follows cannot fail. Throws
  // std::bad_alloc; the index is then unchanged.
  void Reserve(std::size_t count) {
    if (count > starts_.capacity()) starts_.reserve(std::max(count, starts_.capacity() * 3 / 2));
  }

  // An edit: the entries [lo, hi) give way to `added` new ones, which
  // `fill(out)` writes in ascending order from `out` on, and the entries
  // from hi on move by `shift` (modulo 2^32). The caller keeps the order:
  // the new entries lie between entry lo - 1 and entry hi shifted. Does not
  // throw after a Reserve for the resulting size.
  template <class Fill>
  void Replace(std::size_t lo, std::size_t hi, std::size_t added, std::uint32_t shift,
               Fill&& fill) {
    MoveStep(hi);
    delta_ += shift;
    const std::size_t gone = hi - lo;
    if (added > gone) {
      starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(hi), added - gone, 0);
    } else if (added < gone) {
      starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(lo + added),
                    starts_.begin() + static_cast<std::ptrdiff_t>(hi));
    }
    fill(starts_.data() + lo);
    step_ = lo + added;
    if (step_ == starts_.size()) delta_ = 0;
  }

  // Entries past every present one, in ascending order. Does not throw
  // after a Reserve for the resulting size.
  void Append(const std::uint32_t* first, const std::uint32_t* last) {
    MoveStep(starts_.size());
    delta_ = 0;
    starts_.insert(starts_.end(), first, last);
    step_ = starts_.size();
  }

  // Bytes of memory the index holds.
  std::size_t MemoryUsed() const { return starts_.capacity() * sizeof(std::uint32_t); }

 private:
  // Applies or withdraws the pending shift so that the step stands at
  // `index`.
  void MoveStep(std::size_t index) {
    if (delta_ != 0) {
      std::uint32_t* const s = starts_.data();
      if (step_ < index) {
        for (std::size_t i = step_; i < index; ++i) s[i] += delta_;
      } else {
        for (std::size_t i = index; i < step_; ++i) s[i] -= delta_;
      }
    }
    step_ = index;
  }

  // The entries before step_ hold their value; those from step_ on need
  // delta_ added.
  std::vector<std::uint32_t> starts_;
  std::size_t step_ = 0;
  std::uint32_t delta_ = 0;
};

}  // namespace kvt7
