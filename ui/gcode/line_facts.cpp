/*
 * Keeps a packed fact for each line of a text, so that changed stepping rules can be applied again
 * without reading the text. Start fixes the line count, and repeated calls of Step then read the
 * rows through reader_ and program_ into facts_ until all are in. SetRules counts the passing
 * lines up to regular checkpoints, and PlacesOf uses those counts to decide on a range of lines
 * without starting from the first. Rules given before the reading ends are kept and applied by the
 * last Step.
 */
#include "ui/gcode/line_facts.h"

#include <algorithm>

#include "core/convert/step_blocks.h"
#include "core/document/text_store.h"

namespace kvt7::ui {

namespace {

// The bits of a fact.
constexpr std::uint32_t kKindMask = 0x7;  // GcodeLineKind
constexpr std::uint32_t kBlockDelete = 1u << 3;
constexpr int kDigitShift = 4;  // 4 bits: the block-delete digit, 0 or 1..9
constexpr std::uint32_t kAxis = 1u << 8;
constexpr std::uint32_t kNonMotionG = 1u << 9;
constexpr std::uint32_t kToolChange = 1u << 10;
constexpr std::uint32_t kNWord = 1u << 11;
constexpr std::uint32_t kAfterEnd = 1u << 12;
constexpr std::uint32_t kRapid = 1u << 13;
constexpr std::uint32_t kNInline = 1u << 14;  // the N value in the bits above
constexpr int kNShift = 15;
// The value has the 17 bits from kNShift up, so the largest is 131071: N100000 fits in the fact,
// while N200000 goes to large_n_.
constexpr std::int64_t kNInlineMax = (std::int64_t{1} << (32 - kNShift)) - 1;

}  // namespace

void LineFacts::Start(std::size_t lines) {
  facts_.clear();
  large_n_.clear();
  lines_ = lines;
  reading_ = 0;
  started_ = true;
  reader_ = GcodeLineReader();
  program_ = GcodeProgramReader();
  // Step applies the rules at its end only while passed_ is empty, so counts left from an earlier
  // text would keep the new one from being counted.
  passed_.clear();
}

void LineFacts::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<Fact>().swap(facts_);
  std::vector<std::int64_t>().swap(passed_);
  large_n_.clear();
  lines_ = reading_ = 0;
  started_ = false;
}

LineFacts::Fact LineFacts::FactOf(const GcodeLine& line, const GcodeLineState& state,
                                  std::size_t index) {
  Fact f = static_cast<Fact>(line.kind) & kKindMask;
  if (line.block_delete) f |= kBlockDelete;
  if (line.block_delete_digit != 0) {
    // The digit is a character: '3' is stored as 3 and Restore adds '0' back.
    f |= static_cast<Fact>(line.block_delete_digit - '0') << kDigitShift;
  }
  if (line.axis) f |= kAxis;
  if (line.non_motion_g) f |= kNonMotionG;
  if (line.tool_change) f |= kToolChange;
  if (state.after_end) f |= kAfterEnd;
  if (state.motion == 0) f |= kRapid;
  if (line.n_word) {
    f |= kNWord;
    if (line.n_value >= 0 && line.n_value <= kNInlineMax) {
      f |= kNInline | static_cast<Fact>(line.n_value) << kNShift;
    } else {
      large_n_[index] = line.n_value;
    }
  }
  return f;
}

// The reverse of FactOf for the fields it keeps; the others come back as defaults, and a motion
// other than 0 comes back as -1. If the decider comes to depend on another field, that field needs
// a bit in the fact too.
void LineFacts::Restore(std::size_t index, GcodeLine& line, GcodeLineState& state) const {
  const Fact f = facts_[index];
  line = GcodeLine();
  line.kind = static_cast<GcodeLineKind>(f & kKindMask);
  line.block_delete = (f & kBlockDelete) != 0;
  const auto digit = static_cast<char>((f >> kDigitShift) & 0xF);
  line.block_delete_digit = digit == 0 ? char{0} : static_cast<char>('0' + digit);
  line.axis = (f & kAxis) != 0;
  line.non_motion_g = (f & kNonMotionG) != 0;
  line.tool_change = (f & kToolChange) != 0;
  line.n_word = (f & kNWord) != 0;
  if (line.n_word) {
    line.n_value =
        (f & kNInline) != 0 ? static_cast<std::int64_t>(f >> kNShift) : large_n_.at(index);
  }
  state = GcodeLineState();
  state.after_end = (f & kAfterEnd) != 0;
  state.motion = (f & kRapid) != 0 ? std::int16_t{0} : std::int16_t{-1};
}

