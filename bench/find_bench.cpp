// Speed of find, count, replace all and the G-code colour spans on a
// generated G-code-like text, with the gap of the store in the middle. Each
// figure is printed next to a plain reference on the same bytes: memchr and
// std::string_view::find over one contiguous copy (what a search that first
// makes the text one run would do on top of moving the gap), and
// std::boyer_moore_horspool_searcher. Prints figures; it asserts nothing.
//   find_bench [MEGABYTES]   (default 100)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/document/text_search.h"
#include "testing/replace_all.h"
#include "core/document/text_store.h"
#include "core/text/gcode_spans.h"

namespace {

using Clock = std::chrono::steady_clock;
using kvt7::CodePage;
using kvt7::TextFinder;
using kvt7::TextStore;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t g_sink = 0;  // keeps results alive so that no work is left out

// The processor time of the best run of the last Best(), next to the wall
// clock: on a shared machine the two differ.
double g_cpu = 0;

double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The best of `runs` timings of `work`.
template <class Work>
double Best(int runs, Work work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double cpu = CpuNow();
    const auto start = Clock::now();
    work();
    const double wall = Since(start);
    if (wall < best) {
      best = wall;
      g_cpu = CpuNow() - cpu;
    }
  }
  return best;
}

void Rate(const char* name, double seconds, std::size_t bytes, const char* note = "") {
  std::printf("%-52s %9.2f ms %7.2f GB/s (cpu %7.2f ms) %s\n", name, seconds * 1e3,
              static_cast<double>(bytes) / seconds / 1e9, g_cpu * 1e3, note);
}

void Time(const char* name, double seconds, const char* note = "") {
  std::printf("%-52s %9.2f ms %s\n", name, seconds * 1e3, note);
}

// A time taken by Best(), with its processor time.
void TimeCpu(const char* name, double seconds, const char* note = "") {
  std::printf("%-52s %9.2f ms (cpu %7.2f ms) %s\n", name, seconds * 1e3, g_cpu * 1e3, note);
}

