#include "core/convert/single_step.h"

#include "core/text/line_breaks.h"
#include "core/text/number_text.h"

namespace kvt7 {

std::string BuildStepBlock(const TStepSettings& settings) {
  std::string block = settings.ContactIndex == 0 ? "M3" : "M4";
  if (settings.PortIndex < 9) block += '0';
  block += FormatNumberText(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.PortIndex) + 1U));
  block += "\r\nG04P";
  block += settings.DwellText;
  block += "\r\n";
  return block;
}

StepLineEnder::StepLineEnder(const TStepSettings& settings)
    : start_(ParseNumberText(settings.StartLineText, 1)),
      with_block_(std::string(kBreak) + BuildStepBlock(settings)) {}

StepLineEnder::StepLineEnder(const TStepSettings& settings, CodePage cp) : StepLineEnder(settings) {
  // The line end follows a whole line and ends with a break, so the rule
  // reads it the same alone as in the text.
  with_block_ = NormalizeBreaks(with_block_, cp);
}

}  // namespace kvt7
