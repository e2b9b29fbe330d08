#include "core/document/text_store.h"

#include "core/files/page_hints.h"
#include "core/text/line_breaks.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

namespace kvt7 {

namespace {

constexpr std::size_t kMinGap = std::size_t{64} << 10;

// The gap a text of `size` bytes gets when it has to grow: geometric, so that
// typing costs amortised constant time.
std::size_t GrowthFor(std::size_t size) { return std::max(kMinGap, size / 8); }

// The new row starts an edit makes: the byte before the edit (or -1), the
// inserted bytes at `offset` and the byte after the edit (or -1). A CR LF
// pair can form across either edge.
template <class Found>
void ForEachNewStart(int before, std::string_view insert, int after, std::size_t offset,
                     Found found) {
  if (insert.empty()) {
    if (before == '\r' && after == '\n') found(offset + 1);
    return;
  }
  ForEachCrLf(insert, before, offset, found);
  if (insert.back() == '\r' && after == '\n') found(offset + insert.size() + 1);
}

}  // namespace

TextStore::Block TextStore::Block::Raw(std::size_t capacity) {
  Block block;
  // Default-initialised: the bytes are not filled, the pages not touched.
  block.raw_ = std::shared_ptr<char[]>(new char[std::max<std::size_t>(capacity, 1)]);
  block.raw_capacity_ = capacity;
  return block;
}

TextStore::Block::Block(Block&& other) noexcept
    : string_(std::move(other.string_)),
      raw_(std::move(other.raw_)),
      raw_size_(std::exchange(other.raw_size_, 0)),
      raw_capacity_(std::exchange(other.raw_capacity_, 0)) {
  other.string_.clear();
}

TextStore::Block& TextStore::Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    string_ = std::move(other.string_);
    other.string_ = std::string();
    raw_ = std::move(other.raw_);
    raw_size_ = std::exchange(other.raw_size_, 0);
    raw_capacity_ = std::exchange(other.raw_capacity_, 0);
  }
  return *this;
}

void TextStore::Block::resize(std::size_t n) {
  if (!raw_) {
    string_.resize(n);
    return;
  }
  if (n <= raw_capacity_) {
    raw_size_ = n;
    return;
  }
  // Beyond the raw room: the bytes move into a string.
  std::string grown;
  grown.reserve(n);
  grown.append(raw_.get(), raw_size_);
  grown.resize(n);
  *this = Block(std::move(grown));
}

void TextStore::Block::append(std::string_view bytes) {
  if (!raw_) {
    string_.append(bytes);
    return;
  }
  const std::size_t from = raw_size_;
  resize(from + bytes.size());
  if (!bytes.empty()) std::memcpy(data() + from, bytes.data(), bytes.size());
}

std::string TextStore::Block::TakeString() {
  std::string out = raw_ ? std::string(raw_.get(), raw_size_) : std::move(string_);
  *this = Block();
  return out;
}

TextStore::TextStore() = default;

TextStore::TextStore(std::string&& bytes) {
  if (bytes.size() > kMaxSize) throw std::length_error("text too large for the text box");
  // Index first (it may throw), then take the bytes: a failure leaves them
  // with the caller. One pass; the first guess of the row count (part
  // programs have short lines) spares most of the vector's regrowth.
  std::vector<std::uint32_t> starts;
  starts.reserve(bytes.size() / 24);
  ForEachCrLf(bytes, -1, 0, [&starts](std::size_t start) {
    starts.push_back(static_cast<std::uint32_t>(start));
  });
  Take(std::move(bytes), std::move(starts));
}

TextStore::TextStore(std::string&& bytes, std::vector<std::uint32_t>&& starts) {
  if (bytes.size() > kMaxSize) throw std::length_error("text too large for the text box");
  Take(std::move(bytes), std::move(starts));
}

void TextStore::Take(std::string&& bytes, std::vector<std::uint32_t>&& starts) {
  starts_ = RowStarts(std::move(starts));
  const std::size_t size = bytes.size();
  buf_ = Block(std::move(bytes));
  // The spare capacity becomes the gap, as far as a grown gap would reach:
  // pages beyond it are left untouched.
  const std::size_t length = std::min(buf_.capacity(), size + GrowthFor(size));
  if (length > size) buf_.resize(length);  // within capacity: no reallocation
  gap_start_ = size;
  gap_end_ = buf_.size();
}

