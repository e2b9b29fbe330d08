// A small reader of part program lines: what a line is (blank, comment, tape,
// name, an ordinary line of words, or unreadable) and the facts of its words
// that the stepping rules and the check need, and over the lines in order the
// modal state they leave (motion mode, cutter compensation, canned cycle,
// program end). It never changes a line: it only reads it.
//
// Reading a line (its bytes without the break):
// - Spaces and tabs are skipped anywhere, also inside a number ("X1 0" is
//   X10). A comment is "(" up to the next ")" (no nesting; an unclosed "("
//   runs to the end of the line), or ";" to the end of the line. A comment
//   ends a word that is still open.
// - A "/" before anything else but spaces, optionally followed by one digit
//   1-9, marks a block-delete line; the rest is read as usual.
// - A word is a letter (either case) followed by a number: an optional sign,
//   then digits with an optional decimal point and digits, or a point and
//   digits ("G1", "X-.5", "F 1200", "N0010").
// - A line whose first byte other than a space or tab is "%" is a tape line,
//   whatever follows. ":" and digits at the start is a name line.
// - Anything else outside comments ("#1=2", "[", a letter without a number
//   as in "o100 sub", a byte of 0x80 or above, a lone CR or LF) makes the line
//   unreadable. Only ASCII bytes are looked at, so GBK and UTF-8 text inside
//   comments is safe: "(", ")" and ";" are never the trail byte of a pair.
//
// The reader takes a line whole or in pieces (as a stream brings it), holds
// no more than a fixed few hundred bytes whatever the line's length, and
// allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kvt7 {

enum class GcodeLineKind : std::uint8_t {
  kBlank,       // nothing but spaces and tabs (after a block-delete mark, if any)
  kComment,     // comments only
  kTape,        // the first byte other than a space or tab is '%'
  kName,        // one O word of digits only, with optional comments; or ':' and digits
  kOrdinary,    // words (with optional comments)
  kUnreadable,  // anything else
};

// The number of a word as written.
struct GcodeNumber {
  bool negative = false;
  bool plus = false;                 // a "+" was written
  bool point = false;                // a decimal point was written
  std::uint64_t whole = 0;           // the digits before the point (saturating at 10^18)
  std::uint8_t digits = 0;           // how many digits before the point (saturating)
  std::uint32_t fraction = 0;        // the first up to 9 digits after the point
  std::uint8_t fraction_digits = 0;  // how many digits `fraction` holds
  bool fraction_rest = false;        // a digit other than 0 after the first 9

  // Whether the value is a whole number (no digit but 0 after the point).
  bool IsWhole() const { return fraction == 0 && !fraction_rest; }
  // The value times ten when it has at most one decimal other than 0 (G38.2
  // gives 382, G04 gives 40), else -1; -1 for negative values too.
  std::int64_t Tenths() const;
  // The value (decimals past the ninth that are not 0 are dropped).
  double Value() const;
};

struct GcodeWord {
  static constexpr std::size_t kTextMax = 22;

  char letter = 0;                    // upper case
  bool lower = false;                 // written in lower case
  std::uint8_t text_size = 0;         // bytes of `text` in use
  bool text_cut = false;              // the number's text was longer than kTextMax
  std::array<char, kTextMax> text{};  // the number as written, spaces left out
  GcodeNumber number;

  std::string_view Text() const { return std::string_view(text.data(), text_size); }
};

// The facts of one line.
struct GcodeLine {
  GcodeLineKind kind = GcodeLineKind::kBlank;
  bool block_delete = false;
  char block_delete_digit = 0;  // '1'..'9' after the '/', or 0
  bool comment = false;         // the line holds a comment
  std::uint16_t words = 0;      // how many words (saturating)

