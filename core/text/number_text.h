// The number text rule of the two number fields and of the start line.
//
// A valid number text is: any number of spaces (code 32 only), at most one
// sign, then either a hexadecimal number (prefix "$", "x", "X", "0x" or "0X"
// and one or more hex digits, at most FFFFFFFF, its 32 bits read as two's
// complement) or a decimal number from -2147483648 to 2147483647, and nothing
// after the last digit. Leading zeros never mean octal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvt7 {

// The value of `text`, or nothing when the text is not a valid number.
std::optional<std::int32_t> TryParseNumberText(std::string_view text);

// The value of `text`, or `fallback` when the text is not a valid number.
std::int32_t ParseNumberText(std::string_view text, std::int32_t fallback);

// Plain decimal form: no leading zeros, "-" before a negative value only.
std::string FormatNumberText(std::int32_t value);

// FormatNumberText(ParseNumberText(text, fallback)).
std::string NormalizeNumberText(std::string_view text, std::int32_t fallback);

}  // namespace kvt7
