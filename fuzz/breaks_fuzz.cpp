// Differential fuzz target: break normalisation, the streaming splitter and
// the line model of the working text against the plain model, with both
// code pages, plus the properties that must hold whatever the model says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/break_splitter.h"
#include "core/text/code_page.h"
#include "core/text/line_breaks.h"
#include "core/document/working_text.h"
#include "fuzz/chunking.h"
#include "fuzz/divergence.h"
#include "fuzz/model/break_model.h"

namespace {

using kvt7::CodePage;
using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

// Receives the splitter's output and writes each break as CR LF, so the result can be compared
// with normalised text. It holds a reference, so the string must outlive it.
struct AppendSink {
  std::string& out;
  void Bytes(const char* data, std::size_t size) { out.append(data, size); }
  void Break() { out += "\r\n"; }
};

// Runs one input through whole-text normalisation, the piecewise splitter and the working text,
// comparing each with the model. Only GBK changes the model, so single-byte and UTF-8 runs expect
// identical results.
void CheckCodePage(std::string_view input, CodePage cp) {
  const bool gbk = cp == CodePage::kGbk936;
  const std::string expected = kvt7::model::Normalize(input, gbk);

  const std::string normalized = kvt7::NormalizeBreaks(input, cp);
  ExpectSame("NormalizeBreaks", input, expected, normalized);
  // Normalising twice must change nothing, a property that needs no model.
  ExpectSame("NormalizeBreaks of its own result", input, normalized,
             kvt7::NormalizeBreaks(normalized, cp));

  std::string streamed;
  AppendSink sink{streamed};
  kvt7::BreakSplitter<AppendSink> splitter(cp, sink);
  for (const std::string_view piece : kvt7::fuzz::Pieces(input)) splitter.Feed(piece);
  // Finish comes after the last piece and before the comparison, so that streamed is the complete
  // output.
  splitter.Finish();
  ExpectSame("BreakSplitter fed in pieces", input, expected, streamed);

  ExpectTrue("FindNul", input, kvt7::FindNul(input) == kvt7::model::FirstNul(input));

  // The line model.
  const kvt7::model::Lines lines = kvt7::model::SplitLines(input, gbk);
  kvt7::WorkingText text(cp);
  text.ReplaceText(input);
  ExpectSame("working text of the input", input, kvt7::model::JoinLines(lines), text.Text());
  ExpectTrue("LineCount", input, text.LineCount() == lines.lines.size());
  ExpectTrue("EndsWithBreak", input, text.EndsWithBreak() == lines.ends_with_break);
  ExpectTrue("no lines exactly when the text is empty", input,
             (text.LineCount() == 0) == text.Text().empty());
  std::string joined;
  for (std::size_t i = 0; i < text.LineCount(); ++i) {
    // Indexing the model's lines by i relies on the LineCount comparison above.
    ExpectSame("Line(i)", input, lines.lines[i], text.Line(i));
    joined.append(text.Line(i));
    // The last line gets a break only when the text ends with one: "a", CR LF, "b" joins with one
    // break, and a trailing CR LF adds a second.
    if (i + 1 < text.LineCount() || text.EndsWithBreak()) joined += "\r\n";
  }
  ExpectSame("lines joined with CR LF", input, text.Text(), joined);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The size is explicit, so NUL bytes stay in the input and reach the FindNul check.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckCodePage(input, CodePage::kGbk936);
  CheckCodePage(input, CodePage::kSingleByte);
  CheckCodePage(input, CodePage::kUtf8);
  return 0;
}
