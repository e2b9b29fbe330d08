// Differential fuzz target: the code page a load takes from a file's bytes,
// whole and fed in pieces, against the plain UTF-8 model; and the UTF-8 break
// rule, through the whole-text normalisation and the streaming converter with
// its code page set after an ASCII beginning, as the converter does it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/break_splitter.h"
#include "core/text/encoding_detect.h"
#include "core/text/line_breaks.h"
#include "core/convert/single_step.h"
#include "core/convert/stream_convert.h"
#include "core/document/working_text.h"
#include "fuzz/chunking.h"
#include "fuzz/divergence.h"
#include "fuzz/model/break_model.h"
#include "fuzz/model/step_model.h"
#include "fuzz/model/utf8_model.h"

namespace {

using kvt7::CodePage;
using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

const char* Name(CodePage cp) { return cp == CodePage::kUtf8 ? "UTF-8" : "GBK"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const CodePage expected = kvt7::model::LoadsAsUtf8(input) ? CodePage::kUtf8 : CodePage::kGbk936;
  ExpectSame("DetectCodePage", input, Name(expected), Name(kvt7::DetectCodePage(input)));

  kvt7::CodePageDetector detector;
  std::size_t fed = 0;
  bool decided = false;
  CodePage decided_as = CodePage::kGbk936;
  for (const std::string_view piece : kvt7::fuzz::Pieces(input)) {
    detector.Feed(piece);
    fed += piece.size();
    bool ascii = true;
    for (std::size_t i = 0; i < fed; ++i)
      ascii = ascii && static_cast<unsigned char>(input[i]) < 0x80;
    ExpectTrue("CodePageDetector::AllAscii", input, detector.AllAscii() == ascii);
    if (decided) {
      ExpectSame("CodePageDetector keeps its decision", input, Name(decided_as),
                 Name(detector.Result()));
    } else if (detector.Decided()) {
      decided = true;
      decided_as = detector.Result();
    }
  }
  ExpectSame("CodePageDetector fed in pieces", input, Name(expected), Name(detector.Result()));

  // The UTF-8 break rule: no lead bytes.
  const std::string normalized_model = kvt7::model::Normalize(input, false);
  ExpectSame("NormalizeBreaks in UTF-8", input, normalized_model,
             kvt7::NormalizeBreaks(input, CodePage::kUtf8));

  // The converter's way with the code page taken from the input: the ASCII
  // beginning converted before the decision, the rest after it.
  if (kvt7::model::FirstNul(input) != std::string_view::npos) return 0;
  kvt7::TStepSettings settings;
  settings.StartLineText = std::to_string(size % 5);
  kvt7::model::StepSettings model_settings;
  model_settings.start_line_text = settings.StartLineText;
  const std::string processed_model = kvt7::model::Normalize(
      kvt7::model::Convert(kvt7::model::SplitLines(input, expected == CodePage::kGbk936),
                           model_settings),
      expected == CodePage::kGbk936);
  std::string streamed;
  kvt7::StreamConverter stream(
      settings, CodePage::kGbk936, [&](std::string_view piece) { streamed.append(piece); },
      1 + size % 61);
  kvt7::CodePageDetector ahead;
  bool settled = false;
  for (const std::string_view piece : kvt7::fuzz::Pieces(input, 2)) {
    ahead.Feed(piece);
    if (!settled && !ahead.AllAscii()) {
      stream.SetCodePage(expected);
      settled = true;
    }
    stream.Feed(piece);
  }
  if (!settled) stream.SetCodePage(expected);
  stream.Finish();
  ExpectSame("StreamConverter with the code page set after an ASCII beginning", input,
             processed_model, streamed);
  return 0;
}
