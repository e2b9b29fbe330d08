// A deliberately plain model of the break rule and of the line model, written
// byte by byte from the rule's wording, for the differential fuzz targets. It
// shares no code with the program's own implementation.
//
//   CR LF, a lone CR and a lone LF each end a line;
//   with the Chinese code page, a byte 0x81..0xFE takes the byte after it
//   along (that byte is then never a break), except when it is the last byte
//   or the byte after it is NUL: then it stands alone;
//   every other byte is line content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::model {

// The input read as lines. `ends_with_break` is true when the last thing in
// the input is a break. An empty input has no lines; a break at the very end
// opens no further line.
struct Lines {
  std::vector<std::string> lines;
  bool ends_with_break = false;
};

inline bool IsLead(unsigned char byte, bool gbk) { return gbk && byte >= 0x81 && byte <= 0xFE; }

inline Lines SplitLines(std::string_view input, bool gbk) {
  Lines result;
  std::string line;
  bool line_has_content = false;  // something since the last break
  std::size_t i = 0;
  while (i < input.size()) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == '\r' || byte == '\n') {
      result.lines.push_back(line);
      line.clear();
      line_has_content = false;
      result.ends_with_break = true;
      if (byte == '\r' && i + 1 < input.size() && input[i + 1] == '\n') {
        i += 2;
      } else {
        i += 1;
      }
      continue;
    }
    result.ends_with_break = false;
    line_has_content = true;
    if (IsLead(byte, gbk) && i + 1 < input.size() && input[i + 1] != '\0') {
      line += input[i];
      line += input[i + 1];
      i += 2;
    } else {
      line += input[i];
      i += 1;
    }
  }
  if (line_has_content) result.lines.push_back(line);
  return result;
}

// The lines joined with CR LF, and a CR LF after the last one when the input
// ended with a break.
inline std::string JoinLines(const Lines& text) {
  std::string out;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    out += text.lines[i];
    if (i + 1 < text.lines.size() || text.ends_with_break) out += "\r\n";
  }
  return out;
}

// Every break replaced by CR LF.
inline std::string Normalize(std::string_view input, bool gbk) {
  std::string out;
  std::size_t i = 0;
  while (i < input.size()) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == '\r') {
      out += "\r\n";
      i += (i + 1 < input.size() && input[i + 1] == '\n') ? std::size_t{2} : std::size_t{1};
    } else if (byte == '\n') {
      out += "\r\n";
      i += 1;
    } else if (IsLead(byte, gbk) && i + 1 < input.size() && input[i + 1] != '\0') {
      out += input[i];
      out += input[i + 1];
      i += 2;
    } else {
      out += input[i];
      i += 1;
    }
  }
  return out;
}

// Offset of the first NUL byte, or npos.
inline std::size_t FirstNul(std::string_view input) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\0') return i;
  }
  return std::string_view::npos;
}

}  // namespace kvt7::model
