/*
 * Works both ways between settings and block text. StepBlockTexts fills the block templates with
 * mode, port and dwell and keeps a finished line end for each place form; ReadBlockLines matches
 * lines against the same templates and recovers the settings. The two sides build the block-delete
 * prefix separately and must spell it, and each placeholder, alike, or written blocks can no
 * longer be read. StepRuleNeeds and the StepRuleDecider constructor turn the rules into the facts
 * to read from the lines and into ready flags.
 */
#include "core/convert/step_rules.h"

#include "core/text/line_breaks.h"
#include "core/text/number_text.h"

namespace kvt7 {

namespace {

// The mask has eight bits, so a kind with a value of 8 or more would be lost in the cast.
constexpr std::uint8_t KindBit(GcodeLineKind kind) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(kind));
}

// Index 8 gives "09" and 9 gives "10". For no port, -1, the unsigned sum wraps to 0 and gives
// "00"; in unsigned arithmetic the +1 cannot overflow a signed value.
std::string PortDigits(const TStepSettings& settings) {
  std::string port;
  if (settings.PortIndex < 9) port += '0';
  port += FormatNumberText(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.PortIndex) + 1U));
  return port;
}

// May return a reference into `rules`, which must therefore outlive its use.
const std::vector<std::string>& TemplatesOf(const TStepRules& rules) {
  static const std::vector<std::string> kDefault = {std::string(kDefaultModeLine),
                                                    std::string(kDefaultDwellLine)};
  return rules.BlockLines.empty() ? kDefault : rules.BlockLines;
}

}  // namespace

bool TStepRules::Any() const { return !(*this == TStepRules()); }

// Compares a copy with its block lines cleared, so rules that change only the wording of the block
// still count as default here.
bool TStepRules::PlacesAreDefault() const {
  TStepRules places = *this;
  places.BlockLines.clear();
  return places == TStepRules();
}

std::string FormatDwellSeconds(std::string_view dwell_text) {
  const std::optional<std::int32_t> value = TryParseNumberText(dwell_text);
  // A text that is not a number is passed on unchanged, as {dwell} would write it.
  if (!value) return std::string(dwell_text);
  // Widened to 64 bits first, since -2147483648 has no positive counterpart in 32 bits.
  const std::int64_t ms = *value;
  const std::uint64_t magnitude =
      ms < 0 ? static_cast<std::uint64_t>(-ms) : static_cast<std::uint64_t>(ms);
  std::string text = ms < 0 ? "-" : "";
  text += std::to_string(magnitude / 1000);
  std::uint64_t thousandths = magnitude % 1000;
  if (thousandths != 0) {
    std::string digits = std::to_string(thousandths);
    // Leading zeros are put back before trailing ones are dropped: 1050 leaves 50, which becomes
    // "050" and then "05", giving "1.05". The digits are not all zero here, so the loop below
    // stops in time.
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += '.';
    text += digits;
  }
  return text;
}

std::string FillBlockLine(std::string_view line, const TStepSettings& settings) {
  std::string out;
  out.reserve(line.size() + 8);
  // One pass from left to right; inserted text is not scanned again, so a dwell text that itself
  // holds "{port}" stays as it is. A brace that starts no known placeholder is copied like any
  // other character.
  for (std::size_t i = 0; i < line.size();) {
    const std::string_view rest = line.substr(i);
    if (rest.starts_with("{mode}")) {
      out += settings.ContactIndex == 0 ? "M3" : "M4";
      i += 6;
    } else if (rest.starts_with("{port}")) {
      out += PortDigits(settings);
      i += 6;
    } else if (rest.starts_with("{dwell}")) {
      out += settings.DwellText;
      i += 7;
    } else if (rest.starts_with("{seconds}")) {
      out += FormatDwellSeconds(settings.DwellText);
      i += 9;
    } else {
      out += line[i++];
    }
  }
  return out;
}