TextStore::TextStore(TextStore&& other) noexcept
    : buf_(std::move(other.buf_)),
      gap_start_(std::exchange(other.gap_start_, 0)),
      gap_end_(std::exchange(other.gap_end_, 0)),
      starts_(std::move(other.starts_)),
      lf_notes_(std::move(other.lf_notes_)),
      cr_notes_(std::move(other.cr_notes_)) {}

TextStore& TextStore::operator=(TextStore&& other) noexcept {
  if (this != &other) {
    buf_ = std::move(other.buf_);
    gap_start_ = std::exchange(other.gap_start_, 0);
    gap_end_ = std::exchange(other.gap_end_, 0);
    starts_ = std::move(other.starts_);
    lf_notes_ = std::move(other.lf_notes_);
    cr_notes_ = std::move(other.cr_notes_);
  }
  return *this;
}

TextStore::~TextStore() = default;

std::size_t TextStore::size() const { return buf_.size() - GapSize(); }

std::size_t TextStore::RowCount() const { return starts_.size() + 1; }

std::size_t TextStore::RowStart(std::size_t row) const { return row == 0 ? 0 : starts_[row - 1]; }

std::size_t TextStore::RowEnd(std::size_t row) const {
  return row < starts_.size() ? std::size_t{starts_[row]} - 2 : size();
}

std::size_t TextStore::RowOf(std::size_t offset) const { return starts_.CountBelow(offset + 1); }

unsigned char TextStore::At(std::size_t offset) const {
  return static_cast<unsigned char>(buf_[offset < gap_start_ ? offset : offset + GapSize()]);
}

void TextStore::CopyTo(std::size_t offset, std::size_t n, std::string& out) const {
  const std::size_t end = offset + n;
  if (offset < gap_start_) out.append(buf_.data() + offset, std::min(end, gap_start_) - offset);
  if (end > gap_start_) {
    const std::size_t from = std::max(offset, gap_start_);
    out.append(buf_.data() + from + GapSize(), end - from);
  }
}

bool TextStore::MoveGapToward(std::size_t offset, std::size_t most) {
  offset = std::min(offset, size());
  if (offset > gap_start_) {
    MoveGap(gap_start_ + std::min(most, offset - gap_start_));
  } else if (offset < gap_start_) {
    MoveGap(gap_start_ - std::min(most, gap_start_ - offset));
  }
  return gap_start_ == offset;
}

void TextStore::MoveGap(std::size_t offset) {
  if (offset == gap_start_) return;
  char* const data = buf_.data();
  if (offset < gap_start_) {
    const std::size_t n = gap_start_ - offset;
    std::memmove(data + gap_end_ - n, data + offset, n);
    gap_start_ -= n;
    gap_end_ -= n;
  } else {
    const std::size_t n = offset - gap_start_;
    std::memmove(data + gap_start_, data + gap_end_, n);
    gap_start_ += n;
    gap_end_ += n;
  }
}

std::string_view TextStore::View(std::size_t offset, std::size_t n) {
  if (gap_start_ > offset && gap_start_ < offset + n) {
    // Move whichever part of the range is smaller across the gap.
    MoveGap(gap_start_ - offset <= offset + n - gap_start_ ? offset : offset + n);
  }
  const std::size_t at = offset < gap_start_ ? offset : offset + GapSize();
  return {buf_.data() + at, n};
}

std::string_view TextStore::Text() {
  MoveGap(size());
  return {buf_.data(), size()};
}

void TextStore::WidenGap(std::size_t offset, std::size_t length, std::string&& fresh) {
  const std::size_t size = this->size();
  if (fresh.capacity() < length) {
    // No new block was reserved: within the present block's capacity: the text after the gap moves
    // to the end.
    MoveGap(offset);
    const std::size_t tail = buf_.size() - gap_end_;
    buf_.resize(length);
    std::memmove(buf_.data() + length - tail, buf_.data() + gap_end_, tail);
    gap_end_ = length - tail;
    return;
  }
  // Into the new block (its capacity reserved), with the gap at `offset`:
  // each byte is copied once and only the gap is filled.
  const std::size_t tail = size - offset;
  const auto append = [&](std::size_t from, std::size_t n) {
    const std::size_t first = from < gap_start_ ? std::min(n, gap_start_ - from) : 0;
    fresh.append(buf_.data() + from, first);
    fresh.append(buf_.data() + from + first + GapSize(), n - first);
  };
  append(0, offset);
  fresh.append(length - size, '\0');
  append(offset, tail);
  buf_ = Block(std::move(fresh));
  gap_start_ = offset;
  gap_end_ = length - tail;
}

