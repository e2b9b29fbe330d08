// The settings of one conversion as the window's controls give them, and the
// plain step block they write.
#pragma once

#include <cstdint>
#include <string>

namespace kvt7 {

// The four settings of one conversion, taken from the window's controls as
// they stand, with no change and no check.
struct TStepSettings {
  std::int32_t PortIndex = 0;     // 0..15 for ports 1..16, -1 when none is selected
  std::int32_t ContactIndex = 0;  // 0 normally open, 1 normally closed, -1 none
  std::string StartLineText = "1";
  std::string DwellText = "500";
};

// "M3" (ContactIndex 0) or "M4" (any other), the port number PortIndex + 1
// with a "0" in front when PortIndex < 9, CR LF, "G04P", DwellText, CR LF.
std::string BuildStepBlock(const TStepSettings& settings);

}  // namespace kvt7
