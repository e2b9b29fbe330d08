// How the conversion's fuzz targets read one input: the program text, then
// the settings from its last bytes (port, contact, and the lengths of the
// start-line and dwell texts that stand before them), so that the fuzzer
// varies text and settings together.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/convert/single_step.h"
#include "fuzz/model/step_model.h"

namespace kvt7::fuzz {

struct Case {
  std::string_view text;
  kvt7::model::StepSettings settings;
};

inline Case ReadCase(std::string_view input) {
  Case c{input, {}};
  if (input.size() < 3) return c;
  const auto at_end = [&](std::size_t back) {
    return static_cast<unsigned char>(input[input.size() - 1 - back]);
  };
  c.settings.port_index = static_cast<signed char>(at_end(0));
  c.settings.contact_index = static_cast<signed char>(at_end(1));
  const unsigned lengths = at_end(2);
  std::string_view rest = input.substr(0, input.size() - 3);
  const std::size_t dwell_size = std::min<std::size_t>(lengths >> 4, rest.size());
  c.settings.dwell_text = std::string(rest.substr(rest.size() - dwell_size));
  rest.remove_suffix(dwell_size);
  const std::size_t start_size = std::min<std::size_t>(lengths & 15, rest.size());
  c.settings.start_line_text = std::string(rest.substr(rest.size() - start_size));
  rest.remove_suffix(start_size);
  c.text = rest;
  return c;
}

inline kvt7::TStepSettings ProgramSettings(const kvt7::model::StepSettings& s) {
  kvt7::TStepSettings settings;
  settings.PortIndex = s.port_index;
  settings.ContactIndex = s.contact_index;
  settings.StartLineText = s.start_line_text;
  settings.DwellText = s.dwell_text;
  return settings;
}

}  // namespace kvt7::fuzz
