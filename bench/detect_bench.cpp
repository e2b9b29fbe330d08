// The load rule that picks a text's code page (core/text/encoding_detect.h):
//   detect_bench speed [MEGABYTES]   MB/s of DetectCodePage on G-code-like
//                                    text: GBK comments, the same comments in
//                                    UTF-8, ASCII only, and Chinese-heavy UTF-8
//   detect_bench random [TRIALS]     how often random GBK text is taken for
//                                    UTF-8: Chinese comments of given lengths
//                                    inside G-code lines, the random
//                                    generator started at a fixed number
//   detect_bench FILE...             the code page each file is taken in
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/text/encoding_detect.h"
#include "core/files/file_io.h"

namespace {

using Clock = std::chrono::steady_clock;
using kvt7::CodePage;

std::size_t g_sink = 0;

double MedianSeconds(const std::string& text, int runs) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    g_sink += static_cast<std::size_t>(kvt7::DetectCodePage(text));
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out.append(to);
  }
  out.append(text, at);
  text.swap(out);
}

int Speed(std::size_t megabytes) {
  std::string gbk;
  gbk.reserve(megabytes * 1000000 + 65536);
  kvt7::bench::MakeGcodeLike(megabytes * 1000000, [&](const std::string& piece) { gbk += piece; });
  // The generator's three comments, in GBK and in UTF-8.
  const std::pair<std::string_view, std::string_view> comments[] = {
      {"(\xB4\xD6\xBC\xD3\xB9\xA4 \xD6\xF7\xD6\xE1\xD7\xAA\xCB\xD9)",
       "(\xE7\xB2\x97\xE5\x8A\xA0\xE5\xB7\xA5 \xE4\xB8\xBB\xE8\xBD\xB4\xE8\xBD\xAC\xE9\x80\x9F)"},
      {"(\xBB\xBB\xB5\xB6 T2)", "(\xE6\x8D\xA2\xE5\x88\x80 T2)"},
      {"(\xBE\xAB\xBC\xD3\xB9\xA4\xCD\xE2\xC2\xD6\xC0\xAA)",
       "(\xE7\xB2\xBE\xE5\x8A\xA0\xE5\xB7\xA5\xE5\xA4\x96\xE8\xBD\xAE\xE5\xBB\x93)"},
  };
  std::string utf8 = gbk, ascii = gbk;
  for (const auto& [g, u] : comments) {
    ReplaceAll(utf8, g, u);
    ReplaceAll(ascii, g, "(ROUGHING T2)");
  }
  // Chinese on every line: each line's text followed by a UTF-8 comment.
  std::string heavy = utf8;
  ReplaceAll(heavy, "\r\n", "(\xE7\xB2\x97\xE5\x8A\xA0\xE5\xB7\xA5)\r\n");

  struct Input {
    const char* name;
    const std::string* text;
  } const inputs[] = {
      {"GBK comments (stops early)", &gbk},
      {"UTF-8 comments", &utf8},
      {"ASCII only", &ascii},
      {"UTF-8 on every line", &heavy},
  };
  std::printf("%-28s %10s %8s %10s\n", "input", "MB", "result", "MB/s");
  for (const Input& input : inputs) {
    const double seconds = MedianSeconds(*input.text, 7);
    std::printf("%-28s %10.1f %8s %10.0f\n", input.name,
                static_cast<double>(input.text->size()) / 1e6,
                kvt7::DetectCodePage(*input.text) == CodePage::kUtf8 ? "UTF-8" : "GBK",
                static_cast<double>(input.text->size()) / 1e6 / seconds);
  }
  std::printf("(median of 7 runs; result sink %zu)\n", g_sink);
  return 0;
}

unsigned Pick(std::mt19937& random, unsigned n) { return static_cast<unsigned>(random() % n); }

