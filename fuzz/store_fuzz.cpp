// Differential fuzz target: the text box's store and its undo history under
// a sequence of edits, whole-text replacements, undos and redos, against the
// plain model that keeps every state whole. After every operation the bytes,
// every row's start and end, the row of every offset and whether undo and
// redo are possible must agree with the model.
//
// Input layout: one byte giving the starting text's length in units of four
// bytes, that text, then operations of an operation byte and its arguments:
//   op % 8 in 0..2  Edit: offset (two bytes), removed length (one byte; a
//                   large removal when op bit 7 is set), inserted length
//                   (one byte, low four bits) and the inserted bytes; the
//                   kind is (op >> 3) % 3
//   3  Undo   4  Redo   5  EndGroup
//   6  ReplaceAll: length (one byte, times two) and the bytes
//   7  a view of the text, the whole text, a release, or ClearHistory,
//      chosen by (op >> 3) % 4, with an offset and a length byte
// Text bytes are mapped so that CR and LF are frequent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text_document.h"
#include "core/document/text_store.h"
#include "fuzz/divergence.h"
#include "fuzz/model/store_model.h"

namespace {

using kvt7::TextDocument;
using kvt7::TextStore;
using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}
  bool empty() const { return at_ >= input_.size(); }
  unsigned Byte() { return empty() ? 0u : static_cast<unsigned char>(input_[at_++]); }
  // `n` text bytes: a quarter CR, a quarter LF, the rest as they are.
  std::string Text(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n && !empty(); ++i) {
      const unsigned b = Byte();
      out += b % 4 == 0 ? '\r' : b % 4 == 1 ? '\n' : static_cast<char>(b);
    }
    return out;
  }

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

void ExpectNumber(const char* check, std::string_view input, std::size_t expected,
                  std::size_t actual) {
  if (expected != actual) {
    kvt7::fuzz::Diverged(check, input, std::to_string(expected), std::to_string(actual));
  }
}

void CheckStore(std::string_view input, const TextStore& store, const std::string& text) {
  std::string bytes;
  store.CopyTo(0, store.size(), bytes);
  ExpectSame("bytes of the store", input, text, bytes);
  const std::vector<kvt7::model::Row> rows = kvt7::model::SplitRows(text);
  ExpectNumber("RowCount", input, rows.size(), store.RowCount());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ExpectNumber("RowStart", input, rows[r].start, store.RowStart(r));
    ExpectNumber("RowEnd", input, rows[r].end, store.RowEnd(r));
  }
  std::size_t row = 0;
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    while (row + 1 < rows.size() && rows[row + 1].start <= offset) ++row;
    ExpectNumber("RowOf", input, row, store.RowOf(offset));
    if (offset < text.size()) {
      ExpectTrue("At", input, store.At(offset) == static_cast<unsigned char>(text[offset]));
    }
  }
}

// An undo or redo changed only [offset, offset + removed) of the text before
// it into [offset, offset + inserted).
void CheckChange(std::string_view input, const std::optional<TextDocument::Change>& change,
                 const std::string& before, const std::string& after) {
  if (!change) return;
  if (change->whole) {
    ExpectTrue("whole change sizes", input,
               change->offset == 0 && change->removed == before.size() &&
                   change->inserted == after.size());
    return;
  }
  ExpectTrue("change inside the text", input,
             change->offset + change->removed <= before.size() &&
                 change->offset + change->inserted <= after.size());
  ExpectSame("bytes before the change", input, before.substr(0, change->offset),
             after.substr(0, change->offset));
  ExpectSame("bytes after the change", input, before.substr(change->offset + change->removed),
             after.substr(change->offset + change->inserted));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Reader in(input);
  const std::string initial = in.Text(in.Byte() * 4);
  TextDocument doc{std::string(initial)};
  kvt7::model::Document model(initial);
  CheckStore(input, doc.store(), model.text());

  while (!in.empty()) {
    const unsigned op = in.Byte();
    const std::string before = model.text();
    const std::size_t length = before.size();
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {
        const std::size_t offset = ((in.Byte() << 8) | in.Byte()) % (length + 1);
        std::size_t remove = (op & 0x80) != 0 ? in.Byte() * 16 : in.Byte() % 8;
        if (remove > length - offset) remove = length - offset;
        const std::string insert = in.Text(in.Byte() % 16);
        const unsigned kind = (op >> 3) % 3;
        doc.Edit(offset, remove, insert, static_cast<TextDocument::EditKind>(kind));
        model.Edit(offset, remove, insert, static_cast<kvt7::model::Kind>(kind));
        break;
      }
      case 3: {
        const auto change = doc.Undo();
        ExpectTrue("Undo possible as in the model", input, change.has_value() == model.Undo());
        CheckChange(input, change, before, model.text());
        break;
      }
      case 4: {
        const auto change = doc.Redo();
        ExpectTrue("Redo possible as in the model", input, change.has_value() == model.Redo());
        CheckChange(input, change, before, model.text());
        break;
      }
      case 5:
        doc.EndGroup();
        model.EndGroup();
        break;
      case 6: {
        const std::string text = in.Text(in.Byte() * 2);
        doc.ReplaceAll(std::string(text));
        model.ReplaceAll(text);
        break;
      }
      default: {
        const std::size_t offset = in.Byte() % (length + 1);
        const std::size_t n = in.Byte() % (length - offset + 1);
        switch ((op >> 3) % 4) {
          case 0:
            ExpectSame("View", input, std::string_view(before).substr(offset, n),
                       doc.store().View(offset, n));
            break;
          case 1:
            ExpectSame("Text", input, before, doc.store().Text());
            break;
          case 2: {
            TextStore copy{std::string(before)};
            copy.Replace(offset, n, "\r\n");
            std::string expected = before;
            expected.replace(offset, n, "\r\n");
            ExpectSame("Release", input, expected, copy.Release());
            CheckStore(input, copy, "");
            break;
          }
          default:
            doc.ClearHistory();
            model = kvt7::model::Document(before);
            break;
        }
        break;
      }
    }
    CheckStore(input, doc.store(), model.text());
    ExpectTrue("CanUndo as in the model", input, doc.CanUndo() == model.CanUndo());
    ExpectTrue("CanRedo as in the model", input, doc.CanRedo() == model.CanRedo());
  }
  return 0;
}
