// Which code page a file's bytes are taken in when it is loaded:
//
//   bytes that start with the UTF-8 byte-order mark EF BB BF    -> UTF-8
//   well-formed UTF-8 (see utf8.h) holding at least one sequence of two or
//   more bytes                                                  -> UTF-8
//   anything else                                               -> GBK (936)
//
// Pure ASCII reads the same in every code page and stays GBK. A GBK text is
// taken for UTF-8 only when every one of its non-ASCII bytes happens to form
// well-formed UTF-8, which real Chinese text almost never does. The
// byte-order mark is only recognised, never removed.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/text/code_page.h"

namespace kvt7 {

CodePage DetectCodePage(std::string_view bytes);

// The same rule on an input that arrives in chunks of any size: chunks may
// split the byte-order mark or a UTF-8 sequence anywhere.
class CodePageDetector {
 public:
  void Feed(std::string_view chunk);

  // True once the bytes still to come cannot change the answer: the input
  // began with the byte-order mark, or holds bytes that are not UTF-8.
  bool Decided() const { return bom_ || invalid_; }

  // True while every byte fed so far is below 0x80 (the input so far reads
  // the same in every code page).
  bool AllAscii() const { return !bom_ && !invalid_ && !multibyte_ && carry_size_ == 0; }

  // The answer for the bytes fed so far, taken as the whole input.
  CodePage Result() const;

 private:
  void ScanSequences(const unsigned char* p, const unsigned char* end);

  unsigned char head_[3] = {};  // the first bytes, for the byte-order mark
  std::size_t head_size_ = 0;
  unsigned char carry_[4] = {};  // a sequence that the last chunk cut short
  std::size_t carry_size_ = 0;
  bool bom_ = false;
  bool invalid_ = false;
  bool multibyte_ = false;
};

}  // namespace kvt7
