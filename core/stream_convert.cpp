#include "core/stream_convert.h"

#include <cstring>
#include <vector>

#include "core/break_splitter.h"
#include "core/line_breaks.h"

namespace kvt7 {

namespace {

// Collects line content and line ends in a fixed buffer and hands it on when
// it is full.
class BufferedSink {
 public:
  BufferedSink(const TStepSettings& settings, CodePage cp, StreamConverter::Output output,
               std::size_t size)
      : ender_(settings, cp), output_(std::move(output)), buffer_(size) {}

  void Bytes(const char* data, std::size_t size) {
    Append(data, size);
    line_open_ = true;
  }
  void Break() {
    const std::string_view end = ender_.EndOf(++line_number_);
    Append(end.data(), end.size());
    line_open_ = false;
  }
  void Finish() {
    if (line_open_) Break();
    Flush();
  }

 private:
  void Append(const char* data, std::size_t size) {
    if (size > buffer_.size() - used_) {
      Flush();
      if (size >= buffer_.size()) {
        output_(std::string_view(data, size));
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void Flush() {
    if (used_ > 0) output_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

  StepLineEnder ender_;
  StreamConverter::Output output_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::int64_t line_number_ = 0;
  bool line_open_ = false;
};

}  // namespace

struct StreamConverter::Impl {
  Impl(const TStepSettings& settings, CodePage cp, Output output, std::size_t size)
      : sink(settings, cp, std::move(output), size < 64 ? 64 : size), splitter(cp, sink) {}
  BufferedSink sink;
  BreakSplitter<BufferedSink> splitter;
};

StreamConverter::StreamConverter(const TStepSettings& settings, CodePage cp, Output output,
                                 std::size_t buffer_size)
    : impl_(std::make_unique<Impl>(settings, cp, std::move(output), buffer_size)) {}

StreamConverter::~StreamConverter() = default;

std::size_t StreamConverter::Feed(std::string_view chunk) {
  if (const std::size_t nul = FindNul(chunk); nul != std::string_view::npos) {
    return static_cast<std::size_t>(bytes_in_) + nul;
  }
  bytes_in_ += chunk.size();
  impl_->splitter.Feed(chunk);
  return std::string_view::npos;
}

void StreamConverter::Finish() {
  if (impl_->splitter.AwaitsTrailByte()) {
    // The converted text goes through the break rule once more when it
    // replaces the working text. There a lead byte that ended the input takes
    // the CR of the break that follows its line, and the LF makes the break.
    // Feeding that break through the rule here gives the same bytes.
    impl_->splitter.Feed("\r\n");
  }
  impl_->splitter.Finish();
  impl_->sink.Finish();
}

}  // namespace kvt7
