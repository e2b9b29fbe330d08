// The core's answer for the rules end-to-end test: given the text the window
// was given (as it loaded it), the file it exported after a Process under
// rules, and those rules, checks that the core's conversion with the
// window's settings and the same rules gives the exported bytes exactly, and
// that the removal by the same rules (ReplaceRuleSteps) gives the text back.
// Prints what differs and exits 1 otherwise.
//
// Usage: rules_reference TEXT EXPORTED [--skip-blank] [--skip-comment]
//                        [--only-motion] [--every K]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/convert/rule_steps.h"
#include "core/convert/single_step.h"
#include "core/convert/step_rules.h"
#include "core/document/working_text.h"

namespace {

std::string Read(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TEXT EXPORTED [rules]\n", argv[0]);
    return 2;
  }
  kvt7::TStepRules rules;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--skip-blank") {
      rules.SkipBlank = true;
    } else if (arg == "--skip-comment") {
      rules.SkipComment = true;
    } else if (arg == "--only-motion") {
      rules.OnlyMotion = true;
    } else if (arg == "--every" && i + 1 < argc) {
      rules.Every = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown rule %s\n", arg.c_str());
      return 2;
    }
  }
  // The window's settings as it starts: port 01, normally open, line 1, 500 ms.
  kvt7::TStepSettings settings;
  settings.PortIndex = 0;
  settings.ContactIndex = 0;
  settings.StartLineText = "1";
  settings.DwellText = "500";
  kvt7::WorkingText text;
  text.ReplaceText(Read(argv[1]));
  const std::string exported = Read(argv[2]);
  const std::string expected = kvt7::ConvertToSingleStep(text, settings, rules);
  int rc = 0;
  if (expected != exported) {
    std::fprintf(stderr, "the core's conversion:\n%s\nthe window's export:\n%s\n", expected.c_str(),
                 exported.c_str());
    rc = 1;
  }
  kvt7::WorkingText processed;
  processed.ReplaceText(exported);
  std::string removed;
  const kvt7::RuleStepsResult result = kvt7::ReplaceRuleSteps(
      processed, settings, false, rules, std::nullopt, kvt7::CodePage::kGbk936, removed);
  std::string lines;
  for (std::size_t i = 0; i < text.LineCount(); ++i) lines += std::string(text.Line(i)) + "\r\n";
  if (!result.ok() || removed != lines) {
    std::fprintf(stderr, "the removal by the same rules does not give the text back\n");
    rc = 1;
  }
  return rc;
}
