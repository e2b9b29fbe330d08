/*
 * Turns number text into a 32-bit value and back into plain decimal. Parsing skips spaces and one
 * sign, picks the base from the prefix, then accumulates digits in 64 bits so that the range is
 * checked before narrowing. Invalid text gives an empty optional, which the fallback variant
 * replaces; normalising is parsing then formatting, so " +007" becomes "7".
 */
#include "core/text/number_text.h"

#include <charconv>
#include <optional>

namespace kvt7 {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> TryParseNumberText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string_view rest = text.substr(i);

  bool hex = false;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    hex = true;
    rest.remove_prefix(1);
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hex = true;
    rest.remove_prefix(2);
  }
  // Catches a lone sign or a bare "0x", which the digit loops would otherwise turn into 0.
  if (rest.empty()) return std::nullopt;

  if (hex) {
    std::uint64_t value = 0;
    for (const char c : rest) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
      // Checked after each digit, so value cannot overflow 64 bits however long the text is.
      if (value > 0xFFFFFFFFULL) return std::nullopt;
    }
    auto bits = static_cast<std::uint32_t>(value);
    // "-$1" gives FFFFFFFF, which is -1; "-$FFFFFFFF" gives 1.
    if (negative) bits = ~bits + 1U;  // two's complement, wrapping
    return static_cast<std::int32_t>(bits);
  }

  std::uint64_t magnitude = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    // Lets 2147483648 through because it is valid after "-"; without the sign it is rejected
    // below.
    if (magnitude > 2147483648ULL) return std::nullopt;
  }
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  if (magnitude > 2147483647ULL) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

std::int32_t ParseNumberText(std::string_view text, std::int32_t fallback) {
  return TryParseNumberText(text).value_or(fallback);
}

std::string FormatNumberText(std::int32_t value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string NormalizeNumberText(std::string_view text, std::int32_t fallback) {
  return FormatNumberText(ParseNumberText(text, fallback));
}

}  // namespace kvt7
