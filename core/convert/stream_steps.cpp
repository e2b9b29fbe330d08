#include "core/convert/stream_steps.h"

#include <array>
#include <cstring>
#include <string>

#include "core/convert/output_buffer.h"
#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

namespace {

// The bytes of a line as long as it may still be a block's line; longer
// lines are only counted.
class ShortLine {
 public:
  void Add(const char* data, std::size_t size) {
    if (size_ + size <= kStepLineMaxSize) std::memcpy(bytes_.data() + size_, data, size);
    size_ += size;
  }
  bool Fits() const { return size_ <= kStepLineMaxSize; }
  std::string_view View() const { return std::string_view(bytes_.data(), size_); }
  void Clear() { size_ = 0; }

 private:
  std::array<char, kStepLineMaxSize> bytes_{};
  std::size_t size_ = 0;
};

enum class LineKind : std::uint8_t { kOther, kMode, kDwell };

LineKind Classify(const ShortLine& line) {
  if (!line.Fits()) return LineKind::kOther;
  const std::string_view bytes = line.View();
  if (bytes.size() == 4 && bytes[0] == 'M' && IsStepModeLine(bytes)) return LineKind::kMode;
  if (bytes.size() > 4 && bytes[0] == 'G' && IsStepDwellLine(bytes)) return LineKind::kDwell;
  return LineKind::kOther;
}

// The finder's sink: each line classified at its break.
class FinderSink {
 public:
  void Bytes(const char* data, std::size_t size) {
    open_ = true;
    line_.Add(data, size);
  }

  void Break() {
    open_ = false;
    ++lines_;
    const LineKind kind = Classify(line_);
    if (kind == LineKind::kDwell && previous_ == LineKind::kMode && lines_ >= 3) {
      // Lines lines_ - 1 and lines_ are a block after line lines_ - 2.
      const std::string_view dwell = line_.View();
      Run& run = runs_[static_cast<std::size_t>(lines_ % 3)];
      if (run.last_end == lines_ - 3 && run.block.mode_line == previous_mode_ &&
          run.block.dwell_line == dwell) {
        run.last_end = lines_;
      } else {
        run.start = lines_ - 2;
        run.last_end = lines_;
        run.block.mode_line = previous_mode_;
        run.block.dwell_line = dwell;
      }
    }
    if (kind == LineKind::kMode) previous_mode_ = line_.View();
    previous_ = kind;
    line_.Clear();
  }

  std::optional<StepBlocks> Finish() {
    if (open_) Break();
    const Run& run = runs_[static_cast<std::size_t>(lines_ % 3)];
    if (lines_ < 3 || run.last_end != lines_) return std::nullopt;
    StepBlocks found;
    found.start_line = run.start;
    found.block_count = (lines_ - run.start + 1) / 3;
    found.block = run.block;
    return found;
  }

 private:
  // Equal blocks after the lines start, start + 3, ..., last_end - 2.
  struct Run {
    std::int64_t start = 0;
    std::int64_t last_end = -1;  // the number of the run's last block line
    StepBlock block;
  };

  std::array<Run, 3> runs_;  // by the number of a block's last line modulo 3
  ShortLine line_;
  std::string previous_mode_;
  LineKind previous_ = LineKind::kOther;
  std::int64_t lines_ = 0;  // lines ended so far
  bool open_ = false;
};

// The replacer's sink: lines before the start line and the line before each
// block pass to the output with their new ends; block lines are checked and
// dropped.
class ReplacerSink {
 public:
  ReplacerSink(std::int64_t start_line, const std::optional<TStepSettings>& settings, CodePage cp,
               StreamStepReplacer::Output output, std::size_t size)
      : start_(start_line < 1 ? 1 : start_line),
        out_(std::move(output), size),
        position_(start_ == 1 ? Position::kLine : Position::kBefore) {
    if (settings) {
      TStepSettings from_first = *settings;
      from_first.StartLineText = "1";
      line_end_ = std::string(StepLineEnder(from_first, cp).EndOf(1));
    }
  }

  void SetSource(std::string_view source) { out_.SetSource(source); }

  void Bytes(const char* data, std::size_t size) {
    open_ = true;
    if (position_ == Position::kBefore || position_ == Position::kLine) {
      out_.Bytes(data, size);
    } else {
      line_.Add(data, size);
    }
  }

