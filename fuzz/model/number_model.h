// A deliberately plain model of the number text rule, written character by
// character from the rule's wording, for the differential fuzz targets. It
// shares no code with the program's own implementation.
//
//   any number of spaces (code 32 only), at most one sign, then either
//   a hexadecimal number: "$", "x", "X", "0x" or "0X" and one or more hex
//   digits, at most FFFFFFFF, whose 32 bits are read as two's complement and
//   negated (wrapping) after a "-"; or a decimal number from -2147483648 to
//   2147483647; and nothing after the last digit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvt7::model {

inline int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// The value of a valid number text, nothing for any other text.
inline std::optional<std::int32_t> ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    minus = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;  // no digit at all

  // The digits, without their leading zeros, must all be digits of the base.
  std::string digits;
  for (; i < text.size(); ++i) {
    if (DigitValue(text[i], base) < 0) return std::nullopt;
    if (digits.empty() && text[i] == '0') continue;
    digits += text[i];
  }
  if (base == 16) {
    if (digits.size() > 8) return std::nullopt;  // above FFFFFFFF
    std::int64_t value = 0;
    for (const char c : digits) value = value * 16 + DigitValue(c, 16);
    if (minus) value = (std::int64_t{1} << 32) - value;  // wraps to 0 for 0
    value %= std::int64_t{1} << 32;
    if (value >= std::int64_t{1} << 31) value -= std::int64_t{1} << 32;
    return static_cast<std::int32_t>(value);
  }
  if (digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + DigitValue(c, 10);
  if (minus) value = -value;
  if (value < -2147483648LL || value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Plain decimal: no leading zeros, a "-" before a negative value only.
inline std::string FormatNumber(std::int32_t value) {
  std::int64_t rest = value;
  const bool negative = rest < 0;
  if (negative) rest = -rest;
  std::string reversed;
  do {
    reversed += static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  if (negative) reversed += '-';
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace kvt7::model
