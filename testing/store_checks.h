// Checks a text store against the text it should hold: the bytes, every
// row's start and end and the row of every offset, compared with a plain
// re-split of the text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/document/text_store.h"
#include "fuzz/model/store_model.h"
#include "testing/test_support.h"

namespace kvt7::testing {

inline void ExpectStoreHolds(const TextStore& store, std::string_view text) {
  std::string bytes;
  store.CopyTo(0, store.size(), bytes);
  ASSERT_EQ(Escaped(bytes), Escaped(text));
  ASSERT_EQ(store.size(), text.size());
  const std::vector<model::Row> rows = model::SplitRows(text);
  ASSERT_EQ(store.RowCount(), rows.size()) << Escaped(text);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(store.RowStart(r), rows[r].start) << "row " << r << " of " << Escaped(text);
    ASSERT_EQ(store.RowEnd(r), rows[r].end) << "row " << r << " of " << Escaped(text);
  }
  std::size_t row = 0;
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    while (row + 1 < rows.size() && rows[row + 1].start <= offset) ++row;
    ASSERT_EQ(store.RowOf(offset), row) << "offset " << offset << " of " << Escaped(text);
  }
}

}  // namespace kvt7::testing