  // Folded from the words (all false on an unreadable line):
  bool axis = false;              // an X Y Z A B C U V W word
  bool non_motion_g = false;      // G4, G10 or G92
  bool tool_change = false;       // a T word or M6
  bool end_word = false;          // M2 or M30 (any leading zeros)
  bool call = false;              // M98 or M99
  std::int16_t motion = -1;       // the last motion code on the line in tenths (G0 0, G38.2 382,
                                  // G80 800), or -1
  std::int8_t compensation = -1;  // the last of G40 (0), G41 (1), G42 (2), or -1
  bool n_word = false;            // an N word with a whole value
  std::int64_t n_value = 0;       // the value of the last such word

  // The line reads like one of the lines the tool writes into a step block,
  // apart from spaces and tabs: "M3" or "M4" and two digits, or "G04P" and a
  // whole number (an optional "-" and digits), in capitals, with nothing else
  // on the line (no comment, no block-delete mark).
  bool step_like = false;

  bool IsUnreadable() const { return kind == GcodeLineKind::kUnreadable; }
};

// The facts that a reader must give exactly; a fact not needed may be left
// as a fresh GcodeLine holds it, and the reader then reads less of a line.
// The kind, the block-delete mark, the comment mark, the word count, the axis
// fact and whether a line holds a T word are always given, as is every fact
// of an unreadable line.
struct GcodeNeeds {
  bool motion = true;        // motion: the value of every G word
  bool compensation = true;  // compensation: the value of every G word
  bool non_motion_g = true;  // non_motion_g, on a line with an axis word (on one
                             // without, it may be left false)
  bool m_codes = true;       // end_word, call, and M6 in tool_change
  bool n_value = true;       // n_word, n_value
  bool step_like = true;     // step_like
};

// Reads one line after the other. Give a line with Read, or in pieces with
// Feed and then End; the words of the last line ended stay readable through
// Words until the next line begins.
class GcodeLineReader {
 public:
  static constexpr std::size_t kMaxWords = 32;

  // What Words gives: nothing (a caller that needs only the facts, which is
  // fastest), the words with their numbers but no text (as fast), or the
  // words with the text of their numbers as written.
  enum class Kept : std::uint8_t { kNone, kValues, kText };

  // `keep_words`: whether Words gives the words with their text.
  // `needs`: the facts to give exactly (all by default).
  explicit GcodeLineReader(bool keep_words = false, const GcodeNeeds& needs = {})
      : GcodeLineReader(keep_words ? Kept::kText : Kept::kNone, needs) {}
  explicit GcodeLineReader(Kept kept, const GcodeNeeds& needs = {})
      : keep_words_(kept != Kept::kNone),
        keep_text_(kept == Kept::kText),
        needs_(needs),
        valued_(static_cast<std::uint8_t>(
            (needs.motion || needs.compensation || needs.non_motion_g ? kValuedG : 0) |
            (needs.m_codes ? kValuedM : 0) | (needs.n_value ? kValuedN : 0))) {}

  // The next bytes of the current line (no break among them).
  void Feed(const char* data, std::size_t size);
  void Feed(std::string_view bytes) { Feed(bytes.data(), bytes.size()); }
  // Ends the current line: its facts. The next Feed begins a new line.
  const GcodeLine& End();
  // A whole line: the same as Feed and End, faster for a short line of
  // words.
  const GcodeLine& Read(std::string_view line);

  // The words of the line last ended, the first kMaxWords of them, in order;
  // empty with Kept::kNone. (With Kept::kNone only the numbers of G, M and N
  // words are read: the facts need no other; with Kept::kValues the words'
  // Text is empty.)
  std::span<const GcodeWord> Words() const { return {words_.data(), word_count_}; }

 private:
  enum class State : std::uint8_t {
    kStart,     // nothing but spaces yet
    kSlash,     // just after the block-delete '/'
    kColon,     // after ':' at the start: digits follow
    kCode,      // between words
    kLetter,    // after a letter: a number must follow
    kSign,      // after the sign: digits or a point must follow
    kWhole,     // in the digits before the point
    kPoint,     // after a point with no digit before it: a digit must follow
    kFraction,  // after the point, with a digit before or after it
    kParen,     // in a "(" comment
    kRest,      // in a ";" comment or the rest of a tape line
    kBad,       // unreadable
  };

