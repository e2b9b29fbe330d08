// Differential fuzz target: the number text rule against the plain model,
// with the fallbacks the program uses and the smallest value, plus the
// properties: normalising is idempotent and a formatted value reads back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/text/number_text.h"
#include "fuzz/divergence.h"
#include "fuzz/model/number_model.h"

namespace {

using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

constexpr std::int32_t kFallbacks[] = {1, 500, std::numeric_limits<std::int32_t>::min()};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto expected = kvt7::model::ParseNumber(text);
  for (const std::int32_t fallback : kFallbacks) {
    const std::int32_t value = kvt7::ParseNumberText(text, fallback);
    ExpectSame("ParseNumberText", text, kvt7::model::FormatNumber(expected.value_or(fallback)),
               kvt7::model::FormatNumber(value));
    const std::string normalized = kvt7::NormalizeNumberText(text, fallback);
    ExpectSame("NormalizeNumberText", text, kvt7::model::FormatNumber(value), normalized);
    ExpectSame("NormalizeNumberText of its own result", text, normalized,
               kvt7::NormalizeNumberText(normalized, fallback));
  }

  // The first four bytes as a value: formatted plainly, and read back.
  if (size >= 4) {
    std::int32_t value = 0;
    std::memcpy(&value, data, 4);
    const std::string formatted = kvt7::FormatNumberText(value);
    ExpectSame("FormatNumberText", text, kvt7::model::FormatNumber(value), formatted);
    ExpectTrue("ParseNumberText of a formatted value", text,
               kvt7::ParseNumberText(formatted, value == 0 ? 1 : 0) == value);
  }
  return 0;
}
