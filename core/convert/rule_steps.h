// Step blocks put in by rule (step_rules.h), removed or replaced by the same
// rules: the lines of the text are read in order, each program line's place
// decided as the conversion decided it, and where a block belongs the lines
// that follow must be that block, exactly. So removing with the settings and
// rules that a text was processed with gives back exactly the text before
// processing (every line followed by CR LF, as the working text holds it),
// and replacing gives the same places with the new block: the text processed
// with the new settings and the same rules.
//
// Decisions:
// - The blocks are those that `settings` write, or, with `read_block`, the
//   first block as it stands is read against the templates (ReadBlockLines)
//   and every later one must be the same: so a text processed with another
//   port, contact or dwell is removed without naming them, as without rules.
//   Only a block whose lines read back (ReadBlockLines: a port 00 to 16, a
//   dwell in its plain form, block lines without a break) can be read so;
//   with the settings given, any block that the settings write is found.
// - A text in which a block is missing, or differs, where the rules put one
//   is a failure naming its first line that differs (numbered from 1 in the
//   text as it stands) and the line that should stand there; the output is
//   then no removal and must be abandoned. A text may hold no block at all
//   (the rules put none): it is given back as it stands.
// - A line where the rules put no block is a program line whatever it reads:
//   a program that holds lines like a block's keeps them. The first such
//   line that reads like a step block's line (GcodeLine::step_like) right
//   after a line without a block is named, since a text processed with rules
//   that put more blocks keeps its extra blocks so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/single_step.h"
#include "core/convert/step_rules.h"
#include "core/text/code_page.h"

namespace kvt7 {

// What a removal or replacement by rule found.
struct RuleStepsResult {
  std::int64_t blocks = 0;  // the blocks removed
  TStepSettings settings;   // the settings that write them (with read_block: as read)
  // The first line of the text that is not what the rules put there, and the
  // line that should stand there (a block's line); none when the text holds
  // its blocks where the rules put them. The line may be one past the last
  // when the text ends inside a block. `expected` is empty where the first
  // block was to be read and does not read as the templates. `block_line`
  // is the line of the block (from 0) that should stand there.
  std::optional<std::int64_t> mismatch_line;
  std::string expected;
  std::size_t block_line = 0;
  // The first program line (numbered in the text as it stands) that reads
  // like a step block's line and follows a line that gets no block (or is the
  // first line): kept as the program's, where a text processed with other
  // rules held a block.
  std::optional<std::int64_t> kept_step_like;

  bool ok() const { return !mismatch_line; }
};

namespace detail {

// The removal's reading of the lines, one after the other; the output takes
// the program lines' bytes (Bytes) and their ends (Append).
class RuleStepUndoCore {
 public:
  RuleStepUndoCore(const TStepSettings& settings, bool read_block, const TStepRules& rules,
                   const std::optional<TStepSettings>& new_settings, std::optional<CodePage> cp);

  void SetCodePage(CodePage cp);

  // Whether the current line is a program line (its bytes go to the output).
  bool InProgramLine() const { return block_line_ < 0; }
  // The bytes of the current program line; they must stay readable until
  // Break or Settle (StepRuleLines::Feed).
  void ProgramBytes(const char* data, std::size_t size) { lines_.Feed(data, size); }
  void Settle() { lines_.Settle(); }
  // The bytes of the current block line.
  void BlockBytes(const char* data, std::size_t size);
  // Ends the current line: the bytes that follow a program line in the
  // output (empty after a block line).
  std::string_view Break();
  bool failed() const { return result_.mismatch_line.has_value(); }
  RuleStepsResult Finish();

 private:
  void Fail(std::int64_t line, std::string expected, std::size_t block_line = 0);
  std::string_view ExpectedLine() const;

  TStepSettings settings_;
  bool read_block_;
  TStepRules rules_;
  std::optional<TStepSettings> new_settings_;
  std::optional<CodePage> cp_;
  StepRuleLines lines_;
  std::optional<StepBlockTexts> old_;  // once known
  std::optional<StepBlockTexts> new_;
  std::size_t block_size_;  // the lines of a block
  StepPlace place_ = kNoBlock;
  int block_line_ = -1;      // the current line's index in its block, -1: a program line
  std::size_t offset_ = 0;   // bytes of the current block line compared so far
  bool differs_ = false;     // the current block line differs already
  std::string first_block_;  // the first block's lines while it is read
  std::vector<std::size_t> first_breaks_;  // where each of its lines ends
  std::int64_t line_ = 0;                  // lines ended so far
  RuleStepsResult result_;
};

}  // namespace detail

// The text without its blocks (`new_settings` none) or with the new blocks
// at the same places, into `out`. Reads each line once, in order. `cp` is the
// code page the text's lines were split in (the blocks are compared as the
// working text holds them).
template <LineSource Source>
RuleStepsResult ReplaceRuleSteps(const Source& text, const TStepSettings& settings, bool read_block,
                                 const TStepRules& rules,
                                 const std::optional<TStepSettings>& new_settings, CodePage cp,
                                 std::string& out) {
  detail::RuleStepUndoCore core(settings, read_block, rules, new_settings, cp);
  const std::size_t n = text.LineCount();
  out.clear();
  if constexpr (requires { text.Text(); }) {
    out.reserve(std::string_view(text.Text()).size() + 2);
  }
  for (std::size_t i = 0; i < n && !core.failed(); ++i) {
    const std::string_view line = text.Line(i);
    if (core.InProgramLine()) {
      out.append(line);
      core.ProgramBytes(line.data(), line.size());
    } else {
      core.BlockBytes(line.data(), line.size());
    }
    out.append(core.Break());
  }
  return core.Finish();
}

// The same in a stream of any length, in constant memory, with the lines read
// by the break rule of a code page (as StreamStepReplacer).
class StreamRuleStepReplacer {
 public:
  using Output = std::function<void(std::string_view)>;
  static constexpr std::size_t kDefaultBufferSize = std::size_t{256} << 10;

  StreamRuleStepReplacer(const TStepSettings& settings, bool read_block, const TStepRules& rules,
                         const std::optional<TStepSettings>& new_settings, CodePage cp,
                         Output output, std::size_t buffer_size = kDefaultBufferSize);
  ~StreamRuleStepReplacer();
  StreamRuleStepReplacer(const StreamRuleStepReplacer&) = delete;
  StreamRuleStepReplacer& operator=(const StreamRuleStepReplacer&) = delete;

  // As StreamStepReplacer::Feed and SetCodePage.
  std::size_t Feed(std::string_view chunk);
  void SetCodePage(CodePage cp);
  // True once a line differs from what the rules put there: the output must
  // be abandoned, whatever follows.
  bool Failed() const;
  // Ends the input and flushes the output.
  RuleStepsResult Finish();

  std::uint64_t bytes_in() const { return bytes_in_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t bytes_in_ = 0;
};

}  // namespace kvt7
