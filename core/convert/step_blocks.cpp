#include "core/convert/step_blocks.h"

#include "core/text/number_text.h"

namespace kvt7 {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsStepModeLine(std::string_view line) {
  if (line.size() != 4 || line[0] != 'M' || (line[1] != '3' && line[1] != '4') ||
      !IsDigit(line[2]) || !IsDigit(line[3])) {
    return false;
  }
  return (line[2] - '0') * 10 + (line[3] - '0') <= 16;
}

bool IsStepDwellLine(std::string_view line) {
  if (line.size() < 5 || line.size() > kStepLineMaxSize || !line.starts_with("G04P")) return false;
  // Only the normalised form, the one FormatNumberText writes: "0", or
  // digits without a leading zero, with "-" before a negative value, from
  // -2147483648 to 2147483647.
  std::string_view digits = line.substr(4);
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 10) return false;
  for (const char c : digits) {
    if (!IsDigit(c)) return false;
  }
  if (digits.front() == '0') return digits.size() == 1 && !negative;
  return digits.size() < 10 || digits <= (negative ? "2147483648" : "2147483647");
}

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
