// The single-step form of a part program: after every line from the start
// line on, a step block of two lines, the mode code with the input port and a
// dwell, so that the controller runs the program one line at a time.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/convert/step_rules.h"
#include "core/convert/step_settings.h"
#include "core/text/code_page.h"

namespace kvt7 {

// The one rule for what follows a line: CR LF, and the step block when the
// line's 1-based number is at least the start line. Used by the whole-text
// conversion and by the streaming converter alike.
class StepLineEnder {
 public:
  explicit StepLineEnder(const TStepSettings& settings);
  // The same, with the break and step block run through the break rule of
  // `cp`, as they are when the converted text replaces the working text: a
  // dwell text that holds a break, or ends with a lead byte that then takes
  // the CR after it, gives the bytes the working text ends up with.
  StepLineEnder(const TStepSettings& settings, CodePage cp);

  // The bytes that follow the line with the given 1-based number.
  std::string_view EndOf(std::int64_t line_number) const {
    return line_number >= start_ ? with_block_ : std::string_view(kBreak);
  }
  std::int64_t start() const { return start_; }
  std::size_t block_size() const { return with_block_.size() - 2; }

 private:
  static constexpr std::string_view kBreak = "\r\n";
  std::int64_t start_;
  std::string with_block_;  // CR LF followed by the step block
};

// Anything that offers a line count and lines by index, such as WorkingText.
template <class T>
concept LineSource = requires(const T& source, std::size_t i) {
  { source.LineCount() } -> std::convertible_to<std::size_t>;
  { source.Line(i) } -> std::convertible_to<std::string_view>;
};

// The conversion of a whole text in steps: every line followed by CR LF
// and, from the start line on, by the step block; with rules, by the block
// where the rules put it (step_rules.h). Reads the line count once and each
// line once, in order; the result is sized once (with rules, for the blocks
// that every K leaves at most) and built by appending. The source must not
// change until the conversion is taken.
template <LineSource Source>
class StepConversion {
 public:
  StepConversion(const Source& text, const TStepSettings& settings)
      : StepConversion(text, settings, TStepRules()) {}
  StepConversion(const Source& text, const TStepSettings& settings, const TStepRules& rules)
      : text_(text), ender_(settings), lines_(text.LineCount()) {
    if (rules.Any()) rules_ = std::make_unique<StepRuleEnder>(settings, rules, std::nullopt);
    if (lines_ == 0) return;
    if constexpr (requires { text.Text(); }) {
      // The lines' bytes (two bytes too many when the text ends with a
      // break), a break after each line, a block after each line from the
      // start line on.
      const std::size_t content = std::string_view(text.Text()).size() + 2 - 2 * lines_;
      const std::int64_t first = ender_.start() < 1 ? 1 : ender_.start();
      auto blocks = static_cast<std::int64_t>(lines_) - first + 1;
      std::size_t block_size = ender_.block_size();
      if (rules_) {
        blocks = (blocks + rules.Every - 1) / (rules.Every < 1 ? 1 : rules.Every);
        block_size = rules_->texts().EndOf(0).size() - 2;
      }
      result_.reserve(content + 2 * lines_ +
                      (blocks > 0 ? static_cast<std::size_t>(blocks) * block_size : 0));
    }
  }

  // Converts lines until about `budget` more bytes are written (a long
  // line in parts); true once every line is converted.
  bool Step(std::size_t budget) {
    std::size_t written = 0;
    while (next_ < lines_ && written < budget) {
      const std::string_view line = text_.Line(next_);
      const std::size_t n = std::min(line.size() - in_line_, budget - written);
      result_.append(line.substr(in_line_, n));
      written += n;
      in_line_ += n;
      if (in_line_ < line.size()) break;
      const std::string_view end =
          rules_ ? rules_->EndOf(line) : ender_.EndOf(static_cast<std::int64_t>(next_) + 1);
      result_.append(end);
      written += end.size();
      in_line_ = 0;
      ++next_;
    }
    return next_ == lines_;
  }
  double Fraction() const {
    return lines_ == 0 ? 1.0 : static_cast<double>(next_) / static_cast<double>(lines_);
  }
  // The converted text, once Step() returned true.
  std::string Take() { return std::move(result_); }

 private:
  const Source& text_;
  const StepLineEnder ender_;
  std::unique_ptr<StepRuleEnder> rules_;  // with rules only
  const std::size_t lines_;
  std::size_t next_ = 0;
  std::size_t in_line_ = 0;  // bytes of line next_ already converted
  std::string result_;
};

// The whole conversion at once.
template <LineSource Source>
std::string ConvertToSingleStep(const Source& text, const TStepSettings& settings,
                                const TStepRules& rules = {}) {
  StepConversion<Source> conversion(text, settings, rules);
  while (!conversion.Step(std::string::npos)) {
  }
  return conversion.Take();
}

}  // namespace kvt7
