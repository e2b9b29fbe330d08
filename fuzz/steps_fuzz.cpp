// Differential fuzz target: step blocks found, removed and replaced, in
// memory (FindStepBlocks, RemoveStepBlocks on the working text) and streamed
// (StreamStepFinder, StreamStepReplacer), against the plain model, in every
// code page; and the removal property: removing from the start line what
// Process inserted gives the text's lines back, each followed by CR LF.
//
// Input layout as for the convert target, read from the end:
//   [text] [start-line text] [dwell text] [lengths] [contact index] [port index]
// The text is checked as it stands (as a processed program that may hold
// blocks) and processed with the settings, the port taken into -1..15 and
// the dwell normalised, as the window and the converter give them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "core/convert/stream_steps.h"
#include "core/document/working_text.h"
#include "core/text/code_page.h"
#include "fuzz/chunking.h"
#include "fuzz/divergence.h"
#include "fuzz/model/break_model.h"
#include "fuzz/model/number_model.h"
#include "fuzz/model/step_model.h"
#include "fuzz/step_case.h"

namespace {

using kvt7::CodePage;
using kvt7::fuzz::ExpectSame;

using kvt7::fuzz::Case;
using kvt7::fuzz::ProgramSettings;
using kvt7::fuzz::ReadCase;

std::string Described(const std::optional<kvt7::model::FoundBlocks>& found) {
  if (!found) return "none";
  return std::to_string(found->start) + " " + std::to_string(found->count) + " " +
         found->mode_line + " " + found->dwell_line;
}

std::string Described(const std::optional<kvt7::StepBlocks>& found) {
  if (!found) return "none";
  return std::to_string(found->start_line) + " " + std::to_string(found->block_count) + " " +
         found->block.mode_line + " " + found->block.dwell_line;
}

struct Streamed {
  std::string out;
  std::optional<kvt7::StepBlocks> blocks;
};

Streamed Replace(std::string_view bytes, std::int64_t start,
                 const std::optional<kvt7::TStepSettings>& settings, CodePage cp,
                 std::uint64_t salt) {
  Streamed result;
  kvt7::StreamStepReplacer replacer(
      start, settings, cp, [&](std::string_view piece) { result.out.append(piece); },
      1 + bytes.size() % 61);
  for (const std::string_view piece : kvt7::fuzz::Pieces(bytes, salt)) replacer.Feed(piece);
  result.blocks = replacer.Finish();
  return result;
}

// The text as it stands: the earliest blocks, the blocks from the start line
// and their removal.
void CheckText(std::string_view input, std::string_view text, std::int64_t start, CodePage cp) {
  const bool gbk = cp == CodePage::kGbk936;
  const kvt7::model::Lines lines = kvt7::model::SplitLines(text, gbk);
  kvt7::WorkingText working(cp);
  working.ReplaceText(text);

  const std::optional<kvt7::model::FoundBlocks> earliest = kvt7::model::EarliestBlocks(lines);
  const std::optional<kvt7::StepBlocks> found = kvt7::FindStepBlocks(working);
  ExpectSame("FindStepBlocks", input, Described(earliest), Described(found));
  kvt7::StreamStepFinder finder(cp);
  for (const std::string_view piece : kvt7::fuzz::Pieces(text, 2)) finder.Feed(piece);
  ExpectSame("StreamStepFinder", input, Described(earliest), Described(finder.Finish()));

  const std::optional<kvt7::model::FoundBlocks> from = kvt7::model::BlocksFrom(lines, start);
  const std::optional<kvt7::StepBlocks> found_from = kvt7::FindStepBlocks(working, start);
  ExpectSame("FindStepBlocks from the start line", input, Described(from), Described(found_from));
  const Streamed streamed = Replace(text, start, std::nullopt, cp, 3);
  ExpectSame("StreamStepReplacer finds", input, Described(from), Described(streamed.blocks));
  if (from) {
    const std::string removed = kvt7::model::RemoveBlocks(lines, *from);
    ExpectSame("RemoveStepBlocks", input, removed, kvt7::RemoveStepBlocks(working, *found_from));
    ExpectSame("StreamStepReplacer removes", input, removed, streamed.out);
  }
}

// Process, then removal from the start line: the text's lines come back.
void CheckProperty(std::string_view input, const Case& c, CodePage cp) {
  const bool gbk = cp == CodePage::kGbk936;
  kvt7::model::StepSettings s = c.settings;
  s.port_index = (s.port_index % 17 + 17) % 17 - 1;
  s.dwell_text = kvt7::model::FormatNumber(kvt7::model::ParseNumber(s.dwell_text).value_or(500));
  const kvt7::model::Lines lines = kvt7::model::SplitLines(c.text, gbk);
  const std::string processed = kvt7::model::Normalize(kvt7::model::Convert(lines, s), gbk);
  kvt7::model::Lines back = lines;
  back.ends_with_break = true;
  const std::string expected = kvt7::model::Normalize(kvt7::model::JoinLines(back), gbk);
  std::int64_t start = kvt7::model::ParseNumber(s.start_line_text).value_or(1);
  if (start < 1) start = 1;

  kvt7::WorkingText working(cp);
  working.ReplaceText(processed);
  const std::optional<kvt7::StepBlocks> blocks = kvt7::FindStepBlocks(working, start);
  if (start > static_cast<std::int64_t>(lines.lines.size())) {
    ExpectSame("nothing inserted, nothing found", input, "none", Described(blocks));
    ExpectSame("nothing inserted", input, expected, processed);
    return;
  }
  ExpectSame("the inserted blocks are found", input, kvt7::BuildStepBlock(ProgramSettings(s)),
             blocks ? blocks->block.Text() : "none");
  ExpectSame("removing what Process inserted", input, expected,
             kvt7::RemoveStepBlocks(working, *blocks));
  ExpectSame("removing what Process inserted, streamed", input, expected,
             Replace(processed, start, std::nullopt, cp, 4).out);
  // Replaced by blocks of other settings: the text processed with them.
  kvt7::model::StepSettings other = s;
  other.port_index = (s.port_index + 6) % 16;
  other.contact_index = s.contact_index == 0 ? 1 : 0;
  other.dwell_text = "1000";
  other.start_line_text = std::to_string(start);
  const std::string reprocessed = kvt7::model::Normalize(kvt7::model::Convert(lines, other), gbk);
  ExpectSame("replacing what Process inserted, streamed", input, reprocessed,
             Replace(processed, start, ProgramSettings(other), cp, 5).out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Case c = ReadCase(input);
  if (kvt7::model::FirstNul(c.text) != std::string_view::npos) return 0;  // refused on load
  std::int64_t start = kvt7::model::ParseNumber(c.settings.start_line_text).value_or(1);
  for (const CodePage cp : {CodePage::kGbk936, CodePage::kSingleByte, CodePage::kUtf8}) {
    CheckText(input, c.text, start, cp);
    CheckProperty(input, c, cp);
  }
  return 0;
}
