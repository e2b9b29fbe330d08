#include "core/document/text_load.h"

#include <algorithm>
#include <utility>

#include "core/files/errors.h"
#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

namespace {

struct AppendSink {
  std::string* out;
  void Bytes(const char* data, std::size_t size) { out->append(data, size); }
  void Break() { out->append("\r\n", 2); }
};

// The longest row seen so far, as rows are indexed.
struct LongestSoFar {
  std::size_t last_start = 0;  // the start of the row not yet ended
  std::size_t start = 0;
  std::size_t size = 0;
  void Ended(std::size_t next_start) {
    const std::size_t row = next_start - 2 - last_start;
    if (row > size) {
      size = row;
      start = last_start;
    }
    last_start = next_start;
  }
};

// Appends the starts of the rows that the CR LF pairs of text[from, to)
// open, a pair being allowed to span `from`.
void IndexPiece(std::string_view text, std::size_t from, std::size_t to,
                std::vector<std::uint32_t>& starts, LongestSoFar& longest) {
  const int before = from > 0 ? static_cast<unsigned char>(text[from - 1]) : -1;
  ForEachCrLf(text.substr(from, to - from), before, from, [&](std::size_t start) {
    starts.push_back(static_cast<std::uint32_t>(start));
    longest.Ended(start);
  });
}

}  // namespace

// ---------------------------------------------------------------------------

struct PreparedText::Impl {
  enum class Phase : std::uint8_t { kCheck, kNormalize, kReady };

  Impl(std::string&& bytes, CodePage cp)
      : in(std::move(bytes)), check{in}, checker(cp, check), append{&out}, normalizer(cp, append) {
    // Part programs have short lines: the first guess spares most of the
    // vector's regrowth.
    starts.reserve(in.size() / 24);
  }

  std::string in;
  std::string out;  // the normalised text, when the breaks were not all CR LF
  std::vector<std::uint32_t> starts;
  LongestSoFar longest;
  Phase phase = Phase::kCheck;
  std::size_t done = 0;  // bytes of `in` worked through in this phase
  CrLfCheck check;
  BreakSplitter<CrLfCheck> checker;
  AppendSink append;
  BreakSplitter<AppendSink> normalizer;
  std::string result;
};

PreparedText::PreparedText(std::string&& bytes, CodePage cp)
    : impl_(std::make_unique<Impl>(std::move(bytes), cp)) {
  if (impl_->in.empty()) impl_->phase = Impl::Phase::kReady;
}

PreparedText::PreparedText(PreparedText&&) noexcept = default;
PreparedText& PreparedText::operator=(PreparedText&&) noexcept = default;
PreparedText::~PreparedText() = default;

bool PreparedText::Step(std::size_t budget) {
  Impl& m = *impl_;
  budget = std::max<std::size_t>(budget, 1);
  while (budget > 0 && m.phase != Impl::Phase::kReady) {
    const std::size_t n = std::min(budget, m.in.size() - m.done);
    budget -= n;
    const std::string_view piece = std::string_view(m.in).substr(m.done, n);
    if (m.phase == Impl::Phase::kCheck) {
      // The breaks are checked and the rows indexed in the same piece.
      m.checker.Feed(piece);
      if (!m.check.normal) {
        // A break other than CR LF: normalise from the start. Each byte
        // gives at most two; reserved pages never written are never touched.
        m.phase = Impl::Phase::kNormalize;
        m.starts.clear();
        m.longest = LongestSoFar();
        m.done = 0;
        m.out.reserve(m.in.size() * 2);
        continue;
      }
      IndexPiece(m.in, m.done, m.done + n, m.starts, m.longest);
      m.done += n;
      if (m.done == m.in.size()) {
        m.result = std::move(m.in);
        m.phase = Impl::Phase::kReady;
      }
    } else {
      const std::size_t from = m.out.size();
      m.normalizer.Feed(piece);
      IndexPiece(m.out, from, m.out.size(), m.starts, m.longest);
      m.done += n;
      if (m.done == m.in.size()) {
        m.normalizer.Finish();
        std::string().swap(m.in);
        m.result = std::move(m.out);
        m.phase = Impl::Phase::kReady;
      }
    }
  }
  return m.phase == Impl::Phase::kReady;
}

bool PreparedText::Ready() const { return impl_->phase == Impl::Phase::kReady; }