// A random Chinese character of GB2312 (the common set: leads B0..F7, trails
// A1..FE, D7FA..D7FE unassigned) or of all of GBK's Chinese characters
// (GB2312, then GBK/3: leads 81..A0, trails 40..FE; GBK/4: leads AA..FE,
// trails 40..A0; 7F is never a trail).
void AppendHanzi(std::string& text, std::mt19937& random, bool all_gbk) {
  for (;;) {
    unsigned lead, trail;
    const unsigned area = all_gbk ? Pick(random, 21003) : 0;
    if (!all_gbk || area < 6768) {
      lead = 0xB0 + Pick(random, 72);
      trail = 0xA1 + Pick(random, 94);
      if (lead == 0xD7 && trail >= 0xFA) continue;
    } else if (area < 6768 + 6080) {
      lead = 0x81 + Pick(random, 32);
      trail = 0x40 + Pick(random, 191);
    } else {
      lead = 0xAA + Pick(random, 85);
      trail = 0x40 + Pick(random, 97);
    }
    if (trail == 0x7F) continue;
    text += static_cast<char>(lead);
    text += static_cast<char>(trail);
    return;
  }
}

// A G-code line with a comment of `chars` Chinese characters, such as
// "G01 X12.345 Y-6.789 F1500 (刀具半径)" or "; 注".
std::string Line(std::mt19937& random, std::size_t chars, bool all_gbk) {
  char head[64];
  std::snprintf(head, sizeof head, "G01 X%u.%03u Y-%u.%03u ", Pick(random, 200), Pick(random, 1000),
                Pick(random, 150), Pick(random, 1000));
  std::string line = head;
  const bool semicolon = Pick(random, 2) == 0;
  line += semicolon ? "; " : "(";
  for (std::size_t i = 0; i < chars; ++i) AppendHanzi(line, random, all_gbk);
  if (!semicolon) line += ')';
  line += "\r\n";
  return line;
}

int Random(int trials) {
  std::mt19937 random(936);
  std::printf(
      "Random GBK texts taken for UTF-8, %d texts per row (random generator started at 936)\n",
      trials);
  std::printf("%-44s %12s %12s\n", "text", "GB2312", "all GBK");
  const auto row = [&](const char* name, auto make) {
    double share[2];
    for (const bool all_gbk : {false, true}) {
      int utf8 = 0;
      for (int t = 0; t < trials; ++t) {
        if (kvt7::DetectCodePage(make(all_gbk)) == CodePage::kUtf8) ++utf8;
      }
      share[all_gbk] = 100.0 * utf8 / trials;
    }
    std::printf("%-44s %11.3f%% %11.3f%%\n", name, share[0], share[1]);
  };
  for (const std::size_t chars : {1u, 2u, 3u, 4u, 6u, 10u, 20u}) {
    char name[64];
    std::snprintf(name, sizeof name, "one line, comment of %zu character%s", chars,
                  chars == 1 ? "" : "s");
    row(name, [&](bool all_gbk) { return Line(random, chars, all_gbk); });
  }
  for (const int lines : {5, 20, 100}) {
    char name[64];
    std::snprintf(name, sizeof name, "%d lines, comments of 1..10 characters", lines);
    row(name, [&](bool all_gbk) {
      std::string text;
      for (int i = 0; i < lines; ++i) text += Line(random, 1 + Pick(random, 10), all_gbk);
      return text;
    });
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "speed";
  if (mode == "speed") return Speed(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100);
  if (mode == "random") return Random(argc > 2 ? std::atoi(argv[2]) : 100000);
  int utf8 = 0;
  for (int i = 1; i < argc; ++i) {
    kvt7::InputFile file(argv[i]);
    const bool is_utf8 = kvt7::DetectCodePage(file.ReadAll()) == CodePage::kUtf8;
    utf8 += is_utf8;
    std::printf("%-6s %s\n", is_utf8 ? "UTF-8" : "GBK", argv[i]);
  }
  std::printf("%d of %d files taken for UTF-8\n", utf8, argc - 1);
  return 0;
}
