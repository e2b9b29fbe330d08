// Whole-text break normalisation and the line model of a normalised text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/code_page.h"

namespace kvt7 {

// Every break (CR LF, lone CR, lone LF) becomes CR LF; all other bytes pass
// unchanged, and a lead byte keeps the byte after it (see break_splitter.h).
std::string NormalizeBreaks(std::string_view text, CodePage cp);

// True when NormalizeBreaks would give the same bytes back: every break is
// already CR LF. One scan, no copy.
bool IsNormalized(std::string_view text, CodePage cp);

// Offset of the first NUL byte, or npos.
std::size_t FindNul(std::string_view text);

// Start offsets of the lines of a normalised text: line 0 starts at 0, line
// k+1 right after the k-th CR LF. A final CR LF opens no further line and an
// empty text has no lines. In a normalised text an LF that follows a CR is
// always a break (a CR taken as a trail byte is never followed by an LF), so
// this needs no knowledge of the code page.
void IndexLines(std::string_view normalized, std::vector<std::size_t>& starts);

}  // namespace kvt7
