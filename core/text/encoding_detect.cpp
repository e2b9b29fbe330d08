#include "core/text/encoding_detect.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/utf8.h"

namespace kvt7 {

namespace {

constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};

// The first byte of [p, end) that is 0x80 or above, or `end`. Sixty-four
// bytes at a time with SSE2, then eight at a time.
const unsigned char* SkipAscii(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 64) {
    const auto* v = reinterpret_cast<const __m128i*>(p);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                     _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
    p += 64;
  }
  while (end - p >= 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if ((v & 0x8080808080808080ULL) != 0) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

enum class Scan : std::uint8_t { kValid, kInvalid, kCutShort };

// Checks [p, end); on kCutShort `*rest` is where the unfinished sequence at
// the end starts. Sets `multibyte` when a sequence of two or more bytes
// (finished or not) is seen.
Scan ScanUtf8(const unsigned char* p, const unsigned char* end, const unsigned char** rest,
              bool& multibyte) {
  for (;;) {
    p = SkipAscii(p, end);
    if (p == end) return Scan::kValid;
    multibyte = true;
    // Non-ASCII text comes in runs; stay in this loop while it lasts.
    while (p < end && *p >= 0x80) {
      const int length = Utf8SequenceAt(p, end);
      if (length == 0) return Scan::kInvalid;
      if (length < 0) {
        *rest = p;
        return Scan::kCutShort;
      }
      p += length;
    }
  }
}

}  // namespace

CodePage DetectCodePage(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  if (bytes.size() >= 3 && std::memcmp(p, kBom, 3) == 0) return CodePage::kUtf8;
  bool multibyte = false;
  const unsigned char* rest = nullptr;
  const Scan scan = ScanUtf8(p, end, &rest, multibyte);
  return scan == Scan::kValid && multibyte ? CodePage::kUtf8 : CodePage::kGbk936;
}

void CodePageDetector::Feed(std::string_view chunk) {
  const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
  const unsigned char* const end = p + chunk.size();
  for (const unsigned char* q = p; head_size_ < 3 && q < end; ++q) {
    head_[head_size_++] = *q;
    if (head_size_ == 3) bom_ = std::memcmp(head_, kBom, 3) == 0;
  }
  if (Decided()) return;
  // Finish the sequence the last chunk cut short, one byte at a time.
  while (carry_size_ > 0 && p < end) {
    carry_[carry_size_++] = *p++;
    const int length = Utf8SequenceAt(carry_, carry_ + carry_size_);
    if (length == 0) {
      invalid_ = true;
      return;
    }
    if (length > 0) carry_size_ = 0;
  }
  ScanSequences(p, end);
}

void CodePageDetector::ScanSequences(const unsigned char* p, const unsigned char* end) {
  const unsigned char* rest = nullptr;
  switch (ScanUtf8(p, end, &rest, multibyte_)) {
    case Scan::kValid:
      break;
    case Scan::kInvalid:
      invalid_ = true;
      break;
    case Scan::kCutShort:
      carry_size_ = static_cast<std::size_t>(end - rest);
      std::memcpy(carry_, rest, carry_size_);
      break;
  }
}

CodePage CodePageDetector::Result() const {
  if (bom_) return CodePage::kUtf8;
  // A sequence still unfinished at the end is not UTF-8.
  return !invalid_ && carry_size_ == 0 && multibyte_ ? CodePage::kUtf8 : CodePage::kGbk936;
}

}  // namespace kvt7
