// The one rule for what a line of a step block is: the two lines that the
// conversion writes, exactly. The removal finds blocks by it and the colours
// paint block lines by it, so that a line painted as a block's is one that a
// removal takes away.
//   a mode line: "M3" or "M4", then the port in two digits, 00 to 16 (the
//     sixteen input ports, and 00 for no port selected); nothing else;
//   a dwell line: "G04P", then the dwell in the plain decimal form that the
//     dwell field holds once it is normalised (no sign but "-" before a
//     negative value, no leading zeros, -2147483648 to 2147483647); nothing
//     else.
#pragma once

#include <cstddef>
#include <string_view>

namespace kvt7 {

// Whether `line` (without its break) is the first or the second line of a
// step block; the longest of either is 15 bytes.
bool IsStepModeLine(std::string_view line);
bool IsStepDwellLine(std::string_view line);
bool IsStepBlockLine(std::string_view line);
inline constexpr std::size_t kStepLineMaxSize = 15;

}  // namespace kvt7
