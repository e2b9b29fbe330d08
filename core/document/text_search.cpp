#include "core/document/text_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/utf8.h"

namespace kvt7 {

namespace {

// The store's bytes where they lie: the run before the gap, then the run
// after it.
struct Bytes {
  std::string_view before;
  std::string_view after;

  std::size_t size() const { return before.size() + after.size(); }
  unsigned char operator[](std::size_t i) const {
    return static_cast<unsigned char>(i < before.size() ? before[i] : after[i - before.size()]);
  }
  // Appends the bytes [from, to).
  void AppendTo(std::size_t from, std::size_t to, std::string& out) const {
    const std::size_t split = before.size();
    if (from < split) out.append(before.substr(from, std::min(to, split) - from));
    if (to > split) {
      const std::size_t a = std::max(from, split) - split;
      out.append(after.substr(a, to - split - a));
    }
  }
  bool Holds(std::size_t at, std::string_view bytes) const {
    if (at > size() || bytes.size() > size() - at) return false;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      if ((*this)[at + k] != static_cast<unsigned char>(bytes[k])) return false;
    }
    return true;
  }
};

Bytes BytesOf(const TextStore& store) {
  const TextStore::Halves halves = store.InPlace();
  return {halves.before, halves.after};
}

// Whether p is a character boundary. `known`, when given, is a boundary
// found before: a run of lead bytes is counted back no further than it when
// it lies at or before p, and it moves up to p or p - 1, so that a scan
// forward through a long run of lead bytes does not count the run again for
// every candidate.
bool Boundary(const Bytes& t, std::size_t p, CodePage cp, std::size_t* known = nullptr) {
  if (p == 0 || p >= t.size()) return true;
  if (cp == CodePage::kGbk936) {
    if (t[p] == 0) return true;  // a lead byte before NUL stands alone
    const std::size_t floor = known != nullptr && *known <= p ? *known : 0;
    std::size_t q = p;
    while (q > floor && IsLeadByte(cp, t[q - 1])) --q;
    // q is a boundary: the start of the text, a known one, or just after a
    // byte that is no lead byte. From there the leads pair up.
    const bool boundary = (p - q) % 2 == 0;
    if (known != nullptr) *known = boundary ? p : p - 1;
    return boundary;
  }
  if (cp == CodePage::kUtf8) {
    if (!IsUtf8Continuation(t[p])) return true;
    // Only the nearest byte before p that is not a continuation byte can
    // start a sequence that holds p.
    const std::size_t lowest = p >= 3 ? p - 3 : 0;
    for (std::size_t q = p; q-- > lowest;) {
      if (IsUtf8Continuation(t[q])) continue;
      unsigned char seq[4];
      const std::size_t n = std::min<std::size_t>(4, t.size() - q);
      for (std::size_t k = 0; k < n; ++k) seq[k] = t[q + k];
      const int length = Utf8SequenceAt(seq, seq + n);
      if (length <= 0 || q + static_cast<std::size_t>(length) <= p) return true;
      // The box shows these as escapes of their bytes, one by one.
      const char32_t code = Utf8CodePoint(seq, length);
      return code == 0x2028 || code == 0x2029 || (code >= 0xF700 && code <= 0xF7FF);
    }
  }
  return true;
}

}  // namespace

struct FinderScan {
  using CharClass = TextFinder::CharClass;

  static CharClass ClassOf(unsigned char b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_') return CharClass::kLetter;
    if ((b >= '0' && b <= '9') || b == '.') return CharClass::kNumber;
    return CharClass::kOther;
  }

  static bool Joins(CharClass left, CharClass right) {
    return left != CharClass::kOther && right != CharClass::kOther &&
           !(left == CharClass::kNumber && right == CharClass::kLetter);
  }