void TextStore::Replace(std::size_t offset, std::size_t remove, std::string_view insert,
                        const BreakNotes& notes) {
  const std::size_t size = this->size();
  if (offset > size || remove > size - offset) {
    throw std::out_of_range("TextStore::Replace: range outside the text");
  }
  if (insert.size() > kMaxSize || size - remove > kMaxSize - insert.size()) {
    throw std::length_error("text too large for the text box");
  }
  const std::size_t new_size = size - remove + insert.size();

  // Everything that can fail comes first, so that a failure changes nothing.
  std::string own;
  const std::less<const char*> below;
  if (!insert.empty() && !below(insert.data(), buf_.data()) &&
      below(insert.data(), buf_.data() + buf_.size())) {
    own.assign(insert);  // the bytes come from this store: keep them apart
    insert = own;
  }
  const int before = offset > 0 ? At(offset - 1) : -1;
  const int after = offset + remove < size ? At(offset + remove) : -1;
  std::size_t added = 0;
  ForEachNewStart(before, insert, after, offset, [&added](std::size_t) { ++added; });
  // Row starts in [offset + 1, offset + remove + 1] belonged to CR LF pairs
  // that touched the removed bytes; they go.
  const std::size_t lo = starts_.CountBelow(offset + 1);
  const std::size_t hi = starts_.CountBelow(offset + remove + 2);
  starts_.Reserve(starts_.size() - (hi - lo) + added);
  lf_notes_.Reserve(lf_notes_.size() + notes.lf.size());
  cr_notes_.Reserve(cr_notes_.size() + notes.cr.size());
  std::string fresh;
  std::size_t length = 0;
  if (GapSize() + remove < insert.size()) {
    length = new_size + GrowthFor(new_size);
    if (length > buf_.capacity()) fresh.reserve(length);
  }

  // From here on nothing throws.
  if (length != 0) {
    WidenGap(offset, length, std::move(fresh));
  } else {
    MoveGap(offset);
  }
  gap_end_ += remove;
  if (!insert.empty()) std::memcpy(buf_.data() + gap_start_, insert.data(), insert.size());
  gap_start_ += insert.size();

  const auto shift = static_cast<std::uint32_t>(insert.size()) - static_cast<std::uint32_t>(remove);
  starts_.Replace(lo, hi, added, shift, [&](std::uint32_t* out) {
    ForEachNewStart(before, insert, after, offset,
                    [&out](std::size_t start) { *out++ = static_cast<std::uint32_t>(start); });
  });
  // A noted pair whose bytes the edit touched, or that it put bytes between,
  // no longer stands as its source had it; the inserted bytes bring theirs.
  const std::pair<RowStarts*, const std::vector<std::uint32_t>*> kinds[] = {
      {&lf_notes_, &notes.lf}, {&cr_notes_, &notes.cr}};
  for (const auto& [held, given] : kinds) {
    if (held->size() == 0 && given->empty()) continue;
    held->Replace(held->CountBelow(offset == 0 ? 0 : offset - 1), held->CountBelow(offset + remove),
                  given->size(), shift, [&, given = given](std::uint32_t* out) {
                    for (const std::uint32_t at : *given) {
                      *out++ = static_cast<std::uint32_t>(offset + at);
                    }
                  });
  }
}

BreakNotes TextStore::NotesTouched(std::size_t offset, std::size_t n) const {
  BreakNotes touched;
  const std::pair<const RowStarts*, std::vector<std::uint32_t>*> kinds[] = {
      {&lf_notes_, &touched.lf}, {&cr_notes_, &touched.cr}};
  for (const auto& [held, out] : kinds) {
    for (std::size_t i = held->CountBelow(offset == 0 ? 0 : offset - 1); i < held->size(); ++i) {
      const std::size_t at = (*held)[i];
      if (at >= offset + n) break;
      out->push_back(static_cast<std::uint32_t>(at - offset));
    }
  }
  return touched;
}

