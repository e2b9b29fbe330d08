/*
 * Reads a text line by line, switching between program lines, which go to the output, and block
 * lines, which are only compared. Break ends a line and picks what comes next: after a program
 * line the rules say whether a block must follow, and after a block's last line the program
 * resumes. In a stream, Feed passes chunks through the splitter to the sink, which asks the core
 * where each piece of a line belongs. The first mismatch is kept, and nothing is added to the
 * output after it.
 */
#include "core/convert/rule_steps.h"

#include <cstring>

#include "core/convert/output_buffer.h"
#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"

namespace kvt7::detail {

namespace {

// The first block is read whole before it is known; a longer one is none.
constexpr std::size_t kFirstBlockMax = 4096;

}  // namespace

RuleStepUndoCore::RuleStepUndoCore(const TStepSettings& settings, bool read_block,
                                   const TStepRules& rules,
                                   const std::optional<TStepSettings>& new_settings,
                                   std::optional<CodePage> cp)
    : settings_(settings),
      read_block_(read_block),
      rules_(rules),
      new_settings_(new_settings),
      cp_(cp),
      lines_(settings, rules, true) {
  const StepBlockTexts given(settings, rules, cp);
  block_size_ = given.LinesOf(0).size();
  // With read_block, old_ stays empty until the first block has been read; BlockBytes and Break
  // take that as the sign to gather lines instead of comparing them.
  if (!read_block_) old_.emplace(given);
  if (new_settings_) new_.emplace(*new_settings_, rules, cp);
  result_.settings = settings;
}

void RuleStepUndoCore::SetCodePage(CodePage cp) {
  cp_ = cp;
  // Built from result_.settings, not settings_, because after a first block was read it holds the
  // settings found there. While old_ is still empty, cp_ alone carries the change to Break.
  if (old_) old_.emplace(result_.settings, rules_, cp);
  if (new_settings_) new_.emplace(*new_settings_, rules_, cp);
}

std::string_view RuleStepUndoCore::ExpectedLine() const {
  return old_->LinesOf(place_)[static_cast<std::size_t>(block_line_)];
}

void RuleStepUndoCore::BlockBytes(const char* data, std::size_t size) {
  if (differs_ || failed()) return;
  if (!old_) {
    if (first_block_.size() + size > kFirstBlockMax) {
      differs_ = true;
    } else {
      first_block_.append(data, size);
    }
    return;
  }
  const std::string_view expected = ExpectedLine();
  // A line may come in several pieces, with offset_ counting the bytes already matched. The length
  // is tested first so that memcmp cannot read past the expected line.
  if (offset_ + size > expected.size() || std::memcmp(expected.data() + offset_, data, size) != 0) {
    differs_ = true;
  }
  offset_ += size;
}

void RuleStepUndoCore::Fail(std::int64_t line, std::string expected, std::size_t block_line) {
  if (failed()) return;
  result_.mismatch_line = line;
  result_.expected = std::move(expected);
  result_.block_line = block_line;
}

std::string_view RuleStepUndoCore::Break() {
  ++line_;
  if (failed()) return {};
  if (block_line_ < 0) {
    // Taken before End replaces place_. During a block place_ keeps that block's place, so the
    // program line right after a block does not count here, while the first line of the text does.
    const bool after_no_block = place_ < 0;
    place_ = lines_.End();
    if (after_no_block && lines_.line().step_like && !result_.kept_step_like) {
      result_.kept_step_like = line_;
    }
    if (place_ >= 0) {
      block_line_ = 0;
      offset_ = 0;
      differs_ = false;
      first_block_.clear();
      first_breaks_.clear();
    }
    return new_ ? new_->EndOf(place_) : std::string_view("\r\n");
  }
  if (!old_) {
    // The first block, read against the templates once it is whole.
    if (differs_) {
      Fail(line_, "", static_cast<std::size_t>(block_line_));
      return {};
    }
    // The ends are cumulative: lines of 5 and 3 bytes give 5 and 8, cut below into [0, 5) and [5,
    // 8).
    first_breaks_.push_back(first_block_.size());
    if (++block_line_ < static_cast<int>(block_size_)) return {};
    std::vector<std::string_view> read;
    std::size_t from = 0;
    for (const std::size_t to : first_breaks_) {
      read.push_back(std::string_view(first_block_).substr(from, to - from));
      from = to;
    }
    const std::int64_t first_line = line_ - static_cast<std::int64_t>(block_size_) + 1;
    std::size_t bad = 0;
    const std::optional<TStepSettings> found =
        ReadBlockLines(read, rules_, place_, settings_, &bad);
    if (!found) {
      Fail(first_line + static_cast<std::int64_t>(bad), "", bad);
      return {};
    }
    result_.settings = *found;
    // The settings found are written out again and compared, since lines that can be read back may
    // still differ from what those settings write. Later blocks are held against this same old_.
    old_.emplace(*found, rules_, cp_);
    const std::vector<std::string>& lines = old_->LinesOf(place_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i >= read.size() || read[i] != lines[i]) {
        Fail(first_line + static_cast<std::int64_t>(i), i < lines.size() ? lines[i] : "", i);
        return {};
      }
    }
    ++result_.blocks;
    block_line_ = -1;
    return {};
  }
  // A line that is too short passes BlockBytes: "AB" where "ABC" is due leaves offset_ at 2, not
  // 3, and fails only here.
  if (differs_ || offset_ != ExpectedLine().size()) {
    Fail(line_, std::string(ExpectedLine()), static_cast<std::size_t>(block_line_));
    return {};
  }
  offset_ = 0;
  if (++block_line_ == static_cast<int>(old_->LinesOf(place_).size())) {
    ++result_.blocks;
    block_line_ = -1;
  }
  return {};
}