bool LineFacts::Step(const TextStore& store, std::size_t budget) {
  if (!started_) return false;
  // The text lies in two pieces, and offsets from split on belong to the second. With split 10, a
  // row from 6 to 14 is fed as four bytes of the first piece and then four from the start of the
  // second.
  const TextStore::Halves halves = store.InPlace();
  const std::size_t split = halves.before.size();
  std::size_t read = 0;
  facts_.reserve(lines_);
  while (reading_ < lines_ && read < budget) {
    const std::size_t start = store.RowStart(reading_);
    const std::size_t end = store.RowEnd(reading_);
    // The row's bytes as they lie on either side of the gap.
    if (start < split) {
      const std::size_t to = std::min(end, split);
      reader_.Feed(halves.before.data() + start, to - start);
    }
    if (end > split) {
      const std::size_t from = std::max(start, split);
      reader_.Feed(halves.after.data() + (from - split), end - from);
    }
    const GcodeLine& line = reader_.End();
    const GcodeLineState state = program_.Next(line);
    facts_.push_back(FactOf(line, state, reading_));
    read += end - start + 2;
    ++reading_;
  }
  // The arguments are the members themselves, so SetRules must not alter settings_ or rules_
  // before it has copied from its parameters.
  if (reading_ == lines_ && passed_.empty()) SetRules(settings_, rules_);
  return reading_ == lines_;
}

void LineFacts::SetRules(const TStepSettings& settings, const TStepRules& rules) {
  settings_ = settings;
  rules_ = rules;
  passing_ = rules;
  passing_.Every = 1;
  passed_.clear();
  if (!Done()) return;
  // Which lines pass the rules but the every-K count: the decider with K 1.
  StepRuleDecider decider(settings_, passing_);
  GcodeLine line;
  GcodeLineState state;
  std::int64_t passed = 0;
  passed_.reserve(lines_ / kCheckpoint + 1);
  for (std::size_t i = 0; i < lines_; ++i) {
    // The count is stored before line i is decided, so an entry covers only the lines ahead of its
    // checkpoint.
    if (i % kCheckpoint == 0) passed_.push_back(passed);
    Restore(i, line, state);
    if (decider.Next(static_cast<std::int64_t>(i) + 1, line, state) != kNoBlock) ++passed;
  }
}

void LineFacts::PlacesOf(std::size_t first, std::size_t last, std::vector<bool>& out) const {
  out.assign(last - first, false);
  if (!Done() || passed_.empty() || first >= last) return;
  const std::size_t checkpoint = first / kCheckpoint;
  const std::size_t from = checkpoint * kCheckpoint;
  StepRuleDecider decider(settings_, rules_);
  // The decider's count of passed lines as at the checkpoint: lines that
  // pass every rule (an unreadable line at the start line, before any end),
  // as many as the every-K count can tell apart.
  const std::int64_t every = std::max<std::int32_t>(rules_.Every, 1);
  GcodeLine pass;
  pass.kind = GcodeLineKind::kUnreadable;
  const std::int64_t start = std::max<std::int64_t>(StepStartLine(settings_.StartLineText), 1);
  // With Every 3 and 7 lines passed, 7 % 3 = 1 made-up line is enough to bring the decider to the
  // same point in its cycle.
  for (std::int64_t n = passed_[checkpoint] % every; n > 0; --n) {
    decider.Next(start, pass, GcodeLineState());
  }
  GcodeLine line;
  GcodeLineState state;
  // Lines between the checkpoint and first are decided as well and their results dropped, because
  // the decider has to count them.
  for (std::size_t i = from; i < last; ++i) {
    Restore(i, line, state);
    const bool block = decider.Next(static_cast<std::int64_t>(i) + 1, line, state) != kNoBlock;
    if (i >= first) out[i - first] = block;
  }
}

}  // namespace kvt7::ui
