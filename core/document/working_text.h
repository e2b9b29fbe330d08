// The working text: the part program being prepared, one string of 8-bit
// bytes whose lines are separated by CR LF, with or without a final CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/code_page.h"

namespace kvt7 {

class WorkingText {
 public:
  // The largest text taken by default: 2 GiB.
  static constexpr std::size_t kDefaultCapacity = std::size_t{2} << 30;

  explicit WorkingText(CodePage cp = CodePage::kGbk936, std::size_t capacity = kDefaultCapacity);

  // Replaces the whole text with the file's bytes, breaks normalised. Only a
  // regular file is loaded; a file holding a NUL byte is refused. On failure
  // the text is unchanged. Fails with EFOpenError, EReadError or
  // EInvalidOperation.
  void LoadFromFile(const std::string& name);

  // The same, but the code page is first taken from the file's bytes
  // (DetectCodePage in encoding_detect.h) and kept for this text and its
  // later replacements; returns it. On failure the text and its code page
  // are unchanged.
  CodePage LoadFromFileDetectingCodePage(const std::string& name);

  // The file's bytes as a load takes them, before the break rule: only a
  // regular file, no NUL byte, at most `capacity` bytes. Fails with
  // EFOpenError, EReadError or EInvalidOperation.
  static std::string ReadBytes(const std::string& name, std::size_t capacity);

  // Number of lines: CR LF pairs plus one, less one when the text is empty or
  // ends with CR LF.
  std::size_t LineCount() const { return starts_.size(); }

  // Line i without its break, 0 <= i < LineCount(), delivered whole.
  std::string_view Line(std::size_t i) const;

  // Replaces the whole text; its breaks are normalised first. Returns false
  // when the normalised text equals the current one, which is then left
  // untouched. Fails with EInvalidOperation when the text exceeds the
  // capacity; the text is then unchanged.
  bool ReplaceText(std::string_view text);

  // Writes exactly the text's bytes. Fails with EFCreateError or EWriteError;
  // the text is unchanged either way.
  void SaveToFile(const std::string& name) const;

  std::string_view Text() const { return text_; }
  bool EndsWithBreak() const;
  CodePage code_page() const { return code_page_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // Takes a text that is already normalised.
  bool Adopt(std::string&& normalized);

  CodePage code_page_;
  std::size_t capacity_;
  std::string text_;
  std::vector<std::size_t> starts_;
};

}  // namespace kvt7