void TextStore::AddNotes(const BreakNotes& notes) {
  lf_notes_.Reserve(lf_notes_.size() + notes.lf.size());
  cr_notes_.Reserve(cr_notes_.size() + notes.cr.size());
  lf_notes_.Append(notes.lf.data(), notes.lf.data() + notes.lf.size());
  cr_notes_.Append(notes.cr.data(), notes.cr.data() + notes.cr.size());
}

BreakNotes TextStore::Notes() const {
  BreakNotes notes;
  notes.lf.reserve(lf_notes_.size());
  for (std::size_t i = 0; i < lf_notes_.size(); ++i) notes.lf.push_back(lf_notes_[i]);
  notes.cr.reserve(cr_notes_.size());
  for (std::size_t i = 0; i < cr_notes_.size(); ++i) notes.cr.push_back(cr_notes_[i]);
  return notes;
}

void TextStore::AppendIndexed(std::string_view bytes, std::span<const std::uint32_t> starts) {
  const std::size_t size = this->size();
  if (bytes.size() > kMaxSize || size > kMaxSize - bytes.size()) {
    throw std::length_error("text too large for the text box");
  }
  starts_.Reserve(starts_.size() + starts.size());
  // The gap goes to the end and is given up: it is capacity, not text, and
  // appending within the capacity fills nothing.
  MoveGap(size);
  buf_.resize(size);
  gap_end_ = gap_start_ = size;
  if (bytes.size() <= buf_.capacity() - size) {
    // The pages a long run of appends writes next are prepared in one go.
    constexpr std::size_t kPrepareAhead = std::size_t{8} << 20;
    if (prepared_block_ != buf_.data()) {
      prepared_block_ = buf_.data();
      prepared_ = 0;
    }
    const std::size_t end = size + bytes.size();
    if (end > prepared_ && buf_.capacity() - size >= kPrepareAhead) {
      const std::size_t from = std::max(prepared_, size);
      const std::size_t to = std::min(buf_.capacity(), end + kPrepareAhead);
      PreparePages(buf_.data() + from, to - from);
      prepared_ = to;
    }
  }
  buf_.append(bytes);
  gap_end_ = gap_start_ = buf_.size();
  starts_.Append(starts.data(), starts.data() + starts.size());
}

TextStore::AppendRoom TextStore::RoomForAppends() const {
  if (!buf_.raw() || gap_end_ != buf_.size()) return {};
  return {buf_.shared(), gap_start_, GapSize()};
}

void TextStore::AppendWritten(std::size_t n, std::span<const std::uint32_t> starts) {
  if (!buf_.raw() || gap_end_ != buf_.size() || n > GapSize() || gap_start_ + n > kMaxSize) {
    throw std::length_error("text too large for the text box");
  }
  starts_.Reserve(starts_.size() + starts.size());
  gap_start_ += n;
  starts_.Append(starts.data(), starts.data() + starts.size());
}

void TextStore::ReserveEmpty(std::size_t bytes) {
  if (size() != 0) return;
  // All of the block is the gap: appends fill it from its start.
  buf_ = Block::Raw(bytes);
  buf_.resize(bytes);
  gap_start_ = 0;
  gap_end_ = bytes;
  starts_ = RowStarts();
  lf_notes_ = RowStarts();
  cr_notes_ = RowStarts();
  // Rows of part programs are some two dozen bytes, and the room is twice
  // the text and more: a first guess spares the index most of its regrowth.
  starts_.Reserve(bytes / 36);
}

std::string TextStore::Release() {
  const std::size_t size = this->size();
  MoveGap(size);
  buf_.resize(size);  // shrinking keeps the block
  std::string out = buf_.TakeString();
  gap_start_ = gap_end_ = 0;
  starts_ = RowStarts();
  lf_notes_ = RowStarts();
  cr_notes_ = RowStarts();
  return out;
}

void TextStore::Discard() {
  GiveBackPages(buf_.data(), buf_.capacity());
  *this = TextStore();
}

std::size_t TextStore::MemoryUsed() const {
  return buf_.capacity() + starts_.MemoryUsed() + lf_notes_.MemoryUsed() + cr_notes_.MemoryUsed();
}

}  // namespace kvt7
