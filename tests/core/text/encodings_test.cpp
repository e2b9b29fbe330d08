// Part programs in GBK, UTF-8 with and without byte-order mark, ASCII and
// mixed or invalid bytes, through the window's path: open with the code page
// taken from the file, save; and open, process, save.
#include <gtest/gtest.h>

#include <string>

#include "core/text/encoding_detect.h"
#include "core/convert/single_step.h"
#include "core/convert/stream_convert.h"
#include "core/document/working_text.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

namespace kvt7 {
namespace {

using testing::Escaped;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The step block after a line with the default settings.
const std::string B = "\r\nM301\r\nG04P500\r\n";
const std::string kZhu = "\xE6\xB3\xA8";       // 注 in UTF-8
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600 in UTF-8
const std::string kBom = "\xEF\xBB\xBF";

struct Case {
  const char* name;
  std::string file;
  CodePage code_page;     // taken from the file
  std::string loaded;     // the working text after opening, and the saved file
  std::string start;      // the start line
  std::string converted;  // after processing, and the exported file
};

const Case kCases[] = {
    {"gbk", "G00 X0\r\n(\xB5\xB6\xBE\xDF)\nM30", CodePage::kGbk936,
     "G00 X0\r\n(\xB5\xB6\xBE\xDF)\r\nM30", "1",
     "G00 X0" + B + "(\xB5\xB6\xBE\xDF)" + B + "M30" + B},
    {"gbk lead byte takes the lf", "; \xB5\nM30\r\n", CodePage::kGbk936, "; \xB5\nM30\r\n", "1",
     "; \xB5\nM30" + B},
    {"utf-8", "G00 X0\r\n; " + kZhu + "\r\nM30", CodePage::kUtf8, "G00 X0\r\n; " + kZhu + "\r\nM30",
     "1", "G00 X0" + B + "; " + kZhu + B + "M30" + B},
    {"utf-8 beyond the last line (the damaged example)", "G00 X0\r\n; " + kZhu + "\r\nM30",
     CodePage::kUtf8, "G00 X0\r\n; " + kZhu + "\r\nM30", "99",
     "G00 X0\r\n; " + kZhu + "\r\nM30\r\n"},
    {"utf-8 with byte-order mark", kBom + "G00 X0\n; " + kZhu + "\n", CodePage::kUtf8,
     kBom + "G00 X0\r\n; " + kZhu + "\r\n", "1", kBom + "G00 X0" + B + "; " + kZhu + B},
    {"byte-order mark before gbk", kBom + "(\xB5\xB6)\nM30", CodePage::kUtf8,
     kBom + "(\xB5\xB6)\r\nM30", "2", kBom + "(\xB5\xB6)\r\nM30" + B},
    {"ascii", "G00 X0\rM30\r", CodePage::kGbk936, "G00 X0\r\nM30\r\n", "1",
     "G00 X0" + B + "M30" + B},
    {"utf-8 and one gbk character: the gbk rule", "; " + kZhu + "\n; \xB5\xB6\n", CodePage::kGbk936,
     "; " + kZhu + "\n; \xB5\xB6\r\n", "1", "; " + kZhu + "\n; \xB5\xB6" + B},
    {"invalid bytes", "G0 \x80\xFF\r\nM30", CodePage::kGbk936, "G0 \x80\xFF\r\nM30", "1",
     "G0 \x80\xFF" + B + "M30" + B},
    {"utf-8 character before cr lf", "; " + kZhu + "\r\nM30", CodePage::kUtf8,
     "; " + kZhu + "\r\nM30", "1", "; " + kZhu + B + "M30" + B},
    {"utf-8 character before lf", "; " + kZhu + "\nM30", CodePage::kUtf8, "; " + kZhu + "\r\nM30",
     "1", "; " + kZhu + B + "M30" + B},
    {"utf-8 character before cr", "; " + kZhu + "\rM30", CodePage::kUtf8, "; " + kZhu + "\r\nM30",
     "1", "; " + kZhu + B + "M30" + B},
    {"utf-8 character before a final cr", "; " + kZhu + "\r", CodePage::kUtf8, "; " + kZhu + "\r\n",
     "1", "; " + kZhu + B},
    {"utf-8 character ending the file", "M30\n; " + kZhu, CodePage::kUtf8, "M30\r\n; " + kZhu, "1",
     "M30" + B + "; " + kZhu + B},
    {"four-byte utf-8 before lf cr", "(" + kGrin + "\n\r" + kGrin, CodePage::kUtf8,
     "(" + kGrin + "\r\n\r\n" + kGrin, "1", "(" + kGrin + B + B + kGrin + B},
};

TEST(Encodings, OpenSaveProcessExport) {
  TempDir dir;
  const std::string in = dir.File("in.nc"), out = dir.File("out.nc");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(in, c.file);
    WorkingText text;
    EXPECT_EQ(kvt7::testing::LoadFromFileDetectingCodePage(text, in), c.code_page);
    EXPECT_EQ(text.code_page(), c.code_page);
    EXPECT_EQ(Escaped(text.Text()), Escaped(c.loaded));
    kvt7::testing::SaveToFile(text, out);
    EXPECT_EQ(Escaped(ReadFile(out)), Escaped(c.loaded));

    TStepSettings settings;
    settings.StartLineText = c.start;
    text.ReplaceText(ConvertToSingleStep(text, settings));
    kvt7::testing::SaveToFile(text, out);
    EXPECT_EQ(Escaped(ReadFile(out)), Escaped(c.converted));

    // The converter's path: the same code page, streamed a byte at a time.
    std::string streamed;
    StreamConverter converter(
        settings, DetectCodePage(c.file), [&](std::string_view piece) { streamed.append(piece); },
        64);
    for (const char byte : c.file) converter.Feed(std::string_view(&byte, 1));
    converter.Finish();
    EXPECT_EQ(Escaped(streamed), Escaped(c.converted));
  }
}

// Loading without detection keeps the code page the text was made with.
TEST(Encodings, PlainLoadKeepsTheGbkRule) {
  TempDir dir;
  WriteFile(dir.File("in.nc"), "; " + kZhu + "\r\nM30");
  WorkingText text;
  kvt7::testing::LoadFromFile(text, dir.File("in.nc"));
  EXPECT_EQ(text.code_page(), CodePage::kGbk936);
  // The last byte of the character takes the CR; the lone LF becomes a break.
  EXPECT_EQ(Escaped(text.Text()), Escaped("; " + kZhu + "\r\r\nM30"));
}

// A failed load leaves both the text and its code page as they were.
TEST(Encodings, FailedDetectingLoadChangesNothing) {
  TempDir dir;
  WorkingText text(CodePage::kGbk936, 8);
  WriteFile(dir.File("small.nc"), "; " + kZhu);
  ASSERT_EQ(kvt7::testing::LoadFromFileDetectingCodePage(text, dir.File("small.nc")),
            CodePage::kUtf8);
  WriteFile(dir.File("large.nc"), "(\xB5\xB6) much too long");
  EXPECT_ANY_THROW(kvt7::testing::LoadFromFileDetectingCodePage(text, dir.File("large.nc")));
  WriteFile(dir.File("nul.nc"), std::string("A\0B", 3));
  EXPECT_ANY_THROW(kvt7::testing::LoadFromFileDetectingCodePage(text, dir.File("nul.nc")));
  EXPECT_ANY_THROW(kvt7::testing::LoadFromFileDetectingCodePage(text, dir.File("missing.nc")));
  EXPECT_EQ(text.code_page(), CodePage::kUtf8);
  EXPECT_EQ(Escaped(text.Text()), Escaped("; " + kZhu));
}

}  // namespace
}  // namespace kvt7
