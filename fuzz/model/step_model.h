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
#pragma once

#include <cstdint>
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

}  // namespace kvt7::model