  void Begin();
  // The letters' marks in `valued_`: G, M, N.
  static constexpr std::uint8_t kValuedG = 4, kValuedM = 8, kValuedN = 16;
  // What ReadShortLine gives for a line it has read to its end, its kind
  // included (End has nothing left to do).
  static constexpr std::size_t kReadWhole = ~std::size_t{0};

  // Reads the words of a whole line of at most 64 bytes from its start with
  // bit masks of its bytes' classes; gives the offset where the line needs
  // the byte-wise reading (its end when it needs none), or kReadWhole.
  std::size_t ReadShortLine(const char* data, std::size_t size);
  void Byte(unsigned char b);
  // Reads from a state inside the words (kCode to kFraction) without keeping
  // the words' text, until the run ends or the line's state leaves them;
  // gives where it stopped.
  const unsigned char* ReadWords(const unsigned char* p, const unsigned char* end);
  void EndWord();
  // EndWord's two parts: the count and the first words' marks, then the
  // facts of the word's letter and number.
  void CountWord();
  void FoldWord();
  void Digit(unsigned char b);

  bool keep_words_;
  bool keep_text_;
  GcodeNeeds needs_;
  std::uint8_t valued_;  // the letters of the words whose values the facts need
  bool open_ = false;    // a line has begun
  State state_ = State::kStart;
  bool tape_ = false;
  bool colon_name_ = false;
  bool colon_digits_ = false;
  bool o_digits_only_ = false;  // the single word so far is O and digits
  bool step_mode_ = false;      // the first word reads like M3 or M4 and two digits
  bool step_dwell_ = false;     // the first two read like G04 and P and a whole number
  GcodeWord word_;              // the word being read
  GcodeLine line_;
  std::array<GcodeWord, kMaxWords> words_{};
  std::size_t word_count_ = 0;
};

// The modal state that the lines before a line and the line itself leave.
struct GcodeLineState {
  std::int16_t motion = -1;   // the motion mode after the line (tenths, as GcodeLine), or -1
  bool compensation = false;  // cutter radius compensation on after the line
  bool cycle = false;         // a canned cycle active after the line
  bool program_end = false;   // this line is the program end
  bool after_end = false;     // this line is the program end or comes after it
};

// Reads the modal state over the lines in order:
// - motion mode: the last of G0 G1 G2 G3 G33 G38.2-G38.5 G73 G74 G76 G80-G89
//   seen on any line so far;
// - cutter radius compensation: on from G41 or G42, off from G40;
// - canned cycle: active from G73 G74 G76 G81-G89 until G80 or another
//   motion code;
// - the program end: the first line with an M2 or M30 word, or the second
//   tape line; that line and every one after it are after the end.
// An unreadable line changes nothing and is never the program end.
class GcodeProgramReader {
 public:
  // The state after the next line.
  GcodeLineState Next(const GcodeLine& line) {
    Advance(line);
    return state_;
  }
  // The same, read through state().
  void Advance(const GcodeLine& line) {
    // Field by field in place: a whole state built and returned would be read
    // back in wide loads from narrow stores, which stalls.
    GcodeLineState& s = state_;
    s.program_end = false;
    if (line.IsUnreadable()) return;
    if (!s.after_end) {
      if (line.kind == GcodeLineKind::kTape) ++tape_lines_;
      if (line.end_word || tape_lines_ == 2) s.program_end = s.after_end = true;
    }
    if (line.motion >= 0) {
      s.motion = line.motion;
      s.cycle = IsCycle(line.motion);
    }
    if (line.compensation >= 0) s.compensation = line.compensation > 0;
  }
  const GcodeLineState& state() const { return state_; }

 private:
  // G73 G74 G76 G81-G89, in tenths.
  static constexpr bool IsCycle(std::int16_t t) {
    return t == 730 || t == 740 || t == 760 || (t >= 810 && t <= 890 && t % 10 == 0);
  }

  GcodeLineState state_;
  int tape_lines_ = 0;
};

}  // namespace kvt7
