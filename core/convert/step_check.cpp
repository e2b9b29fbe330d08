/*
 * Names and words the warnings, and runs the check over a stream of bytes. Bytes pass from
 * StreamStepChecker::Feed through the break splitter into CheckSink, which gathers a line until
 * its break and then takes it through the reader, the program state, the decider and the checker.
 * Finish must follow the last Feed, or a last line without a break goes unchecked.
 */
#include "core/convert/step_check.h"

#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"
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
  // Reached only by a value that is none of the enumerators.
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
  // Built only to learn which placeholders the block lines use, so the break rule is left out. A
  // dwell text that is not a number is not counted as negative.
  const StepBlockTexts texts(settings, rules, std::nullopt);
  no_port_ = texts.UsesPort() && settings.PortIndex < 0;
  const std::optional<std::int32_t> dwell = TryParseNumberText(settings.DwellText);
  negative_dwell_ = texts.UsesDwell() && dwell && *dwell < 0;
}

namespace {

class CheckSink {
 public:
  CheckSink(const TStepSettings& settings, const TStepRules& rules, StreamStepChecker::Warn warn)
      : decider_(settings, rules), checker_(settings, rules), warn_(std::move(warn)) {}

  void Bytes(const char* data, std::size_t size) {
    open_ = true;
    reader_.Feed(data, size);
  }
  void Break() {
    open_ = false;
    // The order matters: the state after this line has to exist before the decider and the checker
    // use it, and number_ is raised first so that lines count from 1.
    const GcodeLine& line = reader_.End();
    const GcodeLineState state = program_.Next(line);
    ++number_;
    checker_.Line(number_, line, state, decider_.Next(number_, line, state), warn_);
  }
  void Finish() {
    if (open_) Break();
  }

 private:
  GcodeLineReader reader_;
  GcodeProgramReader program_;
  StepRuleDecider decider_;
  StepChecker checker_;
  StreamStepChecker::Warn warn_;
  std::int64_t number_ = 0;
  bool open_ = false;
};

}  // namespace

struct StreamStepChecker::Impl {
  Impl(const TStepSettings& settings, const TStepRules& rules, CodePage cp, Warn warn)
      : sink(settings, rules, std::move(warn)), splitter(cp, sink) {}
  // Must stay declared before the splitter, which is constructed with it: members are built in
  // declaration order.
  CheckSink sink;
  BreakSplitter<CheckSink> splitter;
};

StreamStepChecker::StreamStepChecker(const TStepSettings& settings, const TStepRules& rules,
                                     CodePage cp, Warn warn)
    : impl_(std::make_unique<Impl>(settings, rules, cp, std::move(warn))) {}

// Defined here because unique_ptr can delete Impl only where the type is complete.
StreamStepChecker::~StreamStepChecker() = default;

std::size_t StreamStepChecker::Feed(std::string_view chunk) {
  return FeedWithoutNul(chunk, bytes_in_,
                        [this](std::string_view fed) { impl_->splitter.Feed(fed); });
}

void StreamStepChecker::SetCodePage(CodePage cp) { impl_->splitter.set_code_page(cp); }

void StreamStepChecker::Finish() {
  // The splitter goes first, so that whatever it still passes on reaches the sink before the open
  // line is closed.
  impl_->splitter.Finish();
  impl_->sink.Finish();
}

}  // namespace kvt7