  // Whether the pattern's bytes stand at `at` (contiguous) and the match
  // that would start at `start` keeps to the boundaries and the options.
  static bool Verify(const TextFinder& f, const unsigned char* at, std::size_t start,
                     const Bytes& t, std::size_t& known) {
    const std::size_t n = f.pattern_.size();
    if (!f.any_fold_) {
      if (std::memcmp(at, f.pattern_.data(), n) != 0) return false;
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        if ((at[k] | static_cast<unsigned char>(f.fold_mask_[k])) !=
            static_cast<unsigned char>(f.folded_[k])) {
          return false;
        }
      }
    }
    const std::size_t end = start + n;
    const std::size_t prior = known;
    if (!Boundary(t, start, f.code_page_, &known)) return false;
    // `known` is now at or before start: the checks below count back no
    // further than it (or than the boundary before it). They do not move it,
    // so that it stays at or before the next candidates.
    std::size_t from_start = known;
    if (!Boundary(t, end, f.code_page_, &from_start)) return false;
    if (f.options_.whole_words) {
      if (start > 0) {
        const unsigned char b = t[start - 1];
        CharClass before = ClassOf(b);
        // An ASCII byte can be the second byte of a GBK pair.
        std::size_t from_known = prior <= start - 1 ? prior : 0;
        if (before != CharClass::kOther && !Boundary(t, start - 1, f.code_page_, &from_known)) {
          before = CharClass::kOther;
        }
        if (Joins(before, f.first_class_)) return false;
      }
      if (end < t.size() && Joins(f.last_class_, ClassOf(t[end]))) return false;
    }
    return true;
  }

  // The candidates with starts in [lo, hi) of a contiguous run whose first
  // byte is byte `base` of the text; every start + size() lies in the run.
  // Returns false when `found` asked to stop.
  template <class Found>
  static bool Run(const TextFinder& f, const unsigned char* d, std::size_t base, std::size_t lo,
                  std::size_t hi, bool forward, const Bytes& t, std::size_t& known, Found& found) {
    const std::size_t n = f.pattern_.size();
    const auto first = static_cast<unsigned char>(f.folded_[0]);
    const auto last = static_cast<unsigned char>(f.folded_[n - 1]);
    const auto fold_first = static_cast<unsigned char>(f.fold_mask_[0]);
    const auto fold_last = static_cast<unsigned char>(f.fold_mask_[n - 1]);
    const auto check = [&](std::size_t i) {
      return (d[i] | fold_first) == first && (d[i + n - 1] | fold_last) == last &&
             Verify(f, d + i, base + i, t, known);
    };
    const std::size_t begin = lo - base;
    const std::size_t end = hi - base;
#if defined(__SSE2__)
    const __m128i vf = _mm_set1_epi8(static_cast<char>(first));
    const __m128i vl = _mm_set1_epi8(static_cast<char>(last));
    const __m128i mf = _mm_set1_epi8(static_cast<char>(fold_first));
    const __m128i ml = _mm_set1_epi8(static_cast<char>(fold_last));
    // The positions i..i+15 whose first and last bytes agree with the
    // pattern's, as bits.
    const auto mask = [&](std::size_t i) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + n - 1));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
          _mm_cmpeq_epi8(_mm_or_si128(a, mf), vf), _mm_cmpeq_epi8(_mm_or_si128(b, ml), vl))));
    };
#endif
    if (forward) {
      std::size_t i = begin;
#if defined(__SSE2__)
      for (; end - i >= 16; i += 16) {
        for (unsigned m = mask(i); m != 0; m &= m - 1) {
          const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
          if (Verify(f, d + at, base + at, t, known) && !found(base + at)) return false;
        }
      }
#endif
      for (; i < end; ++i) {
        if (check(i) && !found(base + i)) return false;
      }
    } else {
      std::size_t j = end;
#if defined(__SSE2__)
      for (; j - begin >= 16;) {
        j -= 16;
        for (unsigned m = mask(j); m != 0;) {
          const int bit = 31 - std::countl_zero(m);
          m &= ~(1u << bit);
          const std::size_t at = j + static_cast<std::size_t>(bit);
          if (Verify(f, d + at, base + at, t, known) && !found(base + at)) return false;
        }
      }
#endif
      while (j > begin) {
        --j;
        if (check(j) && !found(base + j)) return false;
      }
    }
    return true;
  }

  // Every match with its start in [lo, hi), overlapping ones included,
  // ascending or descending: the run before the gap, the bytes around the
  // gap (copied), the run after it.
  template <class Found>
  static void Scan(const TextFinder& f, const TextStore& store, std::size_t lo, std::size_t hi,
                   bool forward, Found found) {
    const Bytes t = BytesOf(store);
    const std::size_t n = f.pattern_.size();
    const std::size_t size = t.size();
    if (n == 0 || n > size) return;
    hi = std::min(hi, size - n + 1);
    if (lo >= hi) return;
    const std::size_t split = t.before.size();
    const auto* before = reinterpret_cast<const unsigned char*>(t.before.data());
    const auto* after = reinterpret_cast<const unsigned char*>(t.after.data());
    std::size_t known = 0;  // a boundary at or before the candidates, see Boundary

    // Starts of the three parts: [0, a_end), [a_end, split), [split, size - n + 1).
    const std::size_t a_end = split >= n ? split - n + 1 : 0;
    const std::size_t s_end = std::min(split, size - n + 1);
    const auto part = [&](int which) {
      std::size_t from = which == 0 ? 0 : which == 1 ? a_end : split;
      std::size_t to = which == 0 ? a_end : which == 1 ? s_end : size - n + 1;
      from = std::max(from, lo);
      to = std::min(to, hi);
      if (from >= to) return true;
      if (which == 0) return Run(f, before, 0, from, to, forward, t, known, found);
      if (which == 2) return Run(f, after, split, from, to, forward, t, known, found);
      std::string around;
      t.AppendTo(a_end, std::min(size, split + n - 1), around);
      return Run(f, reinterpret_cast<const unsigned char*>(around.data()), a_end, from, to, forward,
                 t, known, found);
    };
    if (forward) {
      for (int which = 0; which < 3; ++which) {
        if (!part(which)) return;
      }
    } else {
      for (int which = 2; which >= 0; --which) {
        if (!part(which)) return;
      }
    }
  }
};