  void Break() {
    open_ = false;
    switch (position_) {
      case Position::kBefore:
        out_.Append("\r\n");
        if (++lines_before_ + 1 == start_) position_ = Position::kLine;
        break;
      case Position::kLine:
        out_.Append(line_end_);
        position_ = Position::kMode;
        break;
      case Position::kMode:
        if (blocks_ == 0) {
          if (Classify(line_) == LineKind::kMode) {
            found_.block.mode_line = line_.View();
          } else {
            failed_ = true;
          }
        } else if (!line_.Fits() || line_.View() != found_.block.mode_line) {
          failed_ = true;
        }
        line_.Clear();
        position_ = Position::kDwell;
        break;
      case Position::kDwell:
        if (blocks_ == 0) {
          if (Classify(line_) == LineKind::kDwell) {
            found_.block.dwell_line = line_.View();
          } else {
            failed_ = true;
          }
        } else if (!line_.Fits() || line_.View() != found_.block.dwell_line) {
          failed_ = true;
        }
        line_.Clear();
        ++blocks_;
        position_ = Position::kLine;
        break;
    }
  }

  bool failed() const { return failed_; }

  std::optional<StepBlocks> Finish() {
    if (open_) Break();
    out_.Flush();
    if (failed_ || blocks_ == 0 || position_ != Position::kLine) return std::nullopt;
    found_.start_line = start_;
    found_.block_count = blocks_;
    return found_;
  }

 private:
  enum class Position : std::uint8_t {
    kBefore,  // a line before the start line
    kLine,    // a line that is followed by a block
    kMode,    // a block's first line
    kDwell,   // a block's second line
  };

  std::int64_t start_;
  detail::OutputBuffer out_;
  std::string line_end_ = "\r\n";  // after a line that had a block
  Position position_;
  std::int64_t lines_before_ = 0;
  std::int64_t blocks_ = 0;  // blocks read whole
  ShortLine line_;
  StepBlocks found_;
  bool open_ = false;
  bool failed_ = false;
};

}  // namespace

struct StreamStepFinder::Impl {
  explicit Impl(CodePage cp) : splitter(cp, sink) {}
  FinderSink sink;
  BreakSplitter<FinderSink> splitter;
};

StreamStepFinder::StreamStepFinder(CodePage cp) : impl_(std::make_unique<Impl>(cp)) {}

StreamStepFinder::~StreamStepFinder() = default;

std::size_t StreamStepFinder::Feed(std::string_view chunk) {
  if (const std::size_t nul = FindNul(chunk); nul != std::string_view::npos) {
    return static_cast<std::size_t>(bytes_in_) + nul;
  }
  bytes_in_ += chunk.size();
  impl_->splitter.Feed(chunk);
  return std::string_view::npos;
}

void StreamStepFinder::SetCodePage(CodePage cp) { impl_->splitter.set_code_page(cp); }

std::optional<StepBlocks> StreamStepFinder::Finish() {
  impl_->splitter.Finish();
  return impl_->sink.Finish();
}

struct StreamStepReplacer::Impl {
  Impl(std::int64_t start_line, const std::optional<TStepSettings>& settings, CodePage cp,
       Output output, std::size_t size)
      : sink(start_line, settings, cp, std::move(output), size < 64 ? 64 : size),
        splitter(cp, sink) {}
  ReplacerSink sink;
  BreakSplitter<ReplacerSink> splitter;
};

StreamStepReplacer::StreamStepReplacer(std::int64_t start_line,
                                       const std::optional<TStepSettings>& settings, CodePage cp,
                                       Output output, std::size_t buffer_size)
    : impl_(std::make_unique<Impl>(start_line, settings, cp, std::move(output), buffer_size)) {}

StreamStepReplacer::~StreamStepReplacer() = default;

std::size_t StreamStepReplacer::Feed(std::string_view chunk) {
  if (const std::size_t nul = FindNul(chunk); nul != std::string_view::npos) {
    return static_cast<std::size_t>(bytes_in_) + nul;
  }
  bytes_in_ += chunk.size();
  impl_->sink.SetSource(chunk);
  impl_->splitter.Feed(chunk);
  return std::string_view::npos;
}

bool StreamStepReplacer::Failed() const { return impl_->sink.failed(); }

std::optional<StepBlocks> StreamStepReplacer::Finish() {
  impl_->splitter.Finish();
  return impl_->sink.Finish();
}

}  // namespace kvt7
