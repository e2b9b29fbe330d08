#include "core/convert/stream_steps.h"

#include <array>
#include <cstring>
#include <string>

#include "core/convert/output_buffer.h"
#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

namespace {

// A line of at most 16 bytes, zero after its end, compared in two loads.
struct ShortText {
  std::array<char, 16> bytes{};
  std::size_t size = 0;

  std::string_view View() const { return std::string_view(bytes.data(), size); }
  bool operator==(const ShortText& other) const {
    std::uint64_t a[2], b[2];
    std::memcpy(a, bytes.data(), 16);
    std::memcpy(b, other.bytes.data(), 16);
    return size == other.size && a[0] == b[0] && a[1] == b[1];
  }
};

// The bytes of a line as long as it may still be a block's line; longer
// lines are only counted.
class ShortLine {
 public:
  void Add(const char* data, std::size_t size) {
    if (text_.size + size <= kStepLineMaxSize)
      std::memcpy(text_.bytes.data() + text_.size, data, size);
    text_.size += size;
  }
  bool Fits() const { return text_.size <= kStepLineMaxSize; }
  const ShortText& Text() const { return text_; }
  void Clear() { text_ = ShortText(); }

 private:
  ShortText text_;
};

enum class LineKind : std::uint8_t { kOther, kMode, kDwell };

// The kind of a line, with the last mode and dwell lines found kept: in a
// processed text the same two come back after every line.
class Classifier {
 public:
  LineKind Of(const ShortLine& line) {
    if (!line.Fits()) return LineKind::kOther;
    const ShortText& text = line.Text();
    if (text.size == 4) {
      if (text.bytes[0] != 'M') return LineKind::kOther;
      if (text == mode_) return LineKind::kMode;
      if (!IsStepModeLine(text.View())) return LineKind::kOther;
      mode_ = text;
      return LineKind::kMode;
    }
    if (text.size < 5 || text.bytes[0] != 'G' || text.bytes[3] != 'P') return LineKind::kOther;
    if (text == dwell_) return LineKind::kDwell;
    if (!IsStepDwellLine(text.View())) return LineKind::kOther;
    dwell_ = text;
    return LineKind::kDwell;
  }

 private:
  ShortText mode_, dwell_;  // empty: no line has their sizes
};

// Finds the earliest start line from the lines' kinds as they end: for each
// position modulo 3 the run of equal blocks that ends latest.
class FinderCore {
 public:
  // The line just ended: its kind and bytes (when it fits).
  void LineEnded(LineKind kind, const ShortText& text) {
    ++lines_;
    if (kind == LineKind::kDwell && previous_ == LineKind::kMode && lines_ >= 3) {
      // Lines lines_ - 1 and lines_ are a block after line lines_ - 2.
      Run& run = runs_[static_cast<std::size_t>(lines_ % 3)];
      if (run.last_end == lines_ - 3 && run.mode == previous_mode_ && run.dwell == text) {
        run.last_end = lines_;
      } else {
        run.start = lines_ - 2;
        run.last_end = lines_;
        run.mode = previous_mode_;
        run.dwell = text;
      }
    }
    if (kind == LineKind::kMode) previous_mode_ = text;
    previous_ = kind;
  }

  std::optional<std::int64_t> Candidate() const {
    if (const std::optional<StepBlocks> found = Found()) return found->start_line;
    std::optional<std::int64_t> start;
    for (const Run& run : runs_) {
      if (run.last_end >= 3 && run.last_end + 2 >= lines_ && (!start || run.start < *start)) {
        start = run.start;
      }
    }
    return start;
  }

  std::optional<StepBlocks> Found() const {
    const Run& run = runs_[static_cast<std::size_t>(lines_ % 3)];
    if (lines_ < 3 || run.last_end != lines_) return std::nullopt;
    StepBlocks found;
    found.start_line = run.start;
    found.block_count = (lines_ - run.start + 1) / 3;
    found.block.mode_line = run.mode.View();
    found.block.dwell_line = run.dwell.View();
    return found;
  }

