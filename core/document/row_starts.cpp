#include "core/document/row_starts.h"

namespace kvt7 {

RowStarts::RowStarts(std::vector<std::uint32_t>&& ascending) : block_(std::move(ascending)) {
  const std::size_t count = block_.size();
  const std::size_t room = count + count / 16 + 1024;
  // Room beyond the rows is only address space until it is written; it is
  // given back (a copy of the index) only for a guess far too large.
  if (block_.capacity() > 2 * count + count / 2 + 1024) {
    std::vector<std::uint32_t> fitted;
    fitted.reserve(room);
    fitted.assign(block_.begin(), block_.end());
    block_.swap(fitted);
  } else if (block_.capacity() < room) {
    block_.reserve(room);
  }
  gap_ = count;
}

RowStarts::RowStarts(RowStarts&& other) noexcept
    : block_(std::move(other.block_)),
      gap_(std::exchange(other.gap_, 0)),
      gap_length_(std::exchange(other.gap_length_, 0)),
      delta_(std::exchange(other.delta_, 0)) {
  other.block_.clear();
}

RowStarts& RowStarts::operator=(RowStarts&& other) noexcept {
  if (this != &other) {
    block_ = std::move(other.block_);
    gap_ = std::exchange(other.gap_, 0);
    gap_length_ = std::exchange(other.gap_length_, 0);
    delta_ = std::exchange(other.delta_, 0);
    other.block_ = std::vector<std::uint32_t>();
  }
  return *this;
}

}  // namespace kvt7
