/*
 * Reads one input, a named file or standard input, chunk by chunk into a ProgramFigureStream and
 * returns the finished figures as JSON. Without a code page in the options, SettleCodePage first
 * consumes as much input as it needs and feeds it on, and the last loop takes the rest. Both
 * stages share the same read and feed lambdas, so a NUL byte ends either one with an exception.
 */
#include "cli/program_stats.h"

#include <optional>
#include <string_view>
#include <vector>

#include "cli/settle_code_page.h"
#include "core/convert/program_figures.h"
#include "core/files/errors.h"
#include "core/files/file_io.h"
#include "core/text/encoding_detect.h"
#include "core/text/line_breaks.h"

namespace kvt7::cli {

namespace {

EReadError StandardInputError(std::string_view reason) {
  return EReadError("Cannot read standard input. " + std::string(reason));
}

}  // namespace

std::string ProgramStatsJson(const std::string& input, const Options& options,
                             const StandardStreams& streams) {
  ProgramFigureSettings settings;
  settings.settings = options.settings;
  settings.rules = options.rules;
  settings.rapid_rate = options.rapid_rate;
  settings.stop_time = options.stop_time;

  std::optional<InputFile> file;
  if (input != "-") file.emplace(input);
  std::vector<char> buffer(options.chunk_size);
  // The view points into the one shared buffer, so it holds only until the next call; an empty
  // view means the end of the input.
  const auto read = [&]() -> std::string_view {
    if (file) return {buffer.data(), file->Read(buffer.data(), buffer.size())};
    for (;;) {
      std::size_t got = 0;
      std::string reason;
      switch (streams.read(buffer.data(), buffer.size(), got, reason)) {
        case IoStatus::kDone:
          return {buffer.data(), got};
        // Leaves only the switch, so the loop tries the read again.
        case IoStatus::kInterrupted:
          break;
        case IoStatus::kFailed:
          throw StandardInputError(reason);
      }
    }
  };
  const auto refuse = [&](std::uint64_t offset) {
    if (file) throw OpenError(input, NulByteReason(offset));
    throw StandardInputError(NulByteReason(offset));
  };
  // GBK is just the starting value when no code page was given; SettleCodePage replaces it.
  ProgramFigureStream stream(settings, options.code_page.value_or(CodePage::kGbk936));
  const auto feed = [&](std::string_view piece) {
    const std::size_t nul = stream.Feed(piece);
    if (nul != std::string_view::npos) refuse(nul);
  };

  // The code page by the load rule, as the conversion settles it.
  if (!options.code_page) {
    SettleCodePage(
        file.has_value(), [&](std::uint64_t offset) { file->Seek(offset); }, refuse, stream, read,
        feed);
  }
  for (std::string_view chunk = read(); !chunk.empty(); chunk = read()) feed(chunk);
  return FiguresJson(stream.Finish());
}

}  // namespace kvt7::cli
