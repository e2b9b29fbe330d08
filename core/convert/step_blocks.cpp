/*
 * Reads a block's two lines back into the settings that write them, and a start-line text into a
 * number of at least 1.
 */
#include "core/convert/step_blocks.h"

#include "core/text/number_text.h"

namespace kvt7 {

// Undoes the +1 of BuildStepBlock: "M316" gives 15, "M300" gives -1. The line must have four
// characters, the last two digits.
std::int32_t StepBlock::PortIndex() const {
  return (mode_line[2] - '0') * 10 + (mode_line[3] - '0') - 1;
}

std::int32_t StepBlock::ContactIndex() const { return mode_line[1] == '3' ? 0 : 1; }

TStepSettings StepBlock::Settings(std::int64_t start_line) const {
  TStepSettings settings;
  settings.PortIndex = PortIndex();
  settings.ContactIndex = ContactIndex();
  settings.StartLineText = std::to_string(start_line);
  settings.DwellText = std::string(DwellText());
  return settings;
}

std::string StepBlock::Text() const { return mode_line + "\r\n" + dwell_line + "\r\n"; }

std::int64_t StepStartLine(std::string_view start_line_text) {
  const std::int32_t start = ParseNumberText(start_line_text, 1);
  return start < 1 ? 1 : start;
}

}  // namespace kvt7
