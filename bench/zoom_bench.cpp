// The zoom of the text box and its status line on large texts (offscreen):
// a generated part program of 100 MB with the caret in its middle, and a
// single line of 64 MiB with the caret and the view at its start and at its
// end. For a zoom
// step: the time until the box is drawn again at the new size, then the
// time until the longest row is measured again and the status line has
// counted the caret's column, with the longest turn of the event loop
// meanwhile (how long typing can wait). For the status line alone: the
// same after the caret jumps to the end of the row. Prints figures; it
// asserts nothing.
//   zoom_bench [MEGABYTES]   (default 100; the single line is 64 MiB)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gcode_sample.h"
#include "ui/textview/memo.h"
#include "ui/textview/memo_zoom.h"
#include "ui/textview/status_line.h"

namespace {

using kvt7::ui::TMemo;

double Ms(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

struct Turns {
  double total_ms = 0;
  double longest_ms = 0;
};

// Runs the event loop until the box and its status line rest.
Turns UntilAtRest(TMemo& memo) {
  QElapsedTimer clock;
  clock.start();
  Turns turns;
  QElapsedTimer gap;
  gap.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents);
    turns.longest_ms = std::max(turns.longest_ms, Ms(gap));
    gap.restart();
  } while (memo.MeasuringLongRow() || !memo.StatusLine()->Column().has_value());
  turns.total_ms = Ms(clock);
  return turns;
}

void Report(const char* label, TMemo& memo) {
  UntilAtRest(memo);
  // A zoom step: drawn at once, then measured in turns.
  QElapsedTimer clock;
  clock.start();
  memo.Zoom()->ZoomIn();
  memo.viewport()->repaint();
  const double drawn = Ms(clock);
  const Turns rest = UntilAtRest(memo);
  // Back, the same way.
  clock.restart();
  memo.Zoom()->Reset();
  memo.viewport()->repaint();
  const double back = Ms(clock);
  const Turns back_rest = UntilAtRest(memo);
  std::printf("%-22s | %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f\n", label, drawn, rest.total_ms,
              rest.longest_ms, back, back_rest.total_ms, back_rest.longest_ms);
}

void ReportColumn(const char* label, TMemo& memo, std::size_t caret) {
  UntilAtRest(memo);
  QElapsedTimer clock;
  clock.start();
  memo.SetSelection(caret, caret);
  const Turns rest = UntilAtRest(memo);
  std::printf("%-22s | %8.1f %8.1f | column %zu\n", label, rest.total_ms, rest.longest_ms,
              memo.StatusLine()->Column().value_or(0));
}

// Typing `x` at the caret, each key with the turn of the event loop after
// it in which the status line reads the box: the median and the worst (ms).
void ReportKeys(const char* label, TMemo& memo) {
  UntilAtRest(memo);
  memo.setFocus();
  std::vector<double> times;
  for (int i = 0; i < 21; ++i) {
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&memo, &press);
    QApplication::processEvents(QEventLoop::AllEvents);
    times.push_back(Ms(clock));
  }
  std::sort(times.begin(), times.end());
  std::printf("%-22s | %8.2f %8.2f |\n", label, times[times.size() / 2], times.back());
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication app(argc, argv);
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;

  std::printf("zoom: one step in, then back to the design's size (ms)\n");
  std::printf("%-22s | %8s %8s %8s | %8s %8s %8s\n", "text", "drawn", "at rest", "turn", "drawn",
              "at rest", "turn");
  {
    TMemo memo;
    memo.resize(800, 600);
    memo.show();
    std::string text;
    kvt7::bench::MakeGcodeLike(megabytes << 20, [&](const std::string& piece) { text += piece; });
    const std::size_t middle = text.size() / 2;
    memo.Lines().SetText(std::move(text));
    memo.SetSelection(middle, middle);
    char label[64];
    std::snprintf(label, sizeof label, "%zu MB, caret mid", megabytes);
    Report(label, memo);
    std::printf("\nstatus line: a keystroke and the turn after it (ms)\n");
    std::printf("%-22s | %8s %8s |\n", "text", "median", "worst");
    ReportKeys(label, memo);
    memo.StatusLine()->SetRowShown(false);
    ReportKeys("  the same, line hidden", memo);
    memo.StatusLine()->SetRowShown(true);
    std::printf("\n");
  }
  TMemo line;
  line.resize(800, 600);
  line.show();
  std::string row;
  row.reserve(std::size_t{64} << 20);
  while (row.size() < (std::size_t{64} << 20)) row += "G1 X1.5 Y-2 (\xB5\xB6\xBE\xDF) ";
  const std::size_t end = row.size();
  line.Lines().SetText(std::move(row));
  Report("64 MiB line, at start", line);
  line.SetSelection(end, end);  // the view goes to the row's end
  Report("64 MiB line, at end", line);

  std::printf("\nstatus line: the caret's column after a jump (ms)\n");
  std::printf("%-22s | %8s %8s |\n", "text", "at rest", "turn");
  ReportColumn("64 MiB line, to start", line, 0);
  ReportColumn("64 MiB line, to end", line, end);
  std::printf(
      "\nstatus line: a keystroke at the end of the 64 MiB line and the turn after it "
      "(ms)\n");
  std::printf("%-22s | %8s %8s |\n", "text", "median", "worst");
  ReportKeys("64 MiB line, at end", line);
  line.StatusLine()->SetRowShown(false);
  ReportKeys("  the same, line hidden", line);
  return 0;
}
