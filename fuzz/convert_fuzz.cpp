// Differential fuzz target: the single-step conversion of the window (lines
// of the working text, the step block, the text replaced by the result) and
// the streaming converter against the plain model, with both code pages.
//
// Input layout, read from the end so that a plain part program is a useful
// input as it stands:
//   [text] [start-line text] [dwell text] [lengths] [contact index] [port index]
// `lengths` holds the length of the start-line text in its low four bits and
// that of the dwell text in its high four bits; the two indexes are signed
// bytes. An input of fewer than three bytes is a text with the window's
// starting settings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/code_page.h"
#include "core/convert/single_step.h"
#include "core/convert/stream_convert.h"
#include "core/document/working_text.h"
#include "fuzz/chunking.h"
#include "fuzz/divergence.h"
#include "fuzz/model/break_model.h"
#include "fuzz/model/step_model.h"
#include "fuzz/step_case.h"

namespace {

using kvt7::CodePage;
using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

using kvt7::fuzz::Case;
using kvt7::fuzz::ProgramSettings;
using kvt7::fuzz::ReadCase;

void CheckCodePage(std::string_view input, const Case& c, CodePage cp) {
  const bool gbk = cp == CodePage::kGbk936;
  const kvt7::TStepSettings settings = ProgramSettings(c.settings);
  const kvt7::model::Lines lines = kvt7::model::SplitLines(c.text, gbk);
  const std::string converted_model = kvt7::model::Convert(lines, c.settings);
  // What the window's text holds after Process: the result with its breaks
  // normalised.
  const std::string processed_model = kvt7::model::Normalize(converted_model, gbk);

  kvt7::WorkingText text(cp);
  text.ReplaceText(c.text);
  const std::string converted = kvt7::ConvertToSingleStep(text, settings);
  ExpectSame("ConvertToSingleStep", input, converted_model, converted);
  text.ReplaceText(converted);
  ExpectSame("working text after Process", input, processed_model, text.Text());

  // The streaming converter gives the processed text, or refuses the input at
  // its first NUL byte.
  std::string streamed;
  const std::size_t buffer_size = 1 + input.size() % 97;
  kvt7::StreamConverter stream(
      settings, cp, [&](std::string_view piece) { streamed.append(piece); }, buffer_size);
  const std::size_t nul = kvt7::model::FirstNul(c.text);
  for (const std::string_view piece : kvt7::fuzz::Pieces(c.text, 1)) {
    const std::size_t refused_at = stream.Feed(piece);
    if (refused_at != std::string_view::npos) {
      ExpectTrue("StreamConverter refuses at the first NUL byte", input, refused_at == nul);
      return;
    }
  }
  ExpectTrue("StreamConverter refuses an input with a NUL byte", input,
             nul == std::string_view::npos);
  stream.Finish();
  ExpectSame("StreamConverter", input, processed_model, streamed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Case c = ReadCase(input);
  ExpectSame("BuildStepBlock", input, kvt7::model::StepBlock(c.settings),
             kvt7::BuildStepBlock(ProgramSettings(c.settings)));
  CheckCodePage(input, c, CodePage::kGbk936);
  CheckCodePage(input, c, CodePage::kSingleByte);
  CheckCodePage(input, c, CodePage::kUtf8);
  return 0;
}
