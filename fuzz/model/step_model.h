// A deliberately plain model of the single-step conversion, written from its
// wording, for the differential fuzz targets. It shares no code with the
// program's own implementation.
//
//   Every line is followed by CR LF and, when its 1-based number is at least
//   the start line (the start-line text read by the number text rule, 1 when
//   it is not valid), by the step block:
//     "M3" when the contact index is 0, "M4" for any other,
//     the port index plus one, with a "0" in front when the port index is
//     below 9, CR LF,
//     "G04P" and the dwell text as it stands, CR LF.
//
//   A text holds step blocks from line S on when every line from S to the
//   last is followed by the same step block: from line S the lines come in
//   threes, a line, then "M3" or "M4" with a port 00 to 16 in two digits,
//   then "G04P" with a dwell in plain decimal form, and every three have the
//   same two last lines. Removing them keeps lines 1 to S - 1 and the first
//   line of every three, each followed by CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/model/break_model.h"
#include "fuzz/model/number_model.h"

namespace kvt7::model {

struct StepSettings {
  int port_index = 0;     // the window gives -1..15
  int contact_index = 0;  // the window gives -1..1
  std::string start_line_text = "1";
  std::string dwell_text = "500";
};

inline std::string StepBlock(const StepSettings& settings) {
  std::string block = settings.contact_index == 0 ? "M3" : "M4";
  if (settings.port_index < 9) block += "0";
  block += FormatNumber(settings.port_index + 1);
  block += "\r\n";
  block += "G04P";
  block += settings.dwell_text;
  block += "\r\n";
  return block;
}

inline std::string Convert(const Lines& text, const StepSettings& settings) {
  const std::int64_t start = ParseNumber(settings.start_line_text).value_or(1);
  std::string out;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const auto line_number = static_cast<std::int64_t>(i) + 1;
    out += text.lines[i];
    out += "\r\n";
    if (line_number >= start) out += StepBlock(settings);
  }
  return out;
}

inline bool IsModeLine(const std::string& line) {
  if (line.size() != 4 || line[0] != 'M' || (line[1] != '3' && line[1] != '4')) return false;
  if (line[2] < '0' || line[2] > '9' || line[3] < '0' || line[3] > '9') return false;
  const int port = (line[2] - '0') * 10 + (line[3] - '0');
  return port <= 16;
}

inline bool IsDwellLine(const std::string& line) {
  if (line.rfind("G04P", 0) != 0) return false;
  const std::string dwell = line.substr(4);
  const std::optional<std::int32_t> value = ParseNumber(dwell);
  return value.has_value() && FormatNumber(*value) == dwell;
}

struct FoundBlocks {
  std::int64_t start = 0;  // 1-based
  std::int64_t count = 0;
  std::string mode_line, dwell_line;
};

// Whether the lines hold step blocks from line `start` on, checked from that
// line forward.
inline std::optional<FoundBlocks> BlocksFrom(const Lines& text, std::int64_t start) {
  if (start < 1) start = 1;
  const auto n = static_cast<std::int64_t>(text.lines.size());
  if (start > n) return std::nullopt;
  if ((n - start + 1) % 3 != 0) return std::nullopt;
  FoundBlocks found;
  found.start = start;
  found.mode_line = n - start >= 2 ? text.lines[static_cast<std::size_t>(start)] : "";
  found.dwell_line = n - start >= 2 ? text.lines[static_cast<std::size_t>(start + 1)] : "";
  if (!IsModeLine(found.mode_line) || !IsDwellLine(found.dwell_line)) return std::nullopt;
  for (std::int64_t line = start; line <= n; line += 3) {
    const auto mode = static_cast<std::size_t>(line);  // 0-based index of the line after it
    if (text.lines[mode] != found.mode_line || text.lines[mode + 1] != found.dwell_line) {
      return std::nullopt;
    }
    ++found.count;
  }
  return found;
}

// The earliest line from which the lines hold step blocks: every line tried.
inline std::optional<FoundBlocks> EarliestBlocks(const Lines& text) {
  for (std::int64_t start = 1; start <= static_cast<std::int64_t>(text.lines.size()); ++start) {
    if (std::optional<FoundBlocks> found = BlocksFrom(text, start)) return found;
  }
  return std::nullopt;
}

inline std::string RemoveBlocks(const Lines& text, const FoundBlocks& found) {
  std::string out;
  for (std::int64_t line = 1; line <= static_cast<std::int64_t>(text.lines.size()); ++line) {
    if (line >= found.start && (line - found.start) % 3 != 0) continue;
    out += text.lines[static_cast<std::size_t>(line - 1)];
    out += "\r\n";
  }
  return out;
}

}  // namespace kvt7::model
