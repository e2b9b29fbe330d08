// A deliberately plain model of find and replace in the text box, for the
// differential fuzz target. It shares no code with the program: the text is
// decoded into characters from its first byte, and every start is tried.
//
//   characters: GBK: a byte 0x81..0xFE and the byte after it, unless that is
//   NUL or there is none; UTF-8: a well-formed sequence (utf8_model.h) that
//   the box shows as one character (not U+2028, U+2029, U+F700..U+F7FF);
//   single-byte code page and every other byte: one byte.
//   match at s: the pattern's bytes at s, starting and ending on characters'
//   starts; with case ignored, a one-byte character that is an ASCII letter
//   also matches the same letter in the other case.
//   whole words: a one-byte character that is an ASCII letter or '_' is a
//   letter, an ASCII digit or '.' a number byte, anything else separates;
//   the character before the match and the match's first one, and the
//   match's last one and the character after it, must not join: two letters
//   or number bytes join, except a number byte followed by a letter.
//   matches one after the other: from the start, each next match searched
//   from the end of the last.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/model/utf8_model.h"

namespace kvt7::model {

enum class Page { kGbk, kSingleByte, kUtf8 };

// starts[i]: a character starts at byte i (and at the end).
inline std::vector<bool> CharStarts(std::string_view text, Page page) {
  std::vector<bool> starts(text.size() + 1, false);
  for (std::size_t i = 0; i < text.size();) {
    starts[i] = true;
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (page == Page::kGbk && b >= 0x81 && b <= 0xFE && i + 1 < text.size() && text[i + 1] != 0) {
      length = 2;
    } else if (page == Page::kUtf8 && b >= 0x80) {
      const Utf8Char c = Utf8SequenceAt(text, i);
      if (c.length >= 2 && c.code != 0x2028 && c.code != 0x2029 &&
          !(c.code >= 0xF700 && c.code <= 0xF7FF)) {
        length = c.length;
      }
    }
    i += length;
  }
  starts[text.size()] = true;
  return starts;
}

struct Search {
  std::string_view text;
  std::vector<bool> starts;
  std::string_view pattern;
  bool match_case = true;
  bool whole_words = false;

  static bool Letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
  static char Lower(unsigned char b) { return static_cast<char>(Letter(b) ? b | 0x20 : b); }

  // 'L' letter, 'N' number byte, 'O' anything else, for the one-byte
  // character at i (a longer character is 'O').
  char ClassAt(std::size_t i) const {
    if (i >= text.size() || !starts[i] || !starts[i + 1]) return 'O';
    const auto b = static_cast<unsigned char>(text[i]);
    if (Letter(b) || b == '_') return 'L';
    if ((b >= '0' && b <= '9') || b == '.') return 'N';
    return 'O';
  }
  // The start of the character that ends just before `end` (end > 0).
  std::size_t CharBefore(std::size_t end) const {
    std::size_t j = end - 1;
    while (!starts[j]) --j;
    return j;
  }
  static bool Joins(char left, char right) {
    return left != 'O' && right != 'O' && !(left == 'N' && right == 'L');
  }

  bool MatchAt(std::size_t s) const {
    const std::size_t n = pattern.size();
    if (n == 0 || s + n > text.size() || !starts[s] || !starts[s + n]) return false;
    for (std::size_t k = 0; k < n; ++k) {
      const auto t = static_cast<unsigned char>(text[s + k]);
      const auto q = static_cast<unsigned char>(pattern[k]);
      if (t == q) continue;
      const bool one_byte = starts[s + k] && starts[s + k + 1];
      if (!match_case && one_byte && Letter(t) && Letter(q) && Lower(t) == Lower(q)) continue;
      return false;
    }
    if (whole_words) {
      if (s > 0) {
        const std::size_t before = CharBefore(s);
        const char left = s - before == 1 ? ClassAt(before) : 'O';
        if (Joins(left, ClassAt(s))) return false;
      }
      if (s + n < text.size()) {
        const std::size_t last = CharBefore(s + n);
        const char left = s + n - last == 1 ? ClassAt(last) : 'O';
        if (Joins(left, ClassAt(s + n))) return false;
      }
    }
    return true;
  }

  // Every start of a match, overlapping ones included.
  std::vector<std::size_t> All() const {
    std::vector<std::size_t> out;
    for (std::size_t s = 0; s < text.size(); ++s) {
      if (MatchAt(s)) out.push_back(s);
    }
    return out;
  }

  // The matches one after the other.
  std::vector<std::size_t> InTurn() const {
    std::vector<std::size_t> out;
    for (std::size_t s = 0; s < text.size();) {
      if (MatchAt(s)) {
        out.push_back(s);
        s += pattern.size();
      } else {
        ++s;
      }
    }
    return out;
  }

  std::string Replaced(std::string_view replacement) const {
    std::string out;
    std::size_t copied = 0;
    for (const std::size_t s : InTurn()) {
      out.append(text.substr(copied, s - copied));
      out.append(replacement);
      copied = s + pattern.size();
    }
    out.append(text.substr(copied));
    return out;
  }
};

}  // namespace kvt7::model
