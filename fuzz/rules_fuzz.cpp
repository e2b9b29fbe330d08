// Differential fuzz target: stepping by rule against the plain model
// (fuzz/model/rules_model.h), in every code page: the conversion of the
// working text and the streaming one, in pieces; the plain block written out
// as block lines gives the conversion without rules; removal with the same
// settings and rules, in memory and streamed, gives the text's lines back.
//
// Input layout: [rules: 4 bytes] then as the convert target, read from the
// end: [text] [start-line text] [dwell text] [lengths] [contact] [port].
//   byte 0: bits 0-4 skip blank, comment, tape, name, end; bits 5-6 block
//           delete (0 same, 1 prefix, 2 skip, 3 same); bit 7 UTF-8 instead
//           of GBK
//   byte 1: bits 0-2 only motion, rapid, tool change; bits 3-5 every K
//           (0 counts as 1); bits 6-7 the block lines (none, M01, seconds,
//           one line with every placeholder and a GBK comment)
//   byte 2: N multiple K (0: none)
//   byte 3: the end line (0: none, else the value less 1)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/convert/rule_steps.h"
#include "core/convert/single_step.h"
#include "core/convert/step_check.h"
#include "core/convert/step_rules.h"
#include "core/convert/stream_convert.h"
#include "core/document/working_text.h"
#include "core/text/code_page.h"
#include "core/text/gcode_line.h"
#include "fuzz/chunking.h"
#include "fuzz/divergence.h"
#include "fuzz/model/break_model.h"
#include "fuzz/model/number_model.h"
#include "fuzz/model/rules_model.h"
#include "fuzz/step_case.h"

