#include "core/text/line_breaks.h"

#include <cstring>

#include "core/text/break_splitter.h"

namespace kvt7 {

namespace {

struct AppendSink {
  std::string& out;
  void Bytes(const char* data, std::size_t size) { out.append(data, size); }
  void Break() { out.append("\r\n", 2); }
};

}  // namespace

bool IsNormalized(std::string_view text, CodePage cp) {
  CrLfCheck sink{text};
  BreakSplitter<CrLfCheck> splitter(cp, sink);
  splitter.Feed(text);
  splitter.Finish();
  return sink.normal;
}

std::string NormalizeBreaks(std::string_view text, CodePage cp) {
  // Each input byte gives at most two output bytes; reserving for that means
  // no append reallocates, and reserved pages that are never written are
  // never touched.
  std::string result;
  result.reserve(text.size() * 2);
  AppendSink sink{result};
  BreakSplitter<AppendSink> splitter(cp, sink);
  splitter.Feed(text);
  splitter.Finish();
  return result;
}

std::size_t FindNul(std::string_view text) {
  if (text.empty()) return std::string_view::npos;  // memchr may not be given a null pointer
  const void* hit = std::memchr(text.data(), '\0', text.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

void IndexLines(std::string_view normalized, std::vector<std::size_t>& starts) {
  starts.clear();
  if (normalized.empty()) return;
  starts.push_back(0);
  const std::size_t size = normalized.size();
  ForEachCrLf(normalized, -1, 0, [&starts, size](std::size_t start) {
    if (start < size) starts.push_back(start);
  });
}

}  // namespace kvt7
