// Replace all of plain bytes in one call, as the tests, the benchmarks and the
// fuzz targets use it; the program's find puts its replace all together from
// a matcher's matches (ui/textview/find/find_controller.h).
#pragma once

#include <string>
#include <string_view>

#include "core/document/text_search.h"

namespace kvt7::testing {

// Finds every match of `finder` in the store, one after the other from the
// start, and builds the text with each replaced by `replacement` in the same
// pass (into `new_text`, which is cleared first).
inline ReplaceAllResult FindAndReplaceAll(const TextStore& store, const TextFinder& finder,
                                          std::string_view replacement, std::string& new_text) {
  ReplaceAllBuilder builder(store, new_text);
  finder.ForEach(store, 0, store.size(), [&](std::size_t start) {
    builder.Add(start, start + finder.size(), replacement);
    return true;
  });
  return builder.Finish();
}

}  // namespace kvt7::testing
