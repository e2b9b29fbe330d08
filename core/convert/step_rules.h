// Stepping by rule: which lines get a step block, and what the block says.
// With every rule off (TStepRules{}) a block follows every line from the
// start line on and reads as BuildStepBlock writes it, exactly as without
// rules.
//
// The rules, taken in this order for each line (numbered from 1 in the text
// before processing):
//   1. the start line: no block after a line numbered below it;
//   2. the end line: no block after a line numbered above it;
//   3. skip: no block after a line of a skipped kind (blank, comment, tape,
//      name; end: the program end and every line after it);
//   4. block delete skip: no block after a block-delete line;
//   5. only: when any only-kind is set, a block only after a line of at least
//      one of them: motion (an axis word and no G4, G10 or G92), rapid (a
//      motion line whose motion mode after it is G0), tool change (a T word
//      or M6), N multiple (an N word whose value is a whole multiple of K);
//   6. every K: of the lines that pass the rules above, the 1st, (K+1)th,
//      (2K+1)th ... get a block.
// An unreadable line (core/text/gcode_line.h) is of no skipped kind, never
// the program end, and a line of every only-kind: when in doubt, a block
// follows.
//
// The block is its lines (the templates), each followed by CR LF, with the
// placeholders {mode} (M3 or M4), {port} (the port in two digits), {dwell}
// (the dwell text as written) and {seconds} (the dwell in seconds, see
// FormatDwellSeconds) filled in. After a block-delete line, with block delete
// prefix, each block line starts with the line's own mark ("/", or "/" and its
// digit), so that the block is skipped whenever the line is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/step_settings.h"
#include "core/text/code_page.h"
#include "core/text/gcode_line.h"

namespace kvt7 {

enum class BlockDeleteMode : std::uint8_t {
  kSame,    // the block as after any other line
  kPrefix,  // each block line prefixed with the line's mark
  kSkip,    // no block
};

// The rules of a conversion beside TStepSettings. The default is every rule
// off.
struct TStepRules {
  // No block after lines of these kinds; SkipEnd: the program end and every
  // line after it.
  bool SkipBlank = false;
  bool SkipComment = false;
  bool SkipTape = false;
  bool SkipName = false;
  bool SkipEnd = false;
  // A block only after lines of at least one of these kinds (none set: no
  // such rule). OnlyNMultiple K > 0: an N word whose value is a whole
  // multiple of K; 0 or less: not set.
  bool OnlyMotion = false;
  bool OnlyRapid = false;
  bool OnlyToolChange = false;
  std::int64_t OnlyNMultiple = 0;
  // No block after lines numbered above this one; read by the number text
  // rule as the start line is. Empty, or a text that is no number: no end
  // line.
  std::string EndLineText;
  // Of the lines that pass, the 1st, (K+1)th, ... get a block (below 1: 1).
  std::int32_t Every = 1;
  BlockDeleteMode BlockDelete = BlockDeleteMode::kSame;
  // The block's lines; empty: the two of the plain block, "{mode}{port}" and
  // "G04P{dwell}".
  std::vector<std::string> BlockLines;

  // Whether any rule differs from the default (a block after every line from
  // the start line, written as the plain block).
  bool Any() const;
  // Whether only the block's lines differ: the places are those of the plain
  // conversion.
  bool PlacesAreDefault() const;
  void SkipIdle() { SkipBlank = SkipComment = SkipTape = SkipName = SkipEnd = true; }

