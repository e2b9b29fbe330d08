#include "core/document/row_starts.h"

namespace kvt7 {

RowStarts::RowStarts(std::vector<std::uint32_t>&& ascending) : starts_(std::move(ascending)) {
  const std::size_t count = starts_.size();
  const std::size_t room = count + count / 16 + 1024;
  // Room beyond the rows is only address space until it is written; it is
  // given back (a copy of the index) only for a guess far too large.
  if (starts_.capacity() > 2 * count + count / 2 + 1024) {
    std::vector<std::uint32_t> fitted;
    fitted.reserve(room);
    fitted.assign(starts_.begin(), starts_.end());
    starts_.swap(fitted);
  } else if (starts_.capacity() < room) {
    starts_.reserve(room);
  }
  step_ = count;
}

RowStarts::RowStarts(RowStarts&& other) noexcept
    : starts_(std::move(other.starts_)),
      step_(std::exchange(other.step_, 0)),
      delta_(std::exchange(other.delta_, 0)) {
  other.starts_.clear();
}

RowStarts& RowStarts::operator=(RowStarts&& other) noexcept {
  if (this != &other) {
    starts_ = std::move(other.starts_);
    step_ = std::exchange(other.step_, 0);
    delta_ = std::exchange(other.delta_, 0);
    other.starts_ = std::vector<std::uint32_t>();
  }
  return *this;
}

}  // namespace kvt7
