/*
 * Builds the text of a step block from the settings; the line ender prepares it once, behind a
 * line break.
 */
#include "core/single_step.h"

#include "core/number_text.h"

namespace kvt7 {

std::string BuildStepBlock(const TStepSettings& settings) {
  std::string block = settings.ContactIndex == 0 ? "M3" : "M4";
  // PortIndex counts from 0 but is written from 1, padded to two digits: 8 gives 09, 9 gives 10.
  if (settings.PortIndex < 9) block += '0';
  block += FormatNumberText(static_cast<std::int32_t>(
      static_cast<std::uint32_t>(settings.PortIndex) + 1U));
  block += "\r\nG04P";
  block += settings.DwellText;
  block += "\r\n";
  return block;
}

StepLineEnder::StepLineEnder(const TStepSettings& settings)
    : start_(ParseNumberText(settings.StartLineText, 1)),
      with_block_(std::string(kBreak) + BuildStepBlock(settings)) {}

}  // namespace kvt7
