/*
 * Recognises the two line forms of a step block by exact match, checking the dwell as text without
 * converting it to an integer.
 */
#include "core/text/step_lines.h"

namespace kvt7 {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsStepModeLine(std::string_view line) {
  if (line.size() != 4 || line[0] != 'M' || (line[1] != '3' && line[1] != '4') ||
      !IsDigit(line[2]) || !IsDigit(line[3])) {
    return false;
  }
  // "M316" gives 16 and passes; "M317" does not.
  return (line[2] - '0') * 10 + (line[3] - '0') <= 16;
}

bool IsStepDwellLine(std::string_view line) {
  if (line.size() < 5 || line.size() > kStepLineMaxSize || !line.starts_with("G04P")) return false;
  // Only the normalised form: "0", or digits without a leading zero, with "-"
  // before a negative value, from -2147483648 to 2147483647.
  std::string_view digits = line.substr(4);
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 10) return false;
  for (const char c : digits) {
    if (!IsDigit(c)) return false;
  }
  // Accepts "0" but refuses "-0" and "05".
  if (digits.front() == '0') return digits.size() == 1 && !negative;
  // Ten digits against ten digits, so text order is numeric order and nothing can overflow.
  return digits.size() < 10 || digits <= (negative ? "2147483648" : "2147483647");
}

bool IsStepBlockLine(std::string_view line) {
  return IsStepModeLine(line) || IsStepDwellLine(line);
}

}  // namespace kvt7
