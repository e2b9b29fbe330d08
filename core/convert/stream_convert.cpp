#include "core/convert/stream_convert.h"

#include <cstring>
#include <vector>

#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

namespace {

// Copies `n` bytes inline for the short runs that lines and line ends mostly
// are; two overlapping moves read and write exactly the `n` bytes.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 16 && n <= 32) {
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8 && n < 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  } else if (n > 32) {
    std::memcpy(to, from, n);
  }
}

// Collects line content and line ends in a fixed buffer and hands it on when
// it is full.
class BufferedSink {
 public:
  BufferedSink(const TStepSettings& settings, CodePage cp, StreamConverter::Output output,
               std::size_t size)
      : settings_(settings),
        ender_(settings, cp),
        output_(std::move(output)),
        capacity_(size),
        buffer_(size + kSlack) {}

  void SetCodePage(CodePage cp) { ender_ = StepLineEnder(settings_, cp); }

  // The bytes that the next runs of content come from.
  void SetSource(std::string_view source) { source_end_ = source.data() + source.size(); }

  void Bytes(const char* data, std::size_t size) {
    line_open_ = true;
    if (size <= kSlack && source_end_ - data >= std::ptrdiff_t{kSlack} &&
        size <= capacity_ - used_) {
      // Most lines are short: copy a fixed 32 bytes, which the source holds
      // and the buffer's slack takes, and keep `size` of them.
      std::memcpy(buffer_.data() + used_, data, kSlack);
      used_ += size;
      return;
    }
    Append(data, size);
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
    if (size > capacity_ - used_) {
      Flush();
      if (size >= capacity_) {
        output_(std::string_view(data, size));
        return;
      }
    }
    CopyShort(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void Flush() {
    if (used_ > 0) output_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

  static constexpr std::size_t kSlack = 32;

  TStepSettings settings_;
  StepLineEnder ender_;
  StreamConverter::Output output_;
  std::size_t capacity_;      // bytes collected before they are handed on
  std::vector<char> buffer_;  // capacity_ and kSlack bytes more
  const char* source_end_ = nullptr;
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
  impl_->sink.SetSource(chunk);
  impl_->splitter.Feed(chunk);
  return std::string_view::npos;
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
