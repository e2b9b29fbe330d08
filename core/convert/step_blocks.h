// Step blocks in a text that was processed: found, described and removed.
// Which lines are a block's lines is the rule of core/text/step_lines.h.
//
// A text holds step blocks from line S on when every line from S to its last
// line is followed by the same step block, the two lines that the conversion
// writes:
//   a mode line: "M3" or "M4", then the port in two digits, 00 to 16 (the
//     sixteen input ports, and 00 for no port selected); nothing else;
//   a dwell line: "G04P", then the dwell in the plain decimal form that the
//     dwell field holds once it is normalised (FormatNumberText: no sign but
//     "-" before a negative value, no leading zeros, -2147483648 to
//     2147483647); nothing else.
// Lines are numbered from 1 in the text as it stands, the block lines
// included; line S is the same line in the text without its blocks, so S is
// the start line that made the blocks. With the blocks starting at S, the
// text's lines are lines 1 to S - 1, then for each block a line and its two
// block lines, up to the text's last line. When S holds, so do S + 3,
// S + 6 and so on up to the last line followed by a block, and no other: the
// earliest S is the start of the longest run of equal blocks at the end of
// the text.
//
// Decisions:
// - At least one block: a text that does not end with a line followed by a
//   step block holds none, from any line; so does a start line beyond the
//   last line followed by a block. A start line below 1 counts as 1, and a
//   start-line text that is not a valid number counts as 1, as in the
//   conversion.
// - The text's own lines are never interpreted: a program whose last lines
//   happen to read like a line followed by a step block holds a block there.
//   Its start line is what tells the two apart; the earliest S can begin in
//   such lines of the program.
// - Blank lines are lines like any other, before and between blocks; a blank
//   last line (a text ending with two breaks) is a line without a block. A
//   missing break after the last block line does not matter: the text still
//   holds the block, and the removal ends every line with CR LF.
// - Lines are the text's lines in its code page: in GBK a lead byte takes
//   the CR or LF after it along, so the same bytes can hold blocks from
//   another line, or none, in UTF-8. Block lines are ASCII and read the same
//   in every code page; the other lines are never decoded.
// - Removing from S gives lines 1 to S - 1 and the line before each block,
//   each followed by CR LF: for every text t and settings s whose port is one
//   the window offers (or none) and whose dwell text is in its normalised
//   form, removing from s's start line what the conversion inserted into t
//   gives t's lines, each followed by CR LF, as the working text holds them
//   (in GBK a lead byte that ended t has taken the CR after it along).
//   Only a missing final break of t differs. A dwell text in another form
//   (the window never writes one) makes no block that is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/convert/single_step.h"
#include "core/text/step_lines.h"

namespace kvt7 {

// One step block as read from its two lines.
struct StepBlock {
  std::string mode_line;   // "M301"
  std::string dwell_line;  // "G04P500"

  bool operator==(const StepBlock&) const = default;

  // The settings that write this block: PortIndex -1 for port 00,
  // ContactIndex 0 for M3 and 1 for M4, the dwell text; the start line as
  // given.
  std::int32_t PortIndex() const;
  std::int32_t ContactIndex() const;
  std::string_view DwellText() const { return std::string_view(dwell_line).substr(4); }
  TStepSettings Settings(std::int64_t start_line) const;
  // The two lines, each followed by CR LF, as BuildStepBlock writes them.
  std::string Text() const;
};

// The step blocks of a text, from a start line on.
struct StepBlocks {
  std::int64_t start_line = 0;   // 1-based: the first line followed by a block
  std::int64_t block_count = 0;  // the lines from start_line on, each with its block
  StepBlock block;

  bool operator==(const StepBlocks&) const = default;

