// A deliberately plain model of stepping by rule, written from its wording,
// for the differential fuzz target. It shares no code with the program.
//
//   A line is read after its comments are cut out: "(" to the next ")" (or
//   the end), ";" to the end. A comment separates what stands before and
//   after it. Spaces and tabs count for nothing. A "/" first, with an
//   optional digit 1-9, marks block delete. "%" first: a tape line. ":" and
//   digits: a name line. Otherwise each piece between comments must be
//   words, a letter then an optional sign and digits with an optional point
//   and digits, or a point and digits; else the line is unreadable.
//   Kinds: blank, comment, tape, name (one O word of digits, or ":" and
//   digits), ordinary, unreadable.
//
//   Modal state over the lines: the motion mode, cutter compensation (G41
//   G42 on, G40 off), canned cycle (G73 G74 G76 G81-G89, ended by G80 or any
//   other motion code), the program end (the first M2 or M30, or the second
//   tape line). An unreadable line changes nothing.
//
//   The rules in order: start line, end line, skipped kinds, block delete
//   skip, only-kinds (an unreadable line is of every one), then every K.
//   The block: the template lines with {mode} {port} {dwell} {seconds}, each
//   line with the line's own mark in front when block delete is prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/model/break_model.h"
#include "fuzz/model/number_model.h"
#include "fuzz/model/step_model.h"

namespace kvt7::model {

struct Rules {
  bool skip_blank = false, skip_comment = false, skip_tape = false, skip_name = false,
       skip_end = false;
  bool only_motion = false, only_rapid = false, only_tool = false;
  std::int64_t only_n = 0;
  std::string end_line_text;
  int every = 1;
  int block_delete = 0;  // 0 same, 1 prefix, 2 skip
  std::vector<std::string> block_lines;
};

struct Word {
  char letter;
  std::string sign, whole, fraction;  // digits as written
  bool point = false;
};

struct ReadLine {
  std::string kind;  // blank comment tape name ordinary unreadable
  std::string mark;  // "", "/", "/N"
  std::vector<Word> words;
};

inline bool Blank(char c) { return c == ' ' || c == '\t'; }
inline bool Digit(char c) { return c >= '0' && c <= '9'; }
inline bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline ReadLine Read(std::string_view line) {
  ReadLine r;
  // The pieces between comments, spaces left out.
  std::vector<std::string> pieces(1);
  bool comment = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '(') {
      comment = true;
      const std::size_t close = line.find(')', i);
      if (close == std::string_view::npos) break;
      i = close;
      pieces.emplace_back();
    } else if (line[i] == ';') {
      comment = true;
      break;
    } else if (!Blank(line[i])) {
      pieces.back() += line[i];
    }
  }
  std::string& first = pieces.front();
  if (!first.empty() && first[0] == '%') {
    r.kind = "tape";
    return r;
  }
  // A '%' inside a comment after code counts for nothing; before the first
  // comment the piece holds it.
  if (!first.empty() && first[0] == '/') {
    r.mark = "/";
    first.erase(0, 1);
    if (!first.empty() && first[0] >= '1' && first[0] <= '9') {
      r.mark += first[0];
      first.erase(0, 1);
    }
  }
  if (r.mark.empty() && !first.empty() && first[0] == ':') {
    bool digits = first.size() > 1;
    for (std::size_t i = 1; i < first.size(); ++i) digits = digits && Digit(first[i]);
    bool rest_empty = true;
    for (std::size_t p = 1; p < pieces.size(); ++p) rest_empty = rest_empty && pieces[p].empty();
    r.kind = digits && rest_empty ? "name" : "unreadable";
    return r;
  }
  for (const std::string& piece : pieces) {
    std::size_t i = 0;
    while (i < piece.size()) {
      if (!Letter(piece[i])) {
        r.kind = "unreadable";
        r.words.clear();
        return r;
      }
      Word w;
      w.letter = static_cast<char>(piece[i] & ~0x20);
      ++i;
      if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) w.sign = piece[i++];
      while (i < piece.size() && Digit(piece[i])) w.whole += piece[i++];
      if (i < piece.size() && piece[i] == '.') {
        w.point = true;
        ++i;
        while (i < piece.size() && Digit(piece[i])) w.fraction += piece[i++];
      }
      if (w.whole.empty() && w.fraction.empty()) {
        r.kind = "unreadable";
        r.words.clear();
        return r;
      }
      r.words.push_back(w);
    }
  }
  if (r.words.empty()) {
    r.kind = comment ? "comment" : "blank";
  } else if (r.words.size() == 1 && r.words[0].letter == 'O' && r.words[0].sign.empty() &&
             !r.words[0].point) {
    r.kind = "name";
  } else {
    r.kind = "ordinary";
  }
  return r;
}

