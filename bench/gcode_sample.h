// A G-code-like part program of any size, the same every time: moves with
// coordinates, some Chinese comments in GBK, blank lines, breaks mostly CR LF
// with stretches of lone LF and the odd lone CR. No lead byte stands before a
// break, so that tools without the lead-byte rule split it into the same lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::bench {

// Calls `write(const std::string&)` with pieces of about 64 KiB until at
// least `bytes` bytes have been produced; the text ends with a whole line.
template <class Write>
void MakeGcodeLike(std::size_t bytes, Write write) {
  static const char* const kComments[] = {
      "(\xB4\xD6\xBC\xD3\xB9\xA4 \xD6\xF7\xD6\xE1\xD7\xAA\xCB\xD9)",  // roughing, spindle speed
      "(\xBB\xBB\xB5\xB6 T2)",                                        // tool change T2
      "(\xBE\xAB\xBC\xD3\xB9\xA4\xCD\xE2\xC2\xD6\xC0\xAA)",           // finishing outline
  };
  std::uint32_t random = 12345;
  const auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return random >> 8;
  };
  std::string piece;
  piece.reserve(std::size_t{1} << 17);
  std::size_t done = 0;
  char line[128];
  for (std::uint32_t n = 0; done < bytes; ++n) {
    const std::uint32_t r = next();
    int size;
    if (r % 29 == 0) {
      size = std::snprintf(line, sizeof line, "%s", kComments[r % 3]);
    } else if (r % 53 == 0) {
      size = 0;  // blank line
    } else if (r % 7 == 0) {
      size = std::snprintf(line, sizeof line, "G0 Z%u.%u", r % 10, (r >> 4) % 10);
    } else {
      size = std::snprintf(line, sizeof line, "G1 X%u.%03u Y-%u.%03u F%u", (r >> 3) % 200,
                           (r >> 5) % 1000, (r >> 7) % 150, (r >> 11) % 1000, 100 + r % 1900);
    }
    piece.append(line, static_cast<std::size_t>(size));
    // Lone LF in every eighth block of 1024 lines, a lone CR now and then.
    if ((n >> 10) % 8 == 3) {
      piece += '\n';
    } else if (r % 997 == 0) {
      piece += '\r';
    } else {
      piece += "\r\n";
    }
    if (piece.size() >= (std::size_t{1} << 16) || done + piece.size() >= bytes) {
      done += piece.size();
      write(piece);
      piece.clear();
    }
  }
}

// The lines of `text`, split at CR LF, lone CR and lone LF, as views into it.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace kvt7::bench
