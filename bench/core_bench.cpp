// Speed of the conversion core on a G-code-like text it makes itself: break
// normalisation, the line index and the single-step conversion, each next to
// a memcpy of the same bytes into the same kind of buffer (a fresh string,
// as each of them builds one). Prints MB/s (10^6 bytes of input per second,
// median of several runs) and the ratio to memcpy. Last, for comparison, the
// streaming conversion of the command-line converter with its reused
// buffers, next to copying the same chunks into one reused buffer, and the
// same with rules (skip idle lines, only motion, every third), whose time is
// compared with the plain one's (target: at most 1.5 times).
//   core_bench [MEGABYTES]   (default 100)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/text/line_breaks.h"
#include "core/convert/single_step.h"
#include "core/convert/stream_convert.h"
#include "core/document/working_text.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 7;

// Median seconds of `work` over kRuns runs; `work` returns something to keep.
template <class Work>
double MedianSeconds(Work work) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A fresh string holding a copy of `bytes`, with room for `room` bytes, made
// as the operations make their results.
std::string FreshCopy(std::string_view bytes, std::size_t room) {
  std::string copy;
  copy.reserve(room);
  copy.append(bytes);  // one memcpy into the reserved room
  return copy;
}

std::size_t g_sink = 0;  // keeps results alive so that no work is left out

void Report(const char* name, std::size_t bytes, double seconds, double copy_seconds,
            double target) {
  const double rate = static_cast<double>(bytes) / 1e6 / seconds;
  const double copy_rate = static_cast<double>(bytes) / 1e6 / copy_seconds;
  const double ratio = rate / copy_rate;
  std::printf("%-24s %7.0f MB/s   memcpy %7.0f MB/s   ratio %5.2f", name, rate, copy_rate, ratio);
  if (target > 0) {
    std::printf("   target >= %.2f %s\n", target, ratio >= target ? "met" : "MISSED");
  } else {
    std::printf("   (for comparison)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  std::string input;
  input.reserve(megabytes * 1000000 + 256);
  kvt7::bench::MakeGcodeLike(megabytes * 1000000,
                             [&input](const std::string& piece) { input += piece; });
  kvt7::WorkingText text;
  text.ReplaceText(input);
  std::printf("input: %zu bytes, %zu lines, median of %d runs\n", input.size(), text.LineCount(),
              kRuns);

  // Break normalisation: a fresh result with room for twice the input.
  const double normalize = MedianSeconds(
      [&] { g_sink += kvt7::NormalizeBreaks(input, kvt7::CodePage::kGbk936).size(); });
  const double normalize_copy =
      MedianSeconds([&] { g_sink += FreshCopy(input, input.size() * 2).size(); });
  Report("break normalisation", input.size(), normalize, normalize_copy, 1.0 / 3);

  // The line index of the normalised text, into a fresh vector.
  const std::string_view normalized = text.Text();
  const double index = MedianSeconds([&] {
    std::vector<std::size_t> starts;
    kvt7::IndexLines(normalized, starts);
    g_sink += starts.size();
  });
  const double index_copy =
      MedianSeconds([&] { g_sink += FreshCopy(normalized, normalized.size()).size(); });
  Report("line index", normalized.size(), index, index_copy, 1.0 / 3);

  // The conversion of the working text's lines into a fresh result.
  const kvt7::TStepSettings settings;
  std::size_t converted_size = 0;
  const double convert = MedianSeconds([&] {
    converted_size = kvt7::ConvertToSingleStep(text, settings).size();
    g_sink += converted_size;
  });
  const double convert_copy =
      MedianSeconds([&] { g_sink += FreshCopy(normalized, normalized.size()).size(); });
  Report("single-step conversion", normalized.size(), convert, convert_copy, 1.0 / 4);

  // The streaming conversion of the command-line converter: chunks of 256 KiB
  // through StreamConverter into its reused buffer of the same size, next to
  // copying the same chunks into one reused buffer.
  constexpr std::size_t kChunk = std::size_t{256} << 10;
  std::vector<char> reused(kChunk);
  const double stream = MedianSeconds([&] {
    kvt7::StreamConverter converter(
        settings, kvt7::CodePage::kGbk936,
        [](std::string_view piece) { g_sink += static_cast<unsigned char>(piece.back()); }, kChunk);
    for (std::size_t from = 0; from < input.size(); from += kChunk) {
      g_sink += converter.Feed(std::string_view(input).substr(from, kChunk));
    }
    converter.Finish();
  });
  const double stream_copy = MedianSeconds([&] {
    for (std::size_t from = 0; from < input.size(); from += kChunk) {
      const std::size_t n = std::min(kChunk, input.size() - from);
      std::memcpy(reused.data(), input.data() + from, n);
      g_sink += static_cast<unsigned char>(reused[n - 1]);
    }
  });
  Report("streaming conversion", input.size(), stream, stream_copy, 0);

  // The same with rules: skip idle lines, only motion lines, every third.
  // Its time is compared with the plain streaming conversion's.
  kvt7::TStepRules rules;
  rules.SkipIdle();
  rules.OnlyMotion = true;
  rules.Every = 3;
  std::size_t ruled_size = 0;
  const double ruled = MedianSeconds([&] {
    kvt7::StreamConverter converter(
        settings, rules, kvt7::CodePage::kGbk936,
        [&](std::string_view piece) {
          ruled_size += piece.size();
          g_sink += static_cast<unsigned char>(piece.back());
        },
        kChunk);
    ruled_size = 0;
    for (std::size_t from = 0; from < input.size(); from += kChunk) {
      g_sink += converter.Feed(std::string_view(input).substr(from, kChunk));
    }
    converter.Finish();
  });
  const double ruled_ratio = ruled / stream;
  std::printf("%-24s %7.0f MB/s   time %.2f x the plain streaming conversion   target <= 1.50 %s\n",
              "streaming, rules", static_cast<double>(input.size()) / 1e6 / ruled, ruled_ratio,
              ruled_ratio <= 1.5 ? "met" : "MISSED");
  std::printf("(rules: --skip idle --only motion --every 3; output %zu bytes)\n", ruled_size);
  std::printf("(conversion output: %zu bytes; checksum %zu)\n", converted_size, g_sink);
  return 0;
}
