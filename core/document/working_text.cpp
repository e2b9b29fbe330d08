#include "core/document/working_text.h"

#include "core/text/encoding_detect.h"
#include "core/files/errors.h"
#include "core/files/file_io.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

WorkingText::WorkingText(CodePage cp, std::size_t capacity) : code_page_(cp), capacity_(capacity) {}

std::string WorkingText::ReadBytes(const std::string& name, std::size_t capacity) {
  std::string bytes;
  {
    InputFile file(name);
    // A normalised text is never shorter than its source.
    if (file.Size() > capacity) throw EInvalidOperation();
    bytes = file.ReadAll();
  }
  if (const std::size_t nul = FindNul(bytes); nul != std::string::npos) {
    throw OpenError(name, NulByteReason(nul));
  }
  return bytes;
}

void WorkingText::LoadFromFile(const std::string& name) {
  Adopt(NormalizeBreaks(ReadBytes(name, capacity_), code_page_));
}

CodePage WorkingText::LoadFromFileDetectingCodePage(const std::string& name) {
  const std::string bytes = ReadBytes(name, capacity_);
  const CodePage cp = DetectCodePage(bytes);
  Adopt(NormalizeBreaks(bytes, cp));  // throws before the code page changes
  code_page_ = cp;
  return cp;
}

std::string_view WorkingText::Line(std::size_t i) const {
  const std::size_t start = starts_[i];
  const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 2
                          : EndsWithBreak()      ? text_.size() - 2
                                                 : text_.size();
  return std::string_view(text_).substr(start, end - start);
}

bool WorkingText::ReplaceText(std::string_view text) {
  if (text.size() > capacity_) throw EInvalidOperation();
  return Adopt(NormalizeBreaks(text, code_page_));
}

bool WorkingText::Adopt(std::string&& normalized) {
  if (normalized.size() > capacity_) throw EInvalidOperation();
  if (normalized == text_) return false;
  std::vector<std::size_t> starts;
  IndexLines(normalized, starts);
  text_ = std::move(normalized);
  starts_ = std::move(starts);
  return true;
}

void WorkingText::SaveToFile(const std::string& name) const { WriteWholeFile(name, text_); }

bool WorkingText::EndsWithBreak() const {
  return text_.size() >= 2 && text_[text_.size() - 2] == '\r' && text_.back() == '\n';
}

}  // namespace kvt7
