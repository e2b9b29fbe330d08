// Differential fuzz target: find, count and replace all over the text box's
// store against the plain model that decodes the text from its first byte
// and tries every start. The store's gap is put anywhere, so that matches
// straddle it. Checked: the matches one after the other, counting in slices
// of every budget, Next and Previous from positions across the text, whether
// a match starts at each position, the character boundaries, and replace
// all with its revert, byte for byte.
//
// Input layout: a settings byte (code page = byte % 3, bit 2 match case,
// bit 3 whole words), the pattern's length (byte % 8) and its bytes, the
// replacement's length (byte % 4) and its bytes, a byte placing the gap, a
// byte giving the counting budget, then the text. Pattern, replacement and
// text bytes below 0x80 are mapped onto a small alphabet of letters, digits,
// breaks, NUL and GBK and UTF-8 bytes, so that matches and pairs are
// frequent; bytes from 0x80 on are kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text_search.h"
#include "testing/replace_all.h"
#include "core/document/text_store.h"
#include "fuzz/divergence.h"
#include "fuzz/model/search_model.h"

namespace {

using kvt7::CodePage;
using kvt7::TextFinder;
using kvt7::TextStore;

class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}
  bool empty() const { return at_ >= input_.size(); }
  unsigned Byte() { return empty() ? 0u : static_cast<unsigned char>(input_[at_++]); }
  std::string Bytes(std::size_t n) {
    static const char kAlphabet[] = "aAxX01._ \r\n\0\x81\xB0\xA1\xE4\xB8\xAD\x80\xE2\xA8\xFF(G";
    std::string out;
    for (std::size_t i = 0; i < n && !empty(); ++i) {
      const unsigned b = Byte();
      out += b < 0x80 ? kAlphabet[b % (sizeof kAlphabet - 1)] : static_cast<char>(b);
    }
    return out;
  }

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

std::string Numbers(const std::vector<std::size_t>& values) {
  std::string out;
  for (const std::size_t v : values) out += std::to_string(v) + ",";
  return out;
}

void ExpectNumber(const char* check, std::string_view input, std::size_t expected,
                  std::size_t actual) {
  if (expected != actual) {
    kvt7::fuzz::Diverged(check, input, std::to_string(expected), std::to_string(actual));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Reader reader(input);
  const unsigned settings = reader.Byte();
  const CodePage cp = settings % 3 == 0   ? CodePage::kGbk936
                      : settings % 3 == 1 ? CodePage::kSingleByte
                                          : CodePage::kUtf8;
  const kvt7::model::Page page = settings % 3 == 0   ? kvt7::model::Page::kGbk
                                 : settings % 3 == 1 ? kvt7::model::Page::kSingleByte
                                                     : kvt7::model::Page::kUtf8;
  const kvt7::FindOptions options{(settings & 4) != 0, (settings & 8) != 0};
  const std::string pattern = reader.Bytes(reader.Byte() % 8);
  const std::string replacement = reader.Bytes(reader.Byte() % 4);
  const unsigned gap_byte = reader.Byte();
  const std::size_t budget = 1 + reader.Byte() % 64;
  std::string text;
  while (!reader.empty()) text += reader.Bytes(256);

  kvt7::model::Search model{text, kvt7::model::CharStarts(text, page), pattern, options.match_case,
                            options.whole_words};
  TextStore store{std::string(text)};
  store.PrepareEdit(text.size() * gap_byte / 255);
  const TextFinder finder(pattern, cp, options);

  for (std::size_t i = 0; i <= text.size(); ++i) {
    kvt7::fuzz::ExpectTrue("IsCharBoundary", input,
                           kvt7::IsCharBoundary(store, i, cp) == model.starts[i]);
  }

  const std::vector<std::size_t> in_turn = model.InTurn();
  std::vector<std::size_t> found;
  finder.ForEach(store, 0, text.size(), [&found](std::size_t start) {
    found.push_back(start);
    return true;
  });
  kvt7::fuzz::ExpectSame("matches one after the other", input, Numbers(in_turn), Numbers(found));
  std::size_t counted = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const TextFinder::Count count = finder.CountFrom(store, pos, budget);
    kvt7::fuzz::ExpectTrue("CountFrom moves on", input, count.next > pos);
    counted += count.matches;
    pos = count.next;
  }
  ExpectNumber("CountFrom in slices", input, in_turn.size(), counted);

  const std::vector<std::size_t> all = model.All();
  const std::size_t step = text.size() <= 256 ? 1 : text.size() / 64;
  for (std::size_t from = 0; from <= text.size() + 1; from += step) {
    std::size_t next = TextFinder::npos, previous = TextFinder::npos;
    for (const std::size_t m : all) {
      if (m >= from && next == TextFinder::npos) next = m;
      if (m < from) previous = m;
    }
    ExpectNumber("Next", input, next, finder.Next(store, from));
    ExpectNumber("Previous", input, previous, finder.Previous(store, from));
    ExpectNumber("MatchesAt", input, model.MatchAt(from), finder.MatchesAt(store, from));
  }

  std::string new_text;
  const kvt7::ReplaceAllResult result =
      kvt7::testing::FindAndReplaceAll(store, finder, replacement, new_text);
  const std::string replaced = model.Replaced(replacement);
  kvt7::fuzz::ExpectSame("replace all", input, replaced, new_text);
  kvt7::ApplyReplaceAll(store, result);
  std::string bytes;
  store.CopyTo(0, store.size(), bytes);
  kvt7::fuzz::ExpectSame("replace all applied", input, replaced, bytes);
  store.PrepareEdit(store.size() * (255 - gap_byte) / 255);
  kvt7::RevertReplaceAll(store, result);
  bytes.clear();
  store.CopyTo(0, store.size(), bytes);
  kvt7::fuzz::ExpectSame("replace all reverted", input, text, bytes);
  return 0;
}