namespace {

using kvt7::CodePage;
using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

const std::vector<std::string> kBlockLines[] = {
    {},
    {"M01"},
    {"{mode}{port}", "G04 P{seconds}"},
    {"(\xB5\xA5\xB2\xBD){mode}{port} {dwell}={seconds}s"},
};

kvt7::TStepRules ProgramRules(const kvt7::model::Rules& r) {
  kvt7::TStepRules rules;
  rules.SkipBlank = r.skip_blank;
  rules.SkipComment = r.skip_comment;
  rules.SkipTape = r.skip_tape;
  rules.SkipName = r.skip_name;
  rules.SkipEnd = r.skip_end;
  rules.OnlyMotion = r.only_motion;
  rules.OnlyRapid = r.only_rapid;
  rules.OnlyToolChange = r.only_tool;
  rules.OnlyNMultiple = r.only_n;
  rules.EndLineText = r.end_line_text;
  rules.Every = r.every;
  rules.BlockDelete = r.block_delete == 1   ? kvt7::BlockDeleteMode::kPrefix
                      : r.block_delete == 2 ? kvt7::BlockDeleteMode::kSkip
                                            : kvt7::BlockDeleteMode::kSame;
  rules.BlockLines = r.block_lines;
  return rules;
}

std::string Streamed(std::string_view text, const kvt7::TStepSettings& settings,
                     const kvt7::TStepRules& rules, CodePage cp, std::uint64_t salt) {
  std::string out;
  kvt7::StreamConverter converter(
      settings, rules, cp, [&](std::string_view piece) { out.append(piece); },
      1 + text.size() % 61);
  for (const std::string_view piece : kvt7::fuzz::Pieces(text, salt)) converter.Feed(piece);
  converter.Finish();
  return out;
}

// Whether a word's number text was cut short.
bool TextCut(const kvt7::GcodeLineReader& reader) {
  for (const kvt7::GcodeWord& w : reader.Words()) {
    if (w.text_cut) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kvt7::model::Rules r;
  r.skip_blank = (data[0] & 1) != 0;
  r.skip_comment = (data[0] & 2) != 0;
  r.skip_tape = (data[0] & 4) != 0;
  r.skip_name = (data[0] & 8) != 0;
  r.skip_end = (data[0] & 16) != 0;
  r.block_delete = (data[0] >> 5) & 3;
  if (r.block_delete == 3) r.block_delete = 0;
  const bool utf8 = (data[0] & 128) != 0;
  r.only_motion = (data[1] & 1) != 0;
  r.only_rapid = (data[1] & 2) != 0;
  r.only_tool = (data[1] & 4) != 0;
  r.every = (data[1] >> 3) & 7;
  r.block_lines = kBlockLines[data[1] >> 6];
  r.only_n = data[2];
  if (data[3] != 0) r.end_line_text = std::to_string(data[3] - 1);

  const kvt7::fuzz::Case c = kvt7::fuzz::ReadCase(input.substr(4));
  // A NUL byte refuses the input (the convert target checks that).
  if (kvt7::model::FirstNul(c.text) != std::string_view::npos) return 0;
  const CodePage cp = utf8 ? CodePage::kUtf8 : CodePage::kGbk936;
  const bool gbk = !utf8;
  const kvt7::TStepSettings settings = kvt7::fuzz::ProgramSettings(c.settings);
  const kvt7::TStepRules rules = ProgramRules(r);

  // The conversion: the working text replaced by it, as Process leaves it.
  const kvt7::model::Lines lines = kvt7::model::SplitLines(c.text, gbk);
  const std::string expected =
      kvt7::model::Normalize(kvt7::model::ConvertByRule(lines, c.settings, r), gbk);
  // The reader's two paths, with and without the words' text, read each line
  // alike; the words' letters are the model's.
  for (const std::string& line : lines.lines) {
    kvt7::GcodeLineReader with_words(true);
    kvt7::GcodeLineReader facts_only;
    const kvt7::GcodeLine a = with_words.Read(line);
    const kvt7::GcodeLine& b = facts_only.Read(line);
    const auto facts = [](const kvt7::GcodeLine& l) {
      return std::to_string(static_cast<int>(l.kind)) + " " + std::to_string(l.block_delete) +
             std::to_string(l.block_delete_digit) + std::to_string(l.axis) +
             std::to_string(l.non_motion_g) + std::to_string(l.tool_change) +
             std::to_string(l.end_word) + std::to_string(l.call) + " " + std::to_string(l.motion) +
             " " + std::to_string(l.compensation) + " " + std::to_string(l.n_word) + " " +
             std::to_string(l.n_value) + " " + std::to_string(l.step_like) + " " +
             std::to_string(l.words);
    };
    ExpectSame("GcodeLineReader with and without words", input, facts(a), facts(b));
    const kvt7::model::ReadLine read = kvt7::model::Read(line);
    std::string model_words, program_words;
    for (const kvt7::model::Word& w : read.words) {
      model_words += w.letter + w.sign + w.whole + (w.point ? "." : "") + w.fraction + " ";
    }
    if (with_words.Words().size() == a.words) {
      for (const kvt7::GcodeWord& w : with_words.Words()) {
        program_words += w.letter + std::string(w.Text()) + " ";
      }
      if (!TextCut(with_words))
        ExpectSame("GcodeLineReader words", input, model_words, program_words);
    }
  }

  kvt7::WorkingText working(cp);
  working.ReplaceText(c.text);
  kvt7::WorkingText processed(cp);
  processed.ReplaceText(kvt7::ConvertToSingleStep(working, settings, rules));
  ExpectSame("ConvertToSingleStep with rules", input, expected, processed.Text());
  ExpectSame("StreamConverter with rules", input, expected,
             Streamed(c.text, settings, rules, cp, size));

  // The plain block written out as block lines is the conversion without
  // rules.
  kvt7::TStepRules written_out;
  written_out.BlockLines = {"{mode}{port}", "G04P{dwell}"};
  ExpectSame("plain block lines", input, kvt7::ConvertToSingleStep(working, settings),
             kvt7::ConvertToSingleStep(working, settings, written_out));

  // The check streamed is the check of the working text.
  const auto listed = [](const std::vector<kvt7::StepWarning>& warnings) {
    std::string out;
    for (const kvt7::StepWarning& w : warnings) {
      out += std::to_string(w.line) + std::string(kvt7::StepWarningName(w.kind)) + " ";
    }
    return out;
  };
  std::vector<kvt7::StepWarning> streamed_warnings;
  kvt7::StreamStepChecker checker(
      settings, rules, cp, [&](const kvt7::StepWarning& w) { streamed_warnings.push_back(w); });
  for (const std::string_view piece : kvt7::fuzz::Pieces(c.text, size + 2)) checker.Feed(piece);
  checker.Finish();
  ExpectSame("StreamStepChecker", input, listed(kvt7::CheckSteps(working, settings, rules)),
             listed(streamed_warnings));

  // Removal with the same settings and rules gives the lines back, unless a
  // lead byte ended the text and took the CR of its break along.
  const bool lead_at_end = gbk && !c.text.empty() && !lines.ends_with_break &&
                           static_cast<unsigned char>(c.text.back()) >= 0x81 &&
                           static_cast<unsigned char>(c.text.back()) <= 0xFE;
  if (lead_at_end) return 0;
  std::string back;
  for (const std::string& line : lines.lines) back += line + "\r\n";
  // Reading the block from the text needs a block that the templates read
  // back: a port the window offers, a dwell in its plain form.
  const auto dwell = kvt7::model::ParseNumber(c.settings.dwell_text);
  const bool readable = c.settings.port_index >= -1 && c.settings.port_index <= 15 && dwell &&
                        kvt7::model::FormatNumber(*dwell) == c.settings.dwell_text;
  for (const bool read_block : {false, true}) {
    if (read_block && !readable) continue;
    std::string removed;
    const kvt7::RuleStepsResult result =
        kvt7::ReplaceRuleSteps(processed, settings, read_block, rules, std::nullopt, cp, removed);
    ExpectTrue("ReplaceRuleSteps finds the blocks", input, result.ok());
    ExpectSame("ReplaceRuleSteps", input, back, removed);
    // A dwell text with a NUL byte makes a processed text that a stream
    // refuses.
    if (kvt7::model::FirstNul(processed.Text()) != std::string_view::npos) continue;
    std::string streamed;
    kvt7::StreamRuleStepReplacer replacer(
        settings, read_block, rules, std::nullopt, cp,
        [&](std::string_view piece) { streamed.append(piece); }, 1 + size % 61);
    for (const std::string_view piece : kvt7::fuzz::Pieces(processed.Text(), size + 1)) {
      replacer.Feed(piece);
    }
    ExpectTrue("StreamRuleStepReplacer finds the blocks", input, replacer.Finish().ok());
    ExpectSame("StreamRuleStepReplacer", input, back, streamed);
  }
  return 0;
}
