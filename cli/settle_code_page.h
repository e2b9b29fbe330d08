// Settling an input's code page while it is read: what the conversion and
// the figures share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/encoding_detect.h"
#include "core/text/line_breaks.h"

namespace kvt7::cli {

// Decides the code page of an input by the load rule, which needs every byte
// of a valid UTF-8 input before it can say UTF-8. Until the first chunk that
// holds a byte of 0x80 or above, chunks are converted at once: ASCII reads
// the same in every code page. From that chunk on, a file is read ahead to
// the decision without keeping its bytes and then read again from that
// chunk; standard input is kept in memory until the decision, which for
// GBK text usually comes at its first Chinese character, and for UTF-8 text
// without a byte-order mark only at its end.
// `read` gives the next chunk (empty at the end), `feed` takes bytes for
// `converter` (SetCodePage); `seek(offset)` reads a file again from
// `offset` and is called only when `seekable`; `refuse(offset)` refuses a
// NUL byte held at `offset` of the input.
template <class Converter, class Read, class Feed, class Seek, class Refuse>
void SettleCodePage(bool seekable, Seek seek, Refuse refuse, Converter& converter, Read read,
                    Feed feed) {
  CodePageDetector detector;
  std::uint64_t offset = 0;  // bytes read so far
  std::string held;          // standard input read ahead of the decision
  for (std::string_view chunk = read(); !chunk.empty(); chunk = read()) {
    detector.Feed(chunk);
    if (held.empty() && detector.AllAscii()) {
      feed(chunk);
      offset += chunk.size();
      continue;
    }
    if (seekable) {
      while (!detector.Decided()) {
        const std::string_view more = read();
        if (more.empty()) break;
        detector.Feed(more);
      }
      converter.SetCodePage(detector.Result());
      seek(offset);
      return;
    }
    if (const std::size_t nul = FindNul(chunk); nul != std::string_view::npos) {
      refuse(offset + nul);
    }
    held.append(chunk);
    offset += chunk.size();
    if (detector.Decided()) break;
  }
  converter.SetCodePage(detector.Result());
  if (!held.empty()) feed(held);
}

}  // namespace kvt7::cli
