#include "core/convert/stream_convert.h"

#include "core/convert/output_buffer.h"
#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

namespace {

// Hands line content on as it comes and puts the line end after each line.
class BufferedSink {
 public:
  BufferedSink(const TStepSettings& settings, const TStepRules& rules, CodePage cp,
               StreamConverter::Output output, std::size_t size)
      : settings_(settings), ender_(settings, cp), out_(std::move(output), size) {
    if (rules.Any()) rules_ = std::make_unique<StepRuleEnder>(settings, rules, cp);
  }

  void SetCodePage(CodePage cp) {
    ender_ = StepLineEnder(settings_, cp);
    if (rules_) rules_->SetCodePage(cp);
  }

  // The bytes that the next runs of content come from.
  void SetSource(std::string_view source) { out_.SetSource(source); }

  void Bytes(const char* data, std::size_t size) {
    line_open_ = true;
    out_.Bytes(data, size);
    if (rules_) rules_->Feed(data, size);
  }
  // The chunk that the content came from is done with.
  void EndOfChunk() {
    if (rules_) rules_->Settle();
  }
  void Break() {
    ++line_number_;
    out_.Append(rules_ ? rules_->End() : ender_.EndOf(line_number_));
    line_open_ = false;
  }
  void Finish() {
    if (line_open_) Break();
    out_.Flush();
  }

 private:
  TStepSettings settings_;
  StepLineEnder ender_;
  std::unique_ptr<StepRuleEnder> rules_;  // with rules only
  detail::OutputBuffer out_;
  std::int64_t line_number_ = 0;
  bool line_open_ = false;
};

}  // namespace

struct StreamConverter::Impl {
  Impl(const TStepSettings& settings, const TStepRules& rules, CodePage cp, Output output,
       std::size_t size)
      : sink(settings, rules, cp, std::move(output), size < 64 ? 64 : size), splitter(cp, sink) {}
  BufferedSink sink;
  BreakSplitter<BufferedSink> splitter;
};

StreamConverter::StreamConverter(const TStepSettings& settings, CodePage cp, Output output,
                                 std::size_t buffer_size)
    : StreamConverter(settings, TStepRules(), cp, std::move(output), buffer_size) {}

StreamConverter::StreamConverter(const TStepSettings& settings, const TStepRules& rules,
                                 CodePage cp, Output output, std::size_t buffer_size)
    : impl_(std::make_unique<Impl>(settings, rules, cp, std::move(output), buffer_size)) {}

StreamConverter::~StreamConverter() = default;

std::size_t StreamConverter::Feed(std::string_view chunk) {
  return FeedWithoutNul(chunk, bytes_in_, [this](std::string_view fed) {
    impl_->sink.SetSource(fed);
    impl_->splitter.Feed(fed);
    impl_->sink.EndOfChunk();
  });
}

void StreamConverter::SetCodePage(CodePage cp) {
  impl_->sink.SetCodePage(cp);
  impl_->splitter.set_code_page(cp);
}

void StreamConverter::Finish() {
  if (impl_->splitter.AwaitsTrailByte()) {
    // The converted text goes through the break rule once more when it
    // replaces the working text. There a lead byte that ended the input takes
    // the CR of the break that follows its line, and the LF makes the break.
    // Feeding that break through the rule here gives the same bytes.
    constexpr std::string_view kBreak = "\r\n";
    impl_->sink.SetSource(kBreak);
    impl_->splitter.Feed(kBreak);
  }
  impl_->splitter.Finish();
  impl_->sink.Finish();
}

}  // namespace kvt7