// The generated text with a tool change "T5M6" line after every `every`-th
// line, so that a replace all has a known number of matches.
std::string Generate(std::size_t bytes, std::size_t tool_changes) {
  std::string plain;
  plain.reserve(bytes + 256);
  kvt7::bench::MakeGcodeLike(bytes, [&plain](const std::string& piece) { plain += piece; });
  std::size_t lines = 0;
  for (const char c : plain) lines += c == '\n';
  const std::size_t every = std::max<std::size_t>(1, lines / tool_changes);
  std::string text;
  text.reserve(plain.size() + tool_changes * 8);
  std::size_t line = 0, inserted = 0, start = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] != '\n') continue;
    text.append(plain, start, i + 1 - start);
    start = i + 1;
    if (++line % every == 0 && inserted < tool_changes) {
      text += "T5M6\r\n";
      ++inserted;
    }
  }
  text.append(plain, start);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  constexpr std::size_t kToolChanges = 100000;
  const std::string text = Generate(megabytes * 1000 * 1000, kToolChanges);
  const std::size_t size = text.size();
  std::printf("text: %zu bytes\n", size);

  // The store as the box holds it after an edit in the middle: the gap there.
  std::string spare;
  spare.reserve(size + size / 8);
  spare = text;
  TextStore store(std::move(spare));
  store.Replace(size / 2, 0, "");
  store.PrepareEdit(size / 2 + 7);
  const TextStore::Halves halves = store.InPlace();
  std::printf("gap after byte %zu\n\n", halves.before.size());

  // Plain find of a text that is not there: the whole text is scanned.
  std::printf("-- find, a pattern that is not in the text (the whole text scanned)\n");
  const std::string_view absent = "X999.999";
  Rate("memchr of a byte that is not there (floor)",
       Best(3, [&] { g_sink += memchr(text.data(), '~', size) != nullptr; }), size);
  Rate("string_view::find, one contiguous copy",
       Best(3, [&] { g_sink += std::string_view(text).find(absent); }), size);
  Rate("boyer_moore_horspool_searcher, contiguous copy",
       Best(3,
            [&] {
              const std::boyer_moore_horspool_searcher searcher(absent.begin(), absent.end());
              g_sink += static_cast<std::size_t>(std::search(text.begin(), text.end(), searcher) -
                                                 text.begin());
            }),
       size);
  {
    TextStore moved{std::string(text)};
    moved.PrepareEdit(size / 2);
    Rate("Text() (gap moved to the end) + string_view::find",
         Best(1,
              [&] {
                g_sink += moved.Text().find(absent);
                moved.PrepareEdit(size / 2);
              }),
         size, "(one run: the gap moves)");
  }
  const struct {
    const char* name;
    std::string pattern;
    kvt7::FindOptions options;
  } kFinds[] = {
      {"TextFinder::Next, X999.999", "X999.999", {}},
      {"TextFinder::Next, any case, x999.999", "x999.999", {false, false}},
      {"TextFinder::Next, whole words, X999.999", "X999.999", {true, true}},
      {"TextFinder::Next, GBK 2 characters not in the text", "\xD6\xD0\xCE\xC4", {}},
      {"TextFinder::Next, one byte ~", "~", {}},
  };
  for (const auto& f : kFinds) {
    const TextFinder finder(f.pattern, CodePage::kGbk936, f.options);
    Rate(f.name, Best(3, [&] { g_sink += finder.Next(store, 0); }), size, "(in place)");
  }
  {
    const TextFinder finder("X999.999", CodePage::kGbk936);
    Rate("TextFinder::Previous, X999.999", Best(3, [&] { g_sink += finder.Previous(store, size); }),
         size, "(in place)");
  }

  // Counting.
  std::printf("\n-- count all\n");
  const struct {
    const char* name;
    std::string pattern;
    kvt7::FindOptions options;
  } kCounts[] = {
      {"M6 (100,000 matches)", "M6", {}},
      {"G0 Z (one line in seven)", "G0 Z", {}},
      {"X1 (matches on most lines)", "X1", {}},
      {"x1, any case, whole words", "x1", {false, true}},
  };
  for (const auto& c : kCounts) {
    const TextFinder finder(c.pattern, CodePage::kGbk936, c.options);
    std::size_t matches = 0;
    const double whole = Best(3, [&] { matches = finder.CountAll(store); });
    char note[96];
    std::snprintf(note, sizeof note, "%zu matches", matches);
    std::string name = std::string("CountAll, ") + c.name;
    Rate(name.c_str(), whole, size, note);
    // In slices of 4 MB, as the box counts between keystrokes.
    double longest = 0;
    std::size_t sliced = 0, slices = 0;
    for (std::size_t pos = 0; pos < size; ++slices) {
      const auto start = Clock::now();
      const TextFinder::Count count = finder.CountFrom(store, pos, std::size_t{4} << 20);
      longest = std::max(longest, Since(start));
      sliced += count.matches;
      pos = count.next;
    }
    std::snprintf(note, sizeof note, "longest slice of %zu; %zu matches", slices, sliced);
    Time("  CountFrom in 4 MiB slices, longest slice", longest, note);
  }
  {
    // A row of Chinese only: every byte is a lead byte, so each match's
    // boundary depends on the run before it.
    std::string chinese;
    chinese.reserve(std::size_t{16} << 20);
    while (chinese.size() < (std::size_t{16} << 20)) chinese += "\xD6\xD0\xCE\xC4";
    const TextStore han{std::string(chinese)};
    const TextFinder finder("\xCE\xC4", CodePage::kGbk936);
    std::size_t matches = 0;
    const double seconds = Best(3, [&] { matches = finder.CountAll(han); });
    char note[96];
    std::snprintf(note, sizeof note, "%zu matches in a 16 MiB row of Chinese", matches);
    Rate("CountAll, one GBK character, no ASCII byte", seconds, chinese.size(), note);
  }
  {
    const std::string_view pattern = "X1";
    std::size_t matches = 0;
    const double seconds = Best(3, [&] {
      matches = 0;
      for (std::size_t at = std::string_view(text).find(pattern); at != std::string_view::npos;
           at = std::string_view(text).find(pattern, at + pattern.size())) {
        ++matches;
      }
    });
    char note[64];
    std::snprintf(note, sizeof note, "%zu matches (reference)", matches);
    Rate("string_view::find loop, X1, contiguous copy", seconds, size, note);
  }

  // Replace all.
  std::printf("\n-- replace all\n");
  {
    const TextFinder finder("M6", CodePage::kGbk936, {true, true});
    std::string new_text;
    kvt7::ReplaceAllResult result;
    const double find_build =
        Best(3, [&] { result = kvt7::testing::FindAndReplaceAll(store, finder, "M06", new_text); });
    char note[96];
    std::snprintf(note, sizeof note, "%zu matches, record %zu bytes", result.count(),
                  result.MemoryUsed());
    TimeCpu("FindAndReplaceAll M6 -> M06 (find + new text)", find_build, note);
    TimeCpu("ApplyReplaceAll (new text, adopted by the store)",
            Best(1, [&] { kvt7::ApplyReplaceAll(store, result); }));
    TimeCpu("RevertReplaceAll (undo)", Best(1, [&] { kvt7::RevertReplaceAll(store, result); }));
    TimeCpu("reference: copy of the new text + adoption", Best(1, [&] {
              TextStore adopted{std::string(new_text)};
              g_sink += adopted.size();
            }));
    store.PrepareEdit(size / 2 + 7);
  }

  // Colour spans.
  std::printf("\n-- G-code colour spans\n");
  {
    std::vector<kvt7::GcodeSpan> buffer(4096);
    std::size_t rows = 0, spans = 0;
    const double seconds = Best(3, [&] {
      rows = spans = 0;
      std::size_t start = 0;
      while (start <= size) {
        const void* hit = memchr(text.data() + start, '\n', size - start);
        const std::size_t end =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : size;
        const std::size_t row_end = end > start && text[end - 1] == '\r' ? end - 1 : end;
        spans += kvt7::GcodeSpans(std::string_view(text).substr(start, row_end - start),
                                  CodePage::kGbk936, buffer.data(), buffer.size());
        ++rows;
        start = end + 1;
      }
    });
    char note[96];
    std::snprintf(note, sizeof note, "%zu rows, %zu spans, %.2f ms per MB", rows, spans,
                  seconds * 1e3 / (static_cast<double>(size) / 1e6));
    Rate("GcodeSpans of every row", seconds, size, note);
    const double split_only = Best(3, [&] {
      std::size_t start = 0;
      while (start <= size) {
        const void* hit = memchr(text.data() + start, '\n', size - start);
        const std::size_t end =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : size;
        g_sink += end - start;
        start = end + 1;
      }
    });
    Rate("reference: splitting the rows only", split_only, size);

    // One line of 64 MiB: a window of a screen's width in its middle.
    std::string line;
    line.reserve(std::size_t{64} << 20);
    while (line.size() < (std::size_t{64} << 20)) line += "G1X12.5Y-3.25F800(\xB5\xB6)";
    constexpr int kWindows = 1000;
    std::size_t spans_in_windows = 0;
    const double middle = Best(5, [&] {
      spans_in_windows = 0;
      for (int i = 0; i < kWindows; ++i) {
        const std::size_t from = line.size() / 2 + static_cast<std::size_t>(i) * 37;
        spans_in_windows +=
            kvt7::GcodeSpans(line, from, from + 200, CodePage::kGbk936, buffer.data(), 64);
      }
    });
    std::printf("%-52s %9.2f us (%zu spans per window, best of 5)\n",
                "a 200-byte window in a 64 MiB line, per window", middle / kWindows * 1e6,
                spans_in_windows / kWindows);
    const double end = Best(5, [&] {
      for (int i = 0; i < kWindows; ++i) {
        g_sink += kvt7::GcodeSpans(line, line.size() - 200, line.size(), CodePage::kGbk936,
                                   buffer.data(), 64);
      }
    });
    std::printf("%-52s %9.2f us (best of 5)\n", "the last 200 bytes of the 64 MiB line, per window",
                end / kWindows * 1e6);
  }
  std::printf("\n(%zu)\n", g_sink % 10);
  return 0;
}
