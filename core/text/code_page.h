// Code pages of the working text. The bytes are never converted; the code page
// only decides which bytes start a double-byte character, because such a byte
// takes the byte after it along, even a CR or an LF.
#pragma once

#include <cstdint>

namespace kvt7 {

enum class CodePage : std::uint8_t {
  kGbk936,      // Simplified Chinese: 0x81..0xFE are lead bytes
  kSingleByte,  // no lead bytes
  kUtf8,        // UTF-8: no lead bytes either, every CR and LF is a break
};

constexpr bool IsLeadByte(CodePage cp, unsigned char byte) {
  return cp == CodePage::kGbk936 && byte >= 0x81 && byte <= 0xFE;
}

}  // namespace kvt7
