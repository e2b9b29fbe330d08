// The one implementation of the line-break rule, usable on a whole text or on
// a stream of chunks of any size.
//
// Bytes are scanned from first to last:
//   CR LF, a lone CR and a lone LF each end a line (CR CR LF and LF CR give
//   two breaks with an empty line between them);
//   a lead byte of the code page is copied together with the byte after it,
//   which is never taken for a break; a lead byte that is the last byte of the
//   input, or that is followed by NUL, is copied alone;
//   every other byte, NUL included, is line content.
//
// The sink receives the line content as runs of bytes and each break as a call:
//   void Bytes(const char* data, std::size_t size);
//   void Break();
// Calls are inlined: the splitter is a template, with no virtual call per byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/code_page.h"

namespace kvt7 {

namespace detail {

// Index of the first byte in [p, end) that may need attention: CR, LF, or (when
// `high` is set) any byte of 0x80..0xFF. Scans sixteen bytes at a time with
// SSE2 where the processor has it, then eight at a time.
inline const char* FindSpecial(const char* p, const char* end, bool high) {
#if defined(__SSE2__)
  {
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i lf = _mm_set1_epi8(0x0A);
    const unsigned high_mask = high ? 0xFFFFu : 0u;
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(
                               _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))) |
                           (static_cast<unsigned>(_mm_movemask_epi8(v)) & high_mask);
      if (hit != 0) return p + std::countr_zero(hit);
      p += 16;
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t high_mask = high ? kHighs : 0;
    while (end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      const std::uint64_t cr = v ^ (kOnes * 0x0D);
      const std::uint64_t lf = v ^ (kOnes * 0x0A);
      // The high bit of a byte is set where that byte of `cr` or `lf` is zero,
      // i.e. where v holds CR or LF. Borrows can flag bytes above a real hit,
      // never below one, so the lowest flagged byte is exact.
      const std::uint64_t hit =
          ((((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs) | (v & high_mask);
      if (hit != 0) return p + (std::countr_zero(hit) >> 3);
      p += 8;
    }
  }
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == 0x0D || c == 0x0A || (high && c >= 0x80)) return p;
    ++p;
  }
  return end;
}

// Finds the special bytes (see FindSpecial) of a chunk one after the other.
// With SSE2 it marks the special bytes of 64 bytes at a time in a bit mask and
// answers from the mask, so that lines of a few dozen bytes cost no
// unpredictable branch each; the last bytes of the chunk go to FindSpecial.
class SpecialScanner {
 public:
  SpecialScanner(const char* begin, const char* end, bool high) : end_(end), high_(high) {
    Load(begin);
  }

  // The first special byte at or after `p`, or the end; `p` never moves back.
  const char* Next(const char* p) {
#if defined(__SSE2__)
    for (;;) {
      if (tail_) return FindSpecial(p, end_, high_);
      const auto offset = p - block_;
      if (offset < 64) {
        const std::uint64_t hits = mask_ & (~std::uint64_t{0} << offset);
        if (hits != 0) return block_ + std::countr_zero(hits);
        p = block_ + 64;
      }
      Load(p);
    }
#else
    return FindSpecial(p, end_, high_);
#endif
  }

 private:
  void Load([[maybe_unused]] const char* p) {
#if defined(__SSE2__)
    block_ = p;
    tail_ = end_ - p < 64;
    if (tail_) return;
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i lf = _mm_set1_epi8(0x0A);
    const unsigned high_mask = high_ ? 0xFFFFu : 0u;
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(
                               _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))) |
                           (static_cast<unsigned>(_mm_movemask_epi8(v)) & high_mask);
      mask |= std::uint64_t{hit} << (16 * i);
    }
    mask_ = mask;
#endif
  }

  const char* end_;
  bool high_;
  const char* block_ = nullptr;  // the 64 bytes that mask_ describes start here
  std::uint64_t mask_ = 0;
  bool tail_ = true;  // fewer than 64 bytes were left at block_
};

}  // namespace detail

template <class Sink>
class BreakSplitter {
 public:
  BreakSplitter(CodePage cp, Sink& sink) : code_page_(cp), sink_(sink) {}

  // Feeds the next chunk of input. Chunks may split a CR LF pair or a
  // double-byte character anywhere.
  void Feed(std::string_view chunk) {
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    if (p == end) return;
    if (pending_ == Pending::kTrail) {
      pending_ = Pending::kNone;
      if (*p != '\0') {  // the trail byte of a lead byte that ended the last chunk
        sink_.Bytes(p, 1);
        ++p;
      }
    } else if (pending_ == Pending::kLfAfterCr) {
      pending_ = Pending::kNone;
      if (*p == '\n') ++p;
    }
    const bool high = code_page_ == CodePage::kGbk936;  // only GBK has lead bytes
    detail::SpecialScanner scanner(p, end, high);
    const char* run = p;  // start of the content run not yet handed to the sink
    while (p < end) {
      p = scanner.Next(p);
      if (p == end) break;
      const auto c = static_cast<unsigned char>(*p);
      if (c == 0x0D || c == 0x0A) {
        if (p > run) sink_.Bytes(run, static_cast<std::size_t>(p - run));
        sink_.Break();
        ++p;
        if (c == 0x0D) {
          if (p == end) {
            pending_ = Pending::kLfAfterCr;
          } else if (*p == '\n') {
            ++p;
          }
        }
        run = p;
      } else if (IsLeadByte(code_page_, c)) {
        ++p;
        if (p == end) {
          pending_ = Pending::kTrail;
        } else if (*p != '\0') {
          ++p;
        }
      } else {
        ++p;  // 0x80 or 0xFF: an ordinary byte
      }
    }
    if (end > run) sink_.Bytes(run, static_cast<std::size_t>(end - run));
  }

  // Takes the bytes still to come in another code page. Only sound while no
  // lead byte waits for its trail byte.
  void set_code_page(CodePage cp) { code_page_ = cp; }

  // True when the last byte fed so far is a lead byte still waiting for the
  // byte after it.
  bool AwaitsTrailByte() const { return pending_ == Pending::kTrail; }

  // True when the last byte fed so far is a CR, whose LF, should the next
  // chunk begin with one, is taken as part of its break without a call.
  bool AwaitsLfAfterCr() const { return pending_ == Pending::kLfAfterCr; }

  // Ends the input. A lead byte that was the last byte stays alone.
  void Finish() { pending_ = Pending::kNone; }

 private:
  enum class Pending : std::uint8_t { kNone, kLfAfterCr, kTrail };

  CodePage code_page_;
  Sink& sink_;
  Pending pending_ = Pending::kNone;
};

// A sink that gives the lines to a line reader (Feed(data, size) for a run of
// a line's bytes, End() for its break) as the splitter ends them. `open`
// says whether bytes of a line have come since the last break: the caller
// ends that last line at the end of the input.
template <class Reader>
struct LinesTo {
  Reader* reader;
  bool open = false;  // bytes of a line not yet ended
  void Bytes(const char* data, std::size_t size) {
    reader->Feed(data, size);
    open = true;
  }
  void Break() {
    reader->End();
    open = false;
  }
};

// A sink that follows the splitter over a text (fed whole or in pieces) and
// tells whether each break it reports stands as CR LF in that text: a text
// whose breaks are all CR LF is its own normalised form.
struct CrLfCheck {
  std::string_view text;
  std::size_t at = 0;
  bool normal = true;
  void Bytes(const char*, std::size_t size) { at += size; }
  void Break() {
    if (normal && text.substr(at, 2) == "\r\n") {
      at += 2;
    } else {
      normal = false;
      at += 1;
    }
  }
};

}  // namespace kvt7