 private:
  // Equal blocks after the lines start, start + 3, ..., last_end - 2.
  struct Run {
    std::int64_t start = 0;
    std::int64_t last_end = -1;  // the number of the run's last block line
    ShortText mode, dwell;
  };

  std::array<Run, 3> runs_;  // by the number of a block's last line modulo 3
  ShortText previous_mode_;
  LineKind previous_ = LineKind::kOther;
  std::int64_t lines_ = 0;  // lines ended so far
};

// The finder's sink: each line classified at its break.
class FinderSink {
 public:
  void Bytes(const char* data, std::size_t size) {
    open_ = true;
    line_.Add(data, size);
  }
  void Break() {
    open_ = false;
    core_.LineEnded(classify_.Of(line_), line_.Text());
    line_.Clear();
  }
  void Finish() {
    if (open_) Break();
  }
  const FinderCore& core() const { return core_; }

 private:
  FinderCore core_;
  Classifier classify_;
  ShortLine line_;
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
        settings_(settings),
        out_(std::move(output), size),
        position_(start_ == 1 ? Position::kLine : Position::kBefore) {
    SetCodePage(cp);
  }

  void SetCodePage(CodePage cp) {
    if (settings_) {
      TStepSettings from_first = *settings_;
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
        if (blocks_ == 0 && classify_.Of(line_) == LineKind::kMode) {
          mode_ = line_.Text();
        } else if (blocks_ == 0 || !line_.Fits() || !(line_.Text() == mode_)) {
          failed_ = true;
        }
        line_.Clear();
        position_ = Position::kDwell;
        break;
      case Position::kDwell:
        if (blocks_ == 0 && classify_.Of(line_) == LineKind::kDwell) {
          dwell_ = line_.Text();
        } else if (blocks_ == 0 || !line_.Fits() || !(line_.Text() == dwell_)) {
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
    StepBlocks found;
    found.start_line = start_;
    found.block_count = blocks_;
    found.block.mode_line = mode_.View();
    found.block.dwell_line = dwell_.View();
    return found;
  }

 private:
  enum class Position : std::uint8_t {
    kBefore,  // a line before the start line
    kLine,    // a line that is followed by a block
    kMode,    // a block's first line
    kDwell,   // a block's second line
  };

  std::int64_t start_;
  std::optional<TStepSettings> settings_;
  detail::OutputBuffer out_;
  std::string line_end_ = "\r\n";  // after a line that had a block
  Position position_;
  std::int64_t lines_before_ = 0;
  std::int64_t blocks_ = 0;  // blocks read whole
  ShortLine line_;
  Classifier classify_;
  ShortText mode_, dwell_;  // the first block's lines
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
  return FeedWithoutNul(chunk, bytes_in_,
                        [this](std::string_view fed) { impl_->splitter.Feed(fed); });
}

void StreamStepFinder::SetCodePage(CodePage cp) { impl_->splitter.set_code_page(cp); }

std::optional<std::int64_t> StreamStepFinder::Candidate() const {
  return impl_->sink.core().Candidate();
}

std::optional<StepBlocks> StreamStepFinder::Finish() {
  impl_->splitter.Finish();
  impl_->sink.Finish();
  return impl_->sink.core().Found();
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
  return FeedWithoutNul(chunk, bytes_in_, [this](std::string_view fed) {
    impl_->sink.SetSource(fed);
    impl_->splitter.Feed(fed);
  });
}

void StreamStepReplacer::SetCodePage(CodePage cp) {
  impl_->sink.SetCodePage(cp);
  impl_->splitter.set_code_page(cp);
}

bool StreamStepReplacer::Failed() const { return impl_->sink.failed(); }

std::optional<StepBlocks> StreamStepReplacer::Finish() {
  impl_->splitter.Finish();
  return impl_->sink.Finish();
}

}  // namespace kvt7
