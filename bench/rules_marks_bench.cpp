// The gutter's marks under stepping rules on a large text (100 MB by
// default): the lines' facts read once in slices, then for each change of
// the rules the pass over the facts and the marks of the rows on a screen at
// the text's end, the start and the middle, which together are what a rule
// change costs before the gutter shows it.
//
// Usage: rules_marks_bench [MEGABYTES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/convert/step_rules.h"
#include "core/document/text_store.h"
#include "ui/gcode/line_facts.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  std::string text;
  text.reserve(megabytes * 1000000 + (megabytes * 1000000) / 10);
  kvt7::bench::MakeGcodeLike(megabytes * 1000000, [&](const std::string& piece) {
    // Breaks as the box holds them: CR LF.
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const char c = piece[i];
      if (c == '\n' && (text.empty() || text.back() != '\r')) {
        text += "\r\n";
      } else if (c == '\r' && (i + 1 >= piece.size() || piece[i + 1] != '\n')) {
        text += "\r\n";
      } else {
        text += c;
      }
    }
  });
  const std::size_t size = text.size();
  kvt7::TextStore store(std::move(text));
  std::size_t lines = store.RowCount();
  if (lines > 0 && store.RowEnd(lines - 1) == store.RowStart(lines - 1)) --lines;
  std::printf("text: %.1f MB, %zu lines\n", static_cast<double>(size) / 1e6, lines);

  kvt7::ui::LineFacts facts;
  facts.Start(lines);
  double longest_slice = 0;
  int slices = 0;
  const auto read_start = std::chrono::steady_clock::now();
  for (bool done = false; !done; ++slices) {
    const auto slice = std::chrono::steady_clock::now();
    done = facts.Step(store, std::size_t{1} << 20);
    longest_slice = std::max(longest_slice, Since(slice));
  }
  std::printf("%-52s %9.1f ms (%d slices of 1 MB, longest %.1f ms; %.1f MB of facts)\n",
              "reading the lines' facts once", Since(read_start), slices, longest_slice,
              static_cast<double>(lines) * 4 / 1e6);

  struct Change {
    const char* name;
    kvt7::TStepRules rules;
  };
  std::vector<Change> changes;
  kvt7::TStepRules r;
  r.SkipIdle();
  changes.push_back({"skip idle", r});
  r.OnlyMotion = true;
  changes.push_back({"skip idle, only motion", r});
  r.Every = 3;
  changes.push_back({"skip idle, only motion, every 3", r});
  r = kvt7::TStepRules();
  r.OnlyToolChange = true;
  r.Every = 7;
  r.EndLineText = std::to_string(lines > 100 ? lines - 100 : lines);
  changes.push_back({"only tool change, every 7, end line", r});
  kvt7::TStepSettings settings;
  settings.StartLineText.assign(1, '3');
  constexpr std::size_t kScreen = 60;
  std::vector<bool> places;
  for (const Change& change : changes) {
    const auto start = std::chrono::steady_clock::now();
    facts.SetRules(settings, change.rules);
    const double pass = Since(start);
    std::size_t marked = 0;
    double screen = 0;
    for (const std::size_t first : {lines - kScreen, std::size_t{0}, lines / 2 + 1234}) {
      const auto ask = std::chrono::steady_clock::now();
      facts.PlacesOf(first, first + kScreen, places);
      screen = std::max(screen, Since(ask));
      marked += static_cast<std::size_t>(std::count(places.begin(), places.end(), true));
    }
    std::printf(
        "rule change: %-39s %9.1f ms (pass %.1f ms, a screen's rows at most %.3f ms; "
        "%zu of %zu marked)\n",
        change.name, pass + screen, pass, screen, marked, 3 * kScreen);
  }
  return 0;
}
