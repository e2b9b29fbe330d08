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

namespace {

using kvt7::CodePage;
using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

struct Case {
  std::string_view text;
  kvt7::model::StepSettings settings;
};

Case ReadCase(std::string_view input) {
  Case c{input, {}};
  if (input.size() < 3) return c;
  const auto at_end = [&](std::size_t back) {
    return static_cast<unsigned char>(input[input.size() - 1 - back]);
  };
  c.settings.port_index = static_cast<signed char>(at_end(0));
  c.settings.contact_index = static_cast<signed char>(at_end(1));
  const unsigned lengths = at_end(2);
  std::string_view rest = input.substr(0, input.size() - 3);
  const std::size_t dwell_size = std::min<std::size_t>(lengths >> 4, rest.size());
  c.settings.dwell_text = std::string(rest.substr(rest.size() - dwell_size));
  rest.remove_suffix(dwell_size);
  const std::size_t start_size = std::min<std::size_t>(lengths & 15, rest.size());
  c.settings.start_line_text = std::string(rest.substr(rest.size() - start_size));
  rest.remove_suffix(start_size);
  c.text = rest;
  return c;
}

kvt7::TStepSettings ProgramSettings(const kvt7::model::StepSettings& s) {
  kvt7::TStepSettings settings;
  settings.PortIndex = s.port_index;
  settings.ContactIndex = s.contact_index;
  settings.StartLineText = s.start_line_text;
  settings.DwellText = s.dwell_text;
  return settings;
}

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