// The word's value as a plain decimal: no leading zeros, no trailing zeros
// after the point ("04" "4", "38.20" "38.2", "4.0" "4").
inline std::string Plain(const Word& w) {
  std::string whole = w.whole;
  while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
  if (whole.empty()) whole = "0";
  std::string fraction = w.fraction;
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = w.sign == "-" ? "-" : "";
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

inline bool IsMotionCode(const std::string& g) {
  static const char* const kCodes[] = {"0",    "1",  "2",  "3",  "33", "38.2", "38.3", "38.4",
                                       "38.5", "73", "74", "76", "80", "81",   "82",   "83",
                                       "84",   "85", "86", "87", "88", "89"};
  for (const char* c : kCodes) {
    if (g == c) return true;
  }
  return false;
}

struct State {
  std::string motion;  // "" unknown
  bool comp = false, cycle = false, ended = false;
  int tapes = 0;
};

struct Facts {
  ReadLine line;
  bool after_end = false;
  std::string motion;
  bool comp = false, cycle = false;
};

inline Facts Next(State& s, std::string_view text) {
  Facts f;
  f.line = Read(text);
  if (f.line.kind != "unreadable") {
    bool end = f.line.kind == "tape" && ++s.tapes == 2;
    for (const Word& w : f.line.words) {
      const std::string v = Plain(w);
      if (w.letter == 'M' && (v == "2" || v == "30")) end = true;
      if (w.letter == 'G' && IsMotionCode(v)) {
        s.motion = v;
        s.cycle =
            v == "73" || v == "74" || v == "76" || (v.size() == 2 && v[0] == '8' && v != "80");
      }
      if (w.letter == 'G' && (v == "41" || v == "42")) s.comp = true;
      if (w.letter == 'G' && v == "40") s.comp = false;
    }
    if (end) s.ended = true;
    if (end || s.ended) f.after_end = true;
  } else {
    f.after_end = s.ended;
  }
  f.motion = s.motion;
  f.comp = s.comp;
  f.cycle = s.cycle;
  return f;
}

inline bool Has(const ReadLine& r, char letter, const char* plain) {
  for (const Word& w : r.words) {
    if (w.letter == letter && Plain(w) == plain) return true;
  }
  return false;
}

// The mark of the block after the line: nothing (no block), or its prefix.
inline std::optional<std::string> Place(const Facts& f, std::int64_t number, std::int64_t& passed,
                                        const StepSettings& settings, const Rules& rules) {
  const std::int64_t start = ParseNumber(settings.start_line_text).value_or(1);
  if (number < start) return std::nullopt;
  if (!rules.end_line_text.empty()) {
    if (const auto end = ParseNumber(rules.end_line_text); end && number > *end) {
      return std::nullopt;
    }
  }
  const std::string& k = f.line.kind;
  if ((rules.skip_blank && k == "blank") || (rules.skip_comment && k == "comment") ||
      (rules.skip_tape && k == "tape") || (rules.skip_name && k == "name") ||
      (rules.skip_end && f.after_end)) {
    return std::nullopt;
  }
  if (rules.block_delete == 2 && !f.line.mark.empty()) return std::nullopt;
  if ((rules.only_motion || rules.only_rapid || rules.only_tool || rules.only_n > 0) &&
      k != "unreadable") {
    bool axis = false, tool = false, n_multiple = false;
    for (const Word& w : f.line.words) {
      if (std::string_view("XYZABCUVW").find(w.letter) != std::string_view::npos) axis = true;
      if (w.letter == 'T') tool = true;
      // The last N word with a whole value counts; a value of more than 18
      // digits is taken as 10^18.
      if (w.letter == 'N' && Plain(w).find('.') == std::string::npos) {
        std::string digits = w.whole;
        while (!digits.empty() && digits[0] == '0') digits.erase(0, 1);
        const std::int64_t v = digits.empty()       ? 0
                               : digits.size() > 18 ? 1000000000000000000
                                                    : std::stoll(digits);
        n_multiple = rules.only_n > 0 && v % rules.only_n == 0;
      }
    }
    tool = tool || Has(f.line, 'M', "6");
    const bool motion =
        axis && !Has(f.line, 'G', "4") && !Has(f.line, 'G', "10") && !Has(f.line, 'G', "92");
    if (!((rules.only_motion && motion) || (rules.only_rapid && motion && f.motion == "0") ||
          (rules.only_tool && tool) || n_multiple)) {
      return std::nullopt;
    }
  }
  const int every = rules.every < 1 ? 1 : rules.every;
  if (passed++ % every != 0) return std::nullopt;
  return rules.block_delete == 1 ? f.line.mark : std::string();
}

inline std::string Seconds(const std::string& dwell) {
  const std::optional<std::int32_t> v = ParseNumber(dwell);
  if (!v) return dwell;
  const std::int64_t ms = *v;
  const std::int64_t a = ms < 0 ? -ms : ms;
  std::string out = (ms < 0 ? "-" : "") + std::to_string(a / 1000);
  std::string frac = std::to_string(1000 + a % 1000).substr(1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  return out;
}

inline std::string Block(const StepSettings& s, const Rules& rules, const std::string& mark) {
  const std::vector<std::string> lines =
      rules.block_lines.empty() ? std::vector<std::string>{"{mode}{port}", "G04P{dwell}"}
                                : rules.block_lines;
  std::string port = s.port_index < 9 ? "0" : "";
  port += FormatNumber(s.port_index + 1);
  std::string out;
  for (const std::string& t : lines) {
    out += mark;
    for (std::size_t i = 0; i < t.size();) {
      const std::string_view rest = std::string_view(t).substr(i);
      if (rest.substr(0, 6) == "{mode}") {
        out += s.contact_index == 0 ? "M3" : "M4";
        i += 6;
      } else if (rest.substr(0, 6) == "{port}") {
        out += port;
        i += 6;
      } else if (rest.substr(0, 7) == "{dwell}") {
        out += s.dwell_text;
        i += 7;
      } else if (rest.substr(0, 9) == "{seconds}") {
        out += Seconds(s.dwell_text);
        i += 9;
      } else {
        out += t[i++];
      }
    }
    out += "\r\n";
  }
  return out;
}

// The conversion by rule: each line, CR LF, and the block where the rules put
// one (before the working text's break rule runs over it).
inline std::string ConvertByRule(const Lines& text, const StepSettings& settings,
                                 const Rules& rules) {
  State state;
  std::int64_t passed = 0;
  std::string out;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const Facts f = Next(state, text.lines[i]);
    out += text.lines[i];
    out += "\r\n";
    if (const auto mark = Place(f, static_cast<std::int64_t>(i) + 1, passed, settings, rules)) {
      out += Block(settings, rules, *mark);
    }
  }
  return out;
}

}  // namespace kvt7::model