  bool operator==(const TStepRules&) const = default;
};

// The two plain block lines.
inline constexpr std::string_view kDefaultModeLine = "{mode}{port}";
inline constexpr std::string_view kDefaultDwellLine = "G04P{dwell}";

// The dwell text in seconds: a text the number text rule reads (so the value
// as the conversion's dwell field gives it) in milliseconds, written as
// seconds with no trailing zeros: 500 gives "0.5", 1000 "1", 1 "0.001", -5
// "-0.005", 0 "0". A text that is no number is given back as it stands, as
// {dwell} writes it: the conversion never makes up a value the user did not
// write.
std::string FormatDwellSeconds(std::string_view dwell_text);

// One template line with its placeholders filled in from `settings`.
std::string FillBlockLine(std::string_view line, const TStepSettings& settings);

// The settings whose block is `lines` (without their breaks) in the form
// `place`, read against the templates of `rules`: {mode} M3 or M4, {port} two
// digits 00 to 16, {dwell} a dwell in the normalised number form, {seconds}
// such a dwell in seconds, each placeholder the same value wherever it
// stands. What the templates do not say is taken from `given`. Nothing when
// the lines are no such block; then `*bad_line` (if given) is the index of
// the first line that is not.
std::optional<TStepSettings> ReadBlockLines(const std::vector<std::string_view>& lines,
                                            const TStepRules& rules, std::int8_t place,
                                            const TStepSettings& given,
                                            std::size_t* bad_line = nullptr);

// Where a block goes after a line: none, or a block in one of its forms
// (0: plain; 1: prefixed "/"; 2..10: prefixed "/1".."/9").
using StepPlace = std::int8_t;
inline constexpr StepPlace kNoBlock = -1;
inline constexpr std::size_t kStepPlaceForms = 11;

// The bytes that follow a line: CR LF, and the block in the form the place
// asks for; with a code page run through its break rule, as the working text
// holds them (as StepLineEnder does). With default rules, EndOf(0) is
// StepLineEnder's line end with a block.
class StepBlockTexts {
 public:
  StepBlockTexts(const TStepSettings& settings, const TStepRules& rules,
                 std::optional<CodePage> cp);

  std::string_view EndOf(StepPlace place) const {
    return place < 0 ? std::string_view(kBreak)
                     : std::string_view(with_block_[static_cast<std::size_t>(place)]);
  }
  // The block's lines in a form, without their breaks, as the working text
  // splits them (a template line that holds a break gives two lines).
  const std::vector<std::string>& LinesOf(StepPlace place) const {
    return lines_[static_cast<std::size_t>(place)];
  }
  // Which placeholders the templates use.
  bool UsesPort() const { return uses_port_; }
  bool UsesDwell() const { return uses_dwell_; }

 private:
  static constexpr std::string_view kBreak = "\r\n";
  std::array<std::string, kStepPlaceForms> with_block_;
  std::array<std::vector<std::string>, kStepPlaceForms> lines_;
  bool uses_port_ = false;
  bool uses_dwell_ = false;
};

// The facts of a line that the rules read (the decisions of StepRuleDecider
// are the same from a reader with these needs as from one with all).
GcodeNeeds StepRuleNeeds(const TStepRules& rules);

// The rules applied to the lines in order: fed each line's facts, says
// where a block goes.
class StepRuleDecider {
 public:
  StepRuleDecider(const TStepSettings& settings, const TStepRules& rules);

  // The place after the next line, numbered `number` (from 1, in order).
  StepPlace Next(std::int64_t number, const GcodeLine& line, const GcodeLineState& state);

  // The same rules at the same point of their count.
  bool operator==(const StepRuleDecider&) const = default;

