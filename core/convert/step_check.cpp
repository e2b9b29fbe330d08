#include "core/convert/step_check.h"

#include "core/text/number_text.h"

namespace kvt7 {

std::string_view StepWarningName(StepWarningKind kind) {
  switch (kind) {
    case StepWarningKind::kComp:
      return "comp";
    case StepWarningKind::kCycle:
      return "cycle";
    case StepWarningKind::kEnd:
      return "end";
    case StepWarningKind::kCall:
      return "call";
    case StepWarningKind::kOwn:
      return "own";
    case StepWarningKind::kPort:
      return "port";
    case StepWarningKind::kDwell:
      return "dwell";
  }
  return "";
}

std::string_view StepWarningText(StepWarningKind kind) {
  switch (kind) {
    case StepWarningKind::kComp:
      return "a step block falls while cutter radius compensation is on";
    case StepWarningKind::kCycle:
      return "a step block falls while a canned cycle is active";
    case StepWarningKind::kEnd:
      return "a step block falls on or after the program end";
    case StepWarningKind::kCall:
      return "a step block follows a subprogram call or return: one stop for the whole "
             "subprogram";
    case StepWarningKind::kOwn:
      return "the line reads like a step block's line: a second Process doubles the blocks, "
             "and removal cannot tell them apart";
    case StepWarningKind::kPort:
      return "no input port is selected: the blocks read M300 or M400";
    case StepWarningKind::kDwell:
      return "the dwell is negative";
  }
  return "";
}

StepChecker::StepChecker(const TStepSettings& settings, const TStepRules& rules) {
  const StepBlockTexts texts(settings, rules, std::nullopt);
  no_port_ = texts.UsesPort() && settings.PortIndex < 0;
  const std::optional<std::int32_t> dwell = TryParseNumberText(settings.DwellText);
  negative_dwell_ = texts.UsesDwell() && dwell && *dwell < 0;
}

}  // namespace kvt7