StepBlockTexts::StepBlockTexts(const TStepSettings& settings, const TStepRules& rules,
                               std::optional<CodePage> cp) {
  const std::vector<std::string>& templates = TemplatesOf(rules);
  std::vector<std::string> filled;
  for (const std::string& line : templates) {
    filled.push_back(FillBlockLine(line, settings));
    // Looks at the template, because the filled line no longer holds the placeholder.
    uses_port_ = uses_port_ || line.find("{port}") != std::string::npos;
    uses_dwell_ = uses_dwell_ || line.find("{dwell}") != std::string::npos ||
                  line.find("{seconds}") != std::string::npos;
  }
  for (std::size_t form = 0; form < kStepPlaceForms; ++form) {
    std::string prefix;
    // Form 0 has no prefix, form 1 gives "/", form 2 "/1", form 3 "/2" and so on, in front of each
    // block line.
    if (form >= 1) prefix = "/";
    if (form >= 2) prefix += static_cast<char>('0' + form - 1);
    std::string text = "\r\n";
    for (const std::string& line : filled) {
      text += prefix;
      text += line;
      text += "\r\n";
    }
    // The line end follows a whole line and ends with a break, so the rule
    // reads it the same alone as in the text.
    with_block_[form] = cp ? NormalizeBreaks(text, *cp) : text;
    // Its lines as the working text splits them: at each CR LF.
    std::string_view rest = std::string_view(with_block_[form]).substr(2);
    // Relies on the text ending with CR LF, so that a break is found on each pass. A dwell text
    // that holds a break yields more lines than there are templates.
    while (!rest.empty()) {
      const std::size_t at = rest.find("\r\n");
      lines_[form].emplace_back(rest.substr(0, at));
      rest.remove_prefix(at + 2);
    }
  }
}

namespace {

// What a block's placeholders stand for, as far as read.
struct Binding {
  // Each value is empty until its placeholder is first read; a later occurrence, even on another
  // line of the block, must then agree with it.
  std::optional<std::int32_t> contact;
  std::optional<std::int32_t> port_index;
  std::optional<std::int32_t> dwell;
};

bool IsNumberByte(char c, bool point) {
  return (c >= '0' && c <= '9') || c == '-' || (point && c == '.');
}

// Whether `line` from `at` reads as the template from `t` on.
bool MatchTemplate(std::string_view tpl, std::size_t t, std::string_view line, std::size_t at,
                   Binding& b) {
  // Matches recursively, one placeholder or character per call, and succeeds only when template
  // and line end together. Placeholder values go into a copy that replaces `b` only after the rest
  // has matched, so a failed attempt leaves `b` untouched.
  if (t == tpl.size()) return at == line.size();
  const std::string_view rest = tpl.substr(t);
  const std::string_view text = line.substr(at);
  if (rest.starts_with("{mode}")) {
    for (std::int32_t contact = 0; contact < 2; ++contact) {
      if (!text.starts_with(contact == 0 ? "M3" : "M4")) continue;
      if (b.contact && *b.contact != contact) continue;
      Binding next = b;
      next.contact = contact;
      if (MatchTemplate(tpl, t + 6, line, at + 2, next)) {
        b = next;
        return true;
      }
    }
    return false;
  }
  if (rest.starts_with("{port}")) {
    if (text.size() < 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
      return false;
    }
    const std::int32_t port = (text[0] - '0') * 10 + (text[1] - '0');
    // "00" stands for index -1 and "16" for 15; anything above 16 is no port.
    if (port > 16 || (b.port_index && *b.port_index != port - 1)) return false;
    Binding next = b;
    next.port_index = port - 1;
    if (!MatchTemplate(tpl, t + 6, line, at + 2, next)) return false;
    b = next;
    return true;
  }
  const bool dwell = rest.starts_with("{dwell}");
  const bool seconds = rest.starts_with("{seconds}");
  if (dwell || seconds) {
    std::size_t run = 0;
    while (run < text.size() && run < 16 && IsNumberByte(text[run], seconds)) ++run;
    // Tries the longest number first and shortens it, because the template may go on with a digit:
    // with "P{dwell}0" and "P5000", 5000 leaves nothing for the "0", while 500 fits. The limit of
    // 16 bytes is enough for the longest 32-bit value in either form.
    for (std::size_t n = run; n > 0; --n) {
      const std::string_view number = text.substr(0, n);
      std::optional<std::int32_t> value;
      if (dwell) {
        value = TryParseNumberText(number);
        // Accepts only the spelling the writer would produce, so "0500" is not read as a dwell.
        if (value && FormatNumberText(*value) != number) value.reset();
      } else {
        // Seconds back to milliseconds: whole seconds and up to three
        // decimals, written as FormatDwellSeconds writes them.
        const bool negative = number.front() == '-';
        const std::string_view digits = number.substr(negative ? 1 : 0);
        const std::size_t point = digits.find('.');
        const std::string_view whole = digits.substr(0, point);
        // Joins whole seconds and decimals padded to three places: "1.5" becomes "1500". "1.50"
        // gives the same number but is turned down below, since it would be written back as "1.5".
        std::string ms(whole);
        if (point != std::string_view::npos) {
          const std::string_view decimals = digits.substr(point + 1);
          if (decimals.size() > 3) continue;
          ms += decimals;
          ms.append(3 - decimals.size(), '0');
        } else {
          ms += "000";
        }
        if (whole.empty()) continue;
        value = TryParseNumberText((negative ? "-" : "") + ms);
        if (value && FormatDwellSeconds(FormatNumberText(*value)) != number) value.reset();
      }
      // Both forms are kept in milliseconds, so a block with {dwell} as 1500 and {seconds} as 1.5
      // agrees.
      if (!value || (b.dwell && *b.dwell != *value)) continue;
      Binding next = b;
      next.dwell = value;
      if (MatchTemplate(tpl, t + (dwell ? 7 : 9), line, at + n, next)) {
        b = next;
        return true;
      }
    }
    return false;
  }
  if (text.empty() || text[0] != tpl[t]) return false;
  return MatchTemplate(tpl, t + 1, line, at + 1, b);
}

}  // namespace