  // Whether the line at the 0-based `index` of the text is a line of a block.
  bool IsBlockLine(std::size_t index) const {
    const auto i = static_cast<std::int64_t>(index);
    return i >= start_line && (i - start_line + 1) % 3 != 0;
  }
  // The line count of the text without its blocks.
  std::int64_t LinesAfterRemoval(std::int64_t line_count) const {
    return line_count - 2 * block_count;
  }
};

// The start line of a settings' StartLineText, as the conversion reads it,
// and at least 1.
std::int64_t StepStartLine(std::string_view start_line_text);

// A walk back from the last line over equal blocks, in steps, so that a
// long text can be walked a slice at a time (the text must not change
// between the steps). Start reads the last two lines; each Step walks back
// over at most `blocks` blocks and stops at `stop` (the 0-based index of a
// line followed by a block), or at the earliest when `stop` is 0; Result
// gives the blocks once a Step said that the walk is done.
class StepBlockWalk {
 public:
  template <LineSource Source>
  void Start(const Source& text) {
    lines_ = text.LineCount();
    at_ = lines_;  // none
    if (lines_ < 3) return;
    // Copied at once: a source may give its lines as temporary strings.
    block_.mode_line = std::string(std::string_view(text.Line(lines_ - 2)));
    block_.dwell_line = std::string(std::string_view(text.Line(lines_ - 1)));
    if (IsStepModeLine(block_.mode_line) && IsStepDwellLine(block_.dwell_line)) at_ = lines_ - 3;
  }

  template <LineSource Source>
  bool Step(const Source& text, std::size_t blocks, std::size_t stop = 0) {
    if (at_ >= lines_) return true;
    for (; blocks > 0 && at_ > stop && at_ >= 3; --blocks) {
      if (std::string_view(text.Line(at_ - 2)) != block_.mode_line ||
          std::string_view(text.Line(at_ - 1)) != block_.dwell_line) {
        return true;  // the blocks end here
      }
      at_ -= 3;
    }
    return blocks > 0 || at_ <= stop || at_ < 3;
  }

  std::optional<StepBlocks> Result() const {
    if (at_ >= lines_) return std::nullopt;
    return StepBlocks{static_cast<std::int64_t>(at_) + 1,
                      static_cast<std::int64_t>((lines_ - at_) / 3), block_};
  }

 private:
  std::size_t lines_ = 0;
  std::size_t at_ = 0;  // a line followed by a block; lines_ when none
  StepBlock block_;
};

namespace detail {

template <LineSource Source>
std::optional<StepBlocks> WalkStepBlocks(const Source& text, std::size_t stop) {
  StepBlockWalk walk;
  walk.Start(text);
  walk.Step(text, static_cast<std::size_t>(-1), stop);
  return walk.Result();
}

}  // namespace detail

// The step blocks from the earliest line S on for which the text holds them,
// or nothing. Reads the lines from the last one back, as far as the blocks go.
template <LineSource Source>
std::optional<StepBlocks> FindStepBlocks(const Source& text) {
  return detail::WalkStepBlocks(text, 0);
}

// The step blocks from exactly `start_line` on (below 1: from line 1), or
// nothing when the text does not hold step blocks from that line on. Reads
// the lines from the last one back to the start line.
template <LineSource Source>
std::optional<StepBlocks> FindStepBlocks(const Source& text, std::int64_t start_line) {
  const std::int64_t start = start_line < 1 ? 1 : start_line;
  const auto n = static_cast<std::int64_t>(text.LineCount());
  if (start > n - 2 || (n - start + 1) % 3 != 0) return std::nullopt;
  std::optional<StepBlocks> found =
      detail::WalkStepBlocks(text, static_cast<std::size_t>(start - 1));
  if (!found || found->start_line != start) return std::nullopt;
  return found;
}

// The text without the blocks: lines 1 to start_line - 1 and the line before
// each block, each followed by CR LF. `blocks` must come from FindStepBlocks
// on the same text. Reads each line once, in order.
template <LineSource Source>
std::string RemoveStepBlocks(const Source& text, const StepBlocks& blocks) {
  const std::size_t n = text.LineCount();
  std::string result;
  if constexpr (requires { text.Text(); }) {
    result.reserve(std::string_view(text.Text()).size() + 2);
  }
  const auto first = static_cast<std::size_t>(blocks.start_line - 1);
  for (std::size_t i = 0; i < n && i < first; ++i) {
    result.append(std::string_view(text.Line(i)));
    result.append("\r\n");
  }
  for (std::size_t i = first; i < n; i += 3) {
    result.append(std::string_view(text.Line(i)));
    result.append("\r\n");
  }
  return result;
}

}  // namespace kvt7