TextFinder::TextFinder(std::string pattern, CodePage cp, FindOptions options)
    : pattern_(std::move(pattern)), code_page_(cp), options_(options) {
  const std::size_t n = pattern_.size();
  folded_ = pattern_;
  fold_mask_.assign(n, '\0');
  // Which bytes of the pattern are second bytes of GBK pairs.
  std::vector<bool> second(n, false);
  if (cp == CodePage::kGbk936) {
    for (std::size_t i = 0; i < n; ++i) {
      if (IsLeadByte(cp, static_cast<unsigned char>(pattern_[i])) && i + 1 < n &&
          pattern_[i + 1] != '\0') {
        second[++i] = true;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(pattern_[i]);
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (!options_.match_case && letter && !second[i]) {
      fold_mask_[i] = 0x20;
      folded_[i] = static_cast<char>(b | 0x20);
      any_fold_ = true;
    }
  }
  if (n > 0) {
    first_class_ = FinderScan::ClassOf(static_cast<unsigned char>(pattern_[0]));
    last_class_ = second[n - 1] ? CharClass::kOther
                                : FinderScan::ClassOf(static_cast<unsigned char>(pattern_[n - 1]));
  }
}

std::size_t TextFinder::Next(const TextStore& store, std::size_t from) const {
  std::size_t result = npos;
  FinderScan::Scan(*this, store, from, store.size(), true, [&result](std::size_t start) {
    result = start;
    return false;
  });
  return result;
}

std::size_t TextFinder::Previous(const TextStore& store, std::size_t before) const {
  std::size_t result = npos;
  FinderScan::Scan(*this, store, 0, before, false, [&result](std::size_t start) {
    result = start;
    return false;
  });
  return result;
}

bool TextFinder::MatchesAt(const TextStore& store, std::size_t offset) const {
  bool result = false;
  FinderScan::Scan(*this, store, offset, offset + 1, true, [&result](std::size_t) {
    result = true;
    return false;
  });
  return result;
}

std::size_t TextFinder::ForEach(const TextStore& store, std::size_t from, std::size_t to,
                                const std::function<bool(std::size_t)>& visit) const {
  std::size_t end = from;
  FinderScan::Scan(*this, store, from, to, true, [&](std::size_t start) {
    if (start < end) return true;  // overlaps the last match
    end = start + pattern_.size();
    return visit(start);
  });
  return end;
}

TextFinder::Count TextFinder::CountFrom(const TextStore& store, std::size_t from,
                                        std::size_t budget) const {
  const std::size_t size = store.size();
  if (pattern_.empty() || from >= size) return {0, size};
  budget = std::max<std::size_t>(budget, 1);  // every slice moves on
  const std::size_t limit = budget >= size - from ? size : from + budget;
  Count count;
  std::size_t end = from;
  FinderScan::Scan(*this, store, from, limit, true, [&](std::size_t start) {
    if (start >= end) {
      ++count.matches;
      end = start + pattern_.size();
    }
    return true;
  });
  count.next = std::max(limit, end);
  return count;
}

std::size_t TextFinder::CountAll(const TextStore& store) const {
  return CountFrom(store, 0, store.size()).matches;
}

void MatchBytes::Add(std::string_view bytes) {
  const std::size_t last_begin = ends_.size() > 1 ? ends_[ends_.size() - 2] : 0;
  if (ends_.empty() || std::string_view(bytes_).substr(last_begin) != bytes) {
    bytes_.append(bytes);
    ends_.push_back(bytes_.size());
    firsts_.push_back(count_);
  }
  ++count_;
}

std::string_view MatchBytes::operator[](std::size_t i) const {
  const auto holds = [&](std::size_t run) {
    return run < firsts_.size() && firsts_[run] <= i &&
           (run + 1 == firsts_.size() || i < firsts_[run + 1]);
  };
  if (!holds(last_run_)) {
    if (holds(last_run_ + 1)) {
      ++last_run_;
    } else {
      last_run_ = static_cast<std::size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), i) -
                                           firsts_.begin() - 1);
    }
  }
  const std::size_t begin = last_run_ == 0 ? 0 : ends_[last_run_ - 1];
  return std::string_view(bytes_).substr(begin, ends_[last_run_] - begin);
}