std::optional<TStepSettings> ReadBlockLines(const std::vector<std::string_view>& lines,
                                            const TStepRules& rules, std::int8_t place,
                                            const TStepSettings& given, std::size_t* bad_line) {
  const std::vector<std::string>& templates = TemplatesOf(rules);
  std::string prefix;
  if (place >= 1) prefix = "/";
  if (place >= 2) prefix += static_cast<char>('0' + place - 1);
  // Shared by all lines of the block, so that they must agree on mode, port and dwell.
  Binding b;
  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (i >= lines.size() || !lines[i].starts_with(prefix) ||
        !MatchTemplate(templates[i], 0, lines[i].substr(prefix.size()), 0, b)) {
      // The index of the first line that is missing or does not match.
      if (bad_line != nullptr) *bad_line = i;
      return std::nullopt;
    }
  }
  if (lines.size() != templates.size()) {
    // All templates matched, so the lines left over are surplus and this is the index of the first
    // of them.
    if (bad_line != nullptr) *bad_line = templates.size();
    return std::nullopt;
  }
  // Values that no template mentions, and the start line, stay as given.
  TStepSettings settings = given;
  if (b.contact) settings.ContactIndex = *b.contact;
  if (b.port_index) settings.PortIndex = *b.port_index;
  if (b.dwell) settings.DwellText = FormatNumberText(*b.dwell);
  return settings;
}

GcodeNeeds StepRuleNeeds(const TStepRules& rules) {
  // The kinds, the block-delete mark and the tape lines of the program end
  // are always read; the axis words too.
  GcodeNeeds needs;
  needs.motion = rules.OnlyRapid;  // the motion mode, from every line before
  // This and step_like stay off whatever the rules say. StepChecker looks at both, so its reader
  // must not be limited to these needs.
  needs.compensation = false;
  needs.non_motion_g = rules.OnlyMotion || rules.OnlyRapid;
  needs.m_codes = rules.SkipEnd || rules.OnlyToolChange;
  needs.n_value = rules.OnlyNMultiple > 0;
  needs.step_like = false;
  return needs;
}

// Settles odd values once: an Every below 1 counts as 1, and an OnlyNMultiple of 0 or less becomes
// 0, which leaves that rule off.
StepRuleDecider::StepRuleDecider(const TStepSettings& settings, const TStepRules& rules)
    : start_(ParseNumberText(settings.StartLineText, 1)),
      skip_end_(rules.SkipEnd),
      skip_block_delete_(rules.BlockDelete == BlockDeleteMode::kSkip),
      prefix_(rules.BlockDelete == BlockDeleteMode::kPrefix),
      only_motion_(rules.OnlyMotion),
      only_rapid_(rules.OnlyRapid),
      only_tool_(rules.OnlyToolChange),
      only_n_(rules.OnlyNMultiple > 0 ? rules.OnlyNMultiple : 0),
      every_(rules.Every < 1 ? 1 : rules.Every) {
  if (!rules.EndLineText.empty()) {
    // An end line that is empty or not a number leaves end_ at its initial value.
    if (const std::optional<std::int32_t> end = TryParseNumberText(rules.EndLineText)) end_ = *end;
  }
  if (rules.SkipBlank) skip_kinds_ |= KindBit(GcodeLineKind::kBlank);
  if (rules.SkipComment) skip_kinds_ |= KindBit(GcodeLineKind::kComment);
  if (rules.SkipTape) skip_kinds_ |= KindBit(GcodeLineKind::kTape);
  if (rules.SkipName) skip_kinds_ |= KindBit(GcodeLineKind::kName);
  // True when at least one rule limits blocks to certain lines.
  only_ = only_motion_ || only_rapid_ || only_tool_ || only_n_ > 0;
}

}  // namespace kvt7
