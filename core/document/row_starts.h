// The row index of a text: the starts of its rows 1.. in ascending order
// (row 0 starts at 0 and is not stored), as a partition with a lazy step
// over a block with a gap.
//
// An edit shifts every start after it by the same amount and adds or takes
// away starts at its place. Rewriting every start after it, or moving them
// to make room or close it, would cost time in proportion to the rows after
// the edit. Instead the block keeps a gap at the place of the last edit, as
// a gap buffer does for bytes: starts come and go at the gap, and the
// entries behind the gap still need `delta` added (modulo 2^32). An edit
// moves the gap, and the step with it, to its own place, moving the entries
// in between across the gap with the shift applied or withdrawn. Edits near
// each other (typing, Enter, an undo run) move the gap over few entries;
// reading an entry never moves it. The gap is made when an edit needs room
// and none is left, with room for many more (a sixteenth of the entries),
// so only the first of a run of new rows in one place moves the entries
// behind it.
//
// Starts are kept in 32 bits: a text indexed here holds at most 2^32 - 1
// bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

  std::size_t size() const { return block_.size() - gap_length_; }

  // Entry `index` < size(), the pending shift applied.
  std::uint32_t operator[](std::size_t index) const {
    if (index < gap_) return block_[index];
    return static_cast<std::uint32_t>(block_[index + gap_length_] + delta_);
  }

  // How many entries are below `value`: the partition point, found by a
  // binary search on each side of the gap.
  std::size_t CountBelow(std::size_t value) const {
    const std::uint32_t* const begin = block_.data();
    const std::uint32_t* const gap = begin + gap_;
    const std::uint32_t* hit =
        std::partition_point(begin, gap, [value](std::uint32_t s) { return s < value; });
    if (hit != gap) return static_cast<std::size_t>(hit - begin);
    const std::uint32_t delta = delta_;
    const std::uint32_t* const behind = gap + gap_length_;
    hit = std::partition_point(behind, begin + block_.size(), [value, delta](std::uint32_t s) {
      return static_cast<std::uint32_t>(s + delta) < value;
    });
    return gap_ + static_cast<std::size_t>(hit - behind);
  }

  // Makes room for `count` entries ahead of an edit, growing by half at
  // least, so that the Replace or Append that follows cannot fail. Throws
  // std::bad_alloc; the index is then unchanged.
  void Reserve(std::size_t count) {
    const std::size_t needed = count + gap_length_;
    if (needed > block_.capacity()) block_.reserve(std::max(needed, block_.capacity() * 3 / 2));
  }

  // An edit: the entries [lo, hi) give way to `added` new ones, which
  // `fill(out)` writes in ascending order from `out` on, and the entries
  // from hi on move by `shift` (modulo 2^32). The caller keeps the order:
  // the new entries lie between entry lo - 1 and entry hi shifted. Does not
  // throw after a Reserve for the resulting size.
  template <class Fill>
  void Replace(std::size_t lo, std::size_t hi, std::size_t added, std::uint32_t shift,
               Fill&& fill) {
    MoveGap(hi);
    delta_ += shift;
    // The entries [lo, hi) join the gap.
    gap_length_ += hi - lo;
    gap_ = lo;
    if (added > gap_length_) Widen(added);
    fill(block_.data() + gap_);
    gap_ += added;
    gap_length_ -= added;
    if (gap_ == size()) delta_ = 0;
  }

  // Entries past every present one, in ascending order. Does not throw
  // after a Reserve for the resulting size.
  void Append(const std::uint32_t* first, const std::uint32_t* last) {
    MoveGap(size());
    delta_ = 0;
    // The gap at the end goes back to the capacity: appending within the
    // capacity writes nothing but the new entries.
    block_.resize(gap_);
    gap_length_ = 0;
    block_.insert(block_.end(), first, last);
    gap_ = block_.size();
  }

  // Bytes of memory the index holds.
  std::size_t MemoryUsed() const { return block_.capacity() * sizeof(std::uint32_t); }

 private:
  // Moves the gap, and the step with it, to entry `index`: the entries in
  // between cross it, taking or giving back the pending shift.
  void MoveGap(std::size_t index) {
    std::uint32_t* const s = block_.data();
    const std::size_t length = gap_length_;
    const std::uint32_t delta = delta_;
    if (gap_ < index) {
      // Entries [gap_, index) come from behind the gap to before it.
      if (delta == 0) {
        if (length != 0) std::memmove(s + gap_, s + gap_ + length, (index - gap_) * sizeof *s);
      } else {
        for (std::size_t i = gap_; i < index; ++i) s[i] = s[i + length] + delta;
      }
    } else if (index < gap_) {
      // Entries [index, gap_) go behind the gap.
      if (delta == 0) {
        if (length != 0) std::memmove(s + index + length, s + index, (gap_ - index) * sizeof *s);
      } else {
        for (std::size_t i = gap_; i-- > index;) s[i + length] = s[i] - delta;
      }
    }
    gap_ = index;
  }

  // Makes the gap hold at least `needed` entries, within the capacity that a
  // Reserve made: the entries behind it move up once, and the gap takes
  // room for many more edits (up to a sixteenth of the entries) when the
  // capacity has it.
  void Widen(std::size_t needed) {
    std::size_t grow = needed - gap_length_;
    const std::size_t behind = block_.size() - gap_ - gap_length_;
    if (behind != 0) {
      const std::size_t spare = block_.capacity() - block_.size() - grow;
      grow += std::min(spare, size() / 16 + 1024);
    }
    const std::size_t end = gap_ + gap_length_;
    block_.resize(block_.size() + grow);
    std::uint32_t* const s = block_.data();
    if (behind != 0) std::memmove(s + end + grow, s + end, behind * sizeof *s);
    gap_length_ += grow;
  }

  // The entries before gap_ hold their value; the gap_length_ entries from
  // gap_ on are room; those behind the gap need delta_ added.
  std::vector<std::uint32_t> block_;
  std::size_t gap_ = 0;
  std::size_t gap_length_ = 0;
  std::uint32_t delta_ = 0;
};

}  // namespace kvt7
