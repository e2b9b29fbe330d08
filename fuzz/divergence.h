// Reporting a divergence between the program and the model: the check's
// name, the input and where the two results first differ go to standard
// error, and the run stops with abort() so that libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "testing/test_support.h"

namespace kvt7::fuzz {

// Bytes with CR, LF, backslash and bytes outside 0x20..0x7E written as
// escapes, at most `limit` of them.
inline std::string Shown(std::string_view bytes, std::size_t limit = 200) {
  std::string out = testing::Escaped(bytes.substr(0, limit));
  if (bytes.size() > limit) out += "...";
  return out;
}

[[noreturn]] inline void Diverged(const char* check, std::string_view input,
                                  std::string_view expected, std::string_view actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t from = at < 24 ? 0 : at - 24;
  std::fprintf(stderr,
               "\nDIVERGENCE in %s\n  input (%zu bytes): %s\n  first difference at byte %zu "
               "(model %zu bytes, program %zu bytes)\n  model:   ...%s\n  program: ...%s\n",
               check, input.size(), Shown(input).c_str(), at, expected.size(), actual.size(),
               Shown(expected.substr(from), 96).c_str(),
               Shown(actual.substr(from < actual.size() ? from : actual.size()), 96).c_str());
  std::fflush(stderr);
  std::abort();
}

// Stops the run when `actual` differs from what the model says.
inline void ExpectSame(const char* check, std::string_view input, std::string_view expected,
                       std::string_view actual) {
  if (expected != actual) Diverged(check, input, expected, actual);
}

inline void ExpectTrue(const char* check, std::string_view input, bool holds) {
  if (!holds) Diverged(check, input, "true", "false");
}

}  // namespace kvt7::fuzz