double PreparedText::Fraction() const {
  const Impl& m = *impl_;
  if (m.phase == Impl::Phase::kReady || m.in.empty()) return 1.0;
  // A text that needs normalising is worked through twice at most: its
  // first pass is counted as nothing.
  return static_cast<double>(m.done) / static_cast<double>(m.in.size());
}

std::size_t PreparedText::size() const { return impl_->result.size(); }

std::string_view PreparedText::Text() const { return impl_->result; }

std::pair<std::size_t, std::size_t> PreparedText::LongestRow() const {
  const Impl& m = *impl_;
  // The last row ends at the end of the text.
  const std::size_t last = m.result.size() - std::min(m.longest.last_start, m.result.size());
  if (last > m.longest.size) return {m.longest.last_start, last};
  return {m.longest.start, m.longest.size};
}

std::string PreparedText::TakeBytes() { return std::move(impl_->result); }

std::vector<std::uint32_t> PreparedText::TakeStarts() { return std::move(impl_->starts); }

// ---------------------------------------------------------------------------

namespace {

// Reads are made in chunks of this size at most: large enough for the
// system's read-ahead, small enough to stay in the processor's cache while
// they are normalised and appended.
constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

TextLoad::TextLoad(const std::string& name, std::size_t capacity, std::optional<CodePage> code_page)
    : name_(name),
      capacity_(capacity),
      fixed_(code_page),
      file_(std::make_unique<InputFile>(name)) {
  size_ = file_->Size();
  // A normalised text is never shorter than its source.
  if (size_ > capacity) throw EInvalidOperation();
  if (fixed_.has_value()) code_page_ = *fixed_;
  chunk_size_ = std::min(kChunk, std::max<std::size_t>(size_, 1));
  chunk_ = std::unique_ptr<char[]>(new char[chunk_size_]);
  splitter_.emplace(code_page_, sink_);
}

TextLoad::~TextLoad() = default;

std::size_t TextLoad::Room() const {
  // Every break may double; the store grows a gap of an eighth on top.
  return std::min(capacity_, size_ * 2) + std::min(capacity_, size_ * 2) / 8 + 64;
}

bool TextLoad::Step(std::size_t budget, TextStore& store) {
  if (done_) return true;
  std::size_t left = std::max<std::size_t>(budget, 1);
  while (left > 0 && read_ < size_) {
    const std::size_t want = std::min({left, chunk_size_, size_ - read_});
    std::size_t got = 0;
    while (got < want) {
      const std::size_t n = file_->Read(chunk_.get() + got, want - got);
      if (n == 0) break;
      got += n;
    }
    if (got < want) {
      throw ReadError(name_, "It delivered " + std::to_string(read_ + got) + " of its " +
                                 std::to_string(size_) + " bytes");
    }
    const std::size_t at = read_;
    read_ += got;
    left -= std::min(left, got);
    const std::string_view piece(chunk_.get(), got);
    if (nul_ != std::string::npos) continue;  // only read on, for the checks at the end
    if (const std::size_t nul = FindNul(piece); nul != std::string::npos) {
      nul_ = at + nul;
      continue;
    }
    if (!fixed_.has_value() && read_ > fed_) {
      const bool ascii_before = detector_.AllAscii();
      detector_.Feed(piece.substr(fed_ - at));
      fed_ = read_;
      const CodePage cp = detector_.Result();
      if (cp != code_page_) {
        code_page_ = cp;
        if (!ascii_before) {
          // Bytes already in the store read otherwise now: from the start.
          splitter_.emplace(cp, sink_);
          store.Replace(0, store.size(), {});
          file_->Seek(0);
          read_ = 0;
          continue;
        }
        // ASCII so far reads the same in every code page.
        splitter_->set_code_page(cp);
      }
    }
    normalized_.clear();
    splitter_->Feed(piece);
    if (store.size() + normalized_.size() > capacity_) throw EInvalidOperation();
    store.Replace(store.size(), 0, normalized_);
  }
  if (read_ < size_) return false;
  // The whole file is read: it must not have been written to meanwhile.
  file_->CheckUnchanged();
  file_.reset();
  if (nul_ != std::string::npos) throw OpenError(name_, NulByteReason(nul_));
  splitter_->Finish();
  done_ = true;
  return true;
}

double TextLoad::Fraction() const {
  return size_ == 0 ? 1.0 : static_cast<double>(read_) / static_cast<double>(size_);
}

}  // namespace kvt7
