// The output buffer of the streaming converters: line content and line ends
// collected in a fixed buffer and handed on when it is full. Internal to the
// converters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace kvt7::detail {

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

class OutputBuffer {
 public:
  using Output = std::function<void(std::string_view)>;

  OutputBuffer(Output output, std::size_t size)
      : output_(std::move(output)), capacity_(size), buffer_(size + kSlack) {}

  // The bytes that the next runs of content come from.
  void SetSource(std::string_view source) { source_end_ = source.data() + source.size(); }

  // A run of content from the source.
  void Bytes(const char* data, std::size_t size) {
    if (size <= kSlack && source_end_ - data >= std::ptrdiff_t{kSlack} &&
        size <= capacity_ - used_) {
      // Most lines are short: copy a fixed 32 bytes, which the source holds
      // and the buffer's slack takes, and keep `size` of them.
      std::memcpy(buffer_.data() + used_, data, kSlack);
      used_ += size;
      return;
    }
    Append(std::string_view(data, size));
  }

  // Bytes from anywhere.
  void Append(std::string_view bytes) {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size > capacity_ - used_) {
      Flush();
      if (size >= capacity_) {
        output_(bytes);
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

 private:
  static constexpr std::size_t kSlack = 32;

  Output output_;
  std::size_t capacity_;      // bytes collected before they are handed on
  std::vector<char> buffer_;  // capacity_ and kSlack bytes more
  const char* source_end_ = nullptr;
  std::size_t used_ = 0;
};

}  // namespace kvt7::detail