ReplaceAllBuilder::ReplaceAllBuilder(const TextStore& store, std::string& new_text)
    : store_(store), new_text_(new_text) {
  new_text_.clear();
  new_text_.reserve(store.size());
}

void ReplaceAllBuilder::Add(std::size_t from, std::size_t to, std::string_view replacement) {
  const Bytes t = BytesOf(store_);
  t.AppendTo(copied_, from, new_text_);
  new_text_.append(replacement);
  held_.clear();
  t.AppendTo(from, to, held_);
  result_.Add(from, held_, replacement);
  copied_ = to;
}

ReplaceAllResult ReplaceAllBuilder::Finish() {
  const Bytes t = BytesOf(store_);
  t.AppendTo(copied_, t.size(), new_text_);
  copied_ = t.size();
  return std::move(result_);
}

namespace {

// The text with, at each of `at` (ascending), the bytes from(i) replaced by
// to(i); throws when the store does not hold from(i) there. When `moved`,
// the places are those of the text before from(i) took the place of to(i):
// each one then lies further on by what the replacements before it added.
template <class From, class To>
std::string Rebuild(const TextStore& store, std::size_t count, const std::vector<std::size_t>& at,
                    bool moved, From from, To to) {
  const Bytes t = BytesOf(store);
  std::size_t removed = 0, inserted = 0, last_end = 0;
  std::ptrdiff_t drift = 0;
  const auto place = [&](std::size_t i) {
    const std::size_t start = at[i] + static_cast<std::size_t>(drift);
    if (moved) {
      drift +=
          static_cast<std::ptrdiff_t>(from(i).size()) - static_cast<std::ptrdiff_t>(to(i).size());
    }
    return start;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = place(i);
    if (start < last_end || !t.Holds(start, from(i))) {
      throw std::invalid_argument(
          "replace all: the text does not hold the replaced bytes at their places");
    }
    last_end = start + from(i).size();
    removed += from(i).size();
    inserted += to(i).size();
  }
  std::string out;
  out.reserve(t.size() - removed + inserted);
  std::size_t copied = 0;
  drift = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = place(i);
    t.AppendTo(copied, start, out);
    out.append(to(i));
    copied = start + from(i).size();
  }
  t.AppendTo(copied, t.size(), out);
  return out;
}

}  // namespace

std::string AppliedText(const TextStore& store, const ReplaceAllResult& result) {
  return Rebuild(
      store, result.count(), result.positions, false,
      [&result](std::size_t i) { return result.Found(i); },
      [&result](std::size_t i) { return result.Replacement(i); });
}

std::string RevertedText(const TextStore& store, const ReplaceAllResult& result) {
  return Rebuild(
      store, result.count(), result.positions, true,
      [&result](std::size_t i) { return result.Replacement(i); },
      [&result](std::size_t i) { return result.Found(i); });
}

void ApplyReplaceAll(TextStore& store, const ReplaceAllResult& result) {
  store = TextStore(AppliedText(store, result));
}

void RevertReplaceAll(TextStore& store, const ReplaceAllResult& result) {
  store = TextStore(RevertedText(store, result));
}

bool IsCharBoundary(const TextStore& store, std::size_t offset, CodePage cp) {
  return Boundary(BytesOf(store), offset, cp);
}

}  // namespace kvt7