RuleStepsResult RuleStepUndoCore::Finish() {
  if (!failed() && block_line_ >= 0) {
    // The text ends inside a block (or before it).
    Fail(line_ + 1, old_ ? std::string(ExpectedLine()) : "", static_cast<std::size_t>(block_line_));
  }
  return result_;
}

}  // namespace kvt7::detail

namespace kvt7 {

namespace {

class RuleReplacerSink {
 public:
  RuleReplacerSink(const TStepSettings& settings, bool read_block, const TStepRules& rules,
                   const std::optional<TStepSettings>& new_settings, CodePage cp,
                   StreamRuleStepReplacer::Output output, std::size_t size)
      : core_(settings, read_block, rules, new_settings, cp), out_(std::move(output), size) {}

  void SetCodePage(CodePage cp) { core_.SetCodePage(cp); }
  void SetSource(std::string_view source) { out_.SetSource(source); }

  void Bytes(const char* data, std::size_t size) {
    open_ = true;
    if (core_.InProgramLine()) {
      out_.Bytes(data, size);
      core_.ProgramBytes(data, size);
    } else {
      core_.BlockBytes(data, size);
    }
  }
  void Break() {
    open_ = false;
    out_.Append(core_.Break());
  }
  // The chunk that the content came from is done with.
  void EndOfChunk() { core_.Settle(); }
  bool failed() const { return core_.failed(); }
  RuleStepsResult Finish() {
    // A last line without a break is still ended like the others; after a final break open_ is
    // false, so no empty line is added.
    if (open_) Break();
    out_.Flush();
    return core_.Finish();
  }

 private:
  detail::RuleStepUndoCore core_;
  detail::OutputBuffer out_;
  bool open_ = false;
};

}  // namespace

struct StreamRuleStepReplacer::Impl {
  Impl(const TStepSettings& settings, bool read_block, const TStepRules& rules,
       const std::optional<TStepSettings>& new_settings, CodePage cp, Output output,
       std::size_t size)
      : sink(settings, read_block, rules, new_settings, cp, std::move(output),
             size < 64 ? 64 : size),
        splitter(cp, sink) {}
  // Must stay declared before splitter, whose constructor is given the sink.
  RuleReplacerSink sink;
  BreakSplitter<RuleReplacerSink> splitter;
};

StreamRuleStepReplacer::StreamRuleStepReplacer(const TStepSettings& settings, bool read_block,
                                               const TStepRules& rules,
                                               const std::optional<TStepSettings>& new_settings,
                                               CodePage cp, Output output, std::size_t buffer_size)
    : impl_(std::make_unique<Impl>(settings, read_block, rules, new_settings, cp, std::move(output),
                                   buffer_size)) {}

StreamRuleStepReplacer::~StreamRuleStepReplacer() = default;

std::size_t StreamRuleStepReplacer::Feed(std::string_view chunk) {
  return FeedWithoutNul(chunk, bytes_in_, [this](std::string_view fed) {
    impl_->sink.SetSource(fed);
    impl_->splitter.Feed(fed);
    // The core may still refer to the fed bytes of an unfinished program line, so it has to settle
    // before the caller gets its chunk back.
    impl_->sink.EndOfChunk();
  });
}

void StreamRuleStepReplacer::SetCodePage(CodePage cp) {
  impl_->sink.SetCodePage(cp);
  impl_->splitter.set_code_page(cp);
}

bool StreamRuleStepReplacer::Failed() const { return impl_->sink.failed(); }

RuleStepsResult StreamRuleStepReplacer::Finish() {
  impl_->splitter.Finish();
  return impl_->sink.Finish();
}

}  // namespace kvt7
