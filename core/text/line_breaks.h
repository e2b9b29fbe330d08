// Whole-text break normalisation and the line model of a normalised text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/code_page.h"

namespace kvt7 {

// Every break (CR LF, lone CR, lone LF) becomes CR LF; all other bytes pass
// unchanged, and a lead byte keeps the byte after it (see break_splitter.h).
std::string NormalizeBreaks(std::string_view text, CodePage cp);

// True when NormalizeBreaks would give the same bytes back: every break is
// already CR LF. One scan, no copy.
bool IsNormalized(std::string_view text, CodePage cp);

// Offset of the first NUL byte, or npos.
std::size_t FindNul(std::string_view text);

// The streaming passes take no NUL: hands `chunk` to `feed` and counts it in
// `bytes_in` (the bytes fed before it), or, when it holds a NUL byte, feeds
// nothing and gives that byte's offset in the whole input. npos when fed.
template <class Feed>
std::size_t FeedWithoutNul(std::string_view chunk, std::uint64_t& bytes_in, Feed&& feed) {
  if (const std::size_t nul = FindNul(chunk); nul != std::string_view::npos) {
    return static_cast<std::size_t>(bytes_in) + nul;
  }
  bytes_in += chunk.size();
  feed(chunk);
  return std::string_view::npos;
}

// Calls `found(start)` with the offset just past every CR LF pair whose LF
// lies in `bytes`, `base` being the offset of bytes[0] and `before` the byte
// before them (or -1, so that a pair can span two pieces of a text). The
// scan for LF runs at memchr speed; only an LF looks back for its CR.
template <class Found>
void ForEachCrLf(std::string_view bytes, int before, std::size_t base, Found&& found) {
  if (bytes.empty()) return;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  while (p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    const char* lf = static_cast<const char*>(hit);
    p = lf + 1;
    const int previous = lf > begin ? static_cast<unsigned char>(lf[-1]) : before;
    if (previous == '\r') found(base + static_cast<std::size_t>(p - begin));
  }
}

// Start offsets of the lines of a normalised text: line 0 starts at 0, line
// k+1 right after the k-th CR LF. A final CR LF opens no further line and an
// empty text has no lines. In a normalised text an LF that follows a CR is
// always a break (a CR taken as a trail byte is never followed by an LF), so
// this needs no knowledge of the code page.
void IndexLines(std::string_view normalized, std::vector<std::size_t>& starts);

}  // namespace kvt7