 private:
  std::int64_t start_;
  std::optional<std::int64_t> end_;
  std::uint8_t skip_kinds_ = 0;  // bits by GcodeLineKind
  bool skip_end_;
  bool skip_block_delete_;
  bool prefix_;
  bool only_;
  bool only_motion_, only_rapid_, only_tool_;
  std::int64_t only_n_;
  std::int64_t every_;
  std::int64_t countdown_ = 0;  // lines still to pass before the next block
};

inline StepPlace StepRuleDecider::Next(std::int64_t number, const GcodeLine& line,
                                       const GcodeLineState& state) {
  if (number < start_) return kNoBlock;
  if (end_ && number > *end_) return kNoBlock;
  if ((skip_kinds_ & (1U << static_cast<unsigned>(line.kind))) != 0) return kNoBlock;
  if (skip_end_ && state.after_end) return kNoBlock;
  if (skip_block_delete_ && line.block_delete) return kNoBlock;
  if (only_ && !line.IsUnreadable()) {
    const bool motion = line.axis && !line.non_motion_g;
    const bool pass = (only_motion_ && motion) || (only_rapid_ && motion && state.motion == 0) ||
                      (only_tool_ && line.tool_change) ||
                      (only_n_ > 0 && line.n_word && line.n_value % only_n_ == 0);
    if (!pass) return kNoBlock;
  }
  // Counted down rather than divided: of every K lines passed, the first.
  const bool first = countdown_ == 0;
  countdown_ = (first ? every_ : countdown_) - 1;
  if (!first) return kNoBlock;
  if (!prefix_ || !line.block_delete) return 0;
  return static_cast<StepPlace>(line.block_delete_digit == 0 ? 1
                                                             : line.block_delete_digit - '0' + 1);
}

// The whole decision over a stream of lines: the line reader, the modal
// state and the rules. A line is given whole (Place) or in pieces (Feed, then
// End); the facts of the last line ended stay readable.
//
// A line's first piece is only kept (by its address) and read at End, whole,
// when no other piece follows, so the bytes given to Feed must stay readable
// until End or Settle: a caller whose buffer changes calls Settle first.
class StepRuleLines {
 public:
  // `step_like`: line() also tells whether a line reads like a step block's
  // line (the removal's note of such a line kept); the rules need it not.
  StepRuleLines(const TStepSettings& settings, const TStepRules& rules, bool step_like = false)
      : reader_(false, WithStepLike(StepRuleNeeds(rules), step_like)), decider_(settings, rules) {}

  void Feed(const char* data, std::size_t size) {
    if (!fed_) {
      fed_ = true;
      piece_ = std::string_view(data, size);
      return;
    }
    Settle();
    reader_.Feed(data, size);
  }
  // Reads the piece kept, if any: the bytes given so far may change.
  void Settle() {
    if (piece_.data() == nullptr) return;
    reader_.Feed(piece_.data(), piece_.size());
    piece_ = {};
  }
  StepPlace End() {
    const std::string_view piece = piece_;
    piece_ = {};
    return Finish(piece.data() != nullptr ? reader_.Read(piece) : reader_.End());
  }
  StepPlace Place(std::string_view line) {
    Settle();
    if (!fed_) return Finish(reader_.Read(line));
    reader_.Feed(line.data(), line.size());
    return End();
  }

  std::int64_t number() const { return number_; }  // of the last line ended
  const GcodeLineState& state() const { return program_.state(); }
  const GcodeLine& line() const { return *line_; }  // the facts of the last line ended

 private:
  static GcodeNeeds WithStepLike(GcodeNeeds needs, bool step_like) {
    needs.step_like = needs.step_like || step_like;
    return needs;
  }
  StepPlace Finish(const GcodeLine& line) {
    fed_ = false;
    line_ = &line;
    program_.Advance(line);
    return decider_.Next(++number_, line, program_.state());
  }

  GcodeLineReader reader_;
  GcodeProgramReader program_;
  StepRuleDecider decider_;
  const GcodeLine* line_ = nullptr;
  std::int64_t number_ = 0;
  bool fed_ = false;        // a piece of the current line was given
  std::string_view piece_;  // its first piece, not yet read (no data: none)
};

// The line ends of a conversion by rule: the place of each line and its
// bytes. With TStepRules{} it gives what StepLineEnder gives.
class StepRuleEnder {
 public:
  StepRuleEnder(const TStepSettings& settings, const TStepRules& rules, std::optional<CodePage> cp)
      : settings_(settings), rules_(rules), lines_(settings, rules), texts_(settings, rules, cp) {}

  // The blocks of the lines still to come run through another code page's
  // break rule (see StreamConverter::SetCodePage).
  void SetCodePage(CodePage cp) { texts_ = StepBlockTexts(settings_, rules_, cp); }

  // As StepRuleLines::Feed and Settle.
  void Feed(const char* data, std::size_t size) { lines_.Feed(data, size); }
  void Settle() { lines_.Settle(); }
  std::string_view End() { return texts_.EndOf(lines_.End()); }
  std::string_view EndOf(std::string_view line) { return texts_.EndOf(lines_.Place(line)); }
  const StepBlockTexts& texts() const { return texts_; }

 private:
  TStepSettings settings_;
  TStepRules rules_;
  StepRuleLines lines_;
  StepBlockTexts texts_;
};

}  // namespace kvt7
