// Find, count, an expression and replace all through the text box's bar, on
// a generated part program (offscreen). Next to each figure: its target, and
// for the count and the expression the longest time the event loop was held
// by one slice, which is how long typing can wait. Prints figures; it
// asserts nothing.
//   findbar_bench [MEGABYTES]   (default 100)
//   findbar_bench --count FILE PATTERN [RUNS]
//     the bar's count of the expression PATTERN in FILE (read as GBK, as the
//     window reads a part program), typed RUNS times (default 3): each time
//     and the count, then "best SECONDS" on a line of its own.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/gcode_sample.h"
#include "ui/textview/memo.h"

namespace {

using kvt7::ui::MemoBar;
using kvt7::ui::TMemo;

void SetOption(MemoBar* bar, const QString& text, bool on) {
  for (QToolButton* button : bar->findChildren<QToolButton*>()) {
    if (button->isCheckable() && button->toolTip() == text) button->setChecked(on);
  }
}

// Types `pattern` into the bar and runs the event loop until the count is
// done: its time and the longest turn of the event loop meanwhile.
struct Turns {
  double seconds = 0;
  double longest_ms = 0;
};

Turns CountThroughTheLoop(TMemo& memo, const QString& pattern) {
  QElapsedTimer clock;
  clock.start();
  memo.Bar()->find_edit()->setText(pattern);
  Turns turns;
  QElapsedTimer gap;
  gap.start();
  while (memo.FindBusy()) {
    QApplication::processEvents(QEventLoop::AllEvents);
    turns.longest_ms = std::max(turns.longest_ms, static_cast<double>(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  }
  turns.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  return turns;
}

// The --count mode: FILE into the box, PATTERN typed into the bar as an
// expression, the count waited for.
int CountInFile(const char* path, const QString& pattern, int runs) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  in.seekg(0);
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    std::fprintf(stderr, "findbar_bench: cannot read %s\n", path);
    return 1;
  }
  TMemo memo;
  memo.resize(800, 600);
  memo.show();
  memo.SetCodePage(kvt7::CodePage::kGbk936);
  memo.Lines().SetText(std::move(text));
  memo.ClearUndoHistory();
  memo.ShowFind();
  SetOption(memo.Bar(), QStringLiteral("正则表达式"), true);
  QApplication::processEvents();
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    // Another text first, so that typing the pattern starts a count.
    memo.Bar()->find_edit()->setText(QString());
    QApplication::processEvents();
    const Turns turns = CountThroughTheLoop(memo, pattern);
    std::printf("count %.3f s  longest turn %.1f ms  %s\n", turns.seconds, turns.longest_ms,
                qPrintable(memo.Bar()->Status()));
    if (run == 0 || turns.seconds < best) best = turns.seconds;
  }
  std::printf("best %.3f\n", best);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication qt(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0) {
    if (argc < 4) {
      std::fprintf(stderr, "usage: findbar_bench --count FILE PATTERN [RUNS]\n");
      return 2;
    }
    return CountInFile(argv[2], QString::fromUtf8(argv[3]), argc > 4 ? std::atoi(argv[4]) : 3);
  }
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  std::string text;
  text.reserve(megabytes << 20);
  kvt7::bench::MakeGcodeLike(megabytes << 20, [&](const std::string& piece) { text += piece; });
  // A word planted about every 1,000 bytes, for replace all.
  std::string planted;
  planted.reserve(text.size() + text.size() / 300);
  std::size_t copied = 0;
  std::size_t plants = 0;
  for (std::size_t at = 1000; at < text.size(); at += 1000) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    planted.append(text, copied, end - copied);
    planted += " Q9";
    copied = end;
    at = end;
    ++plants;
  }
  planted.append(text, copied, std::string::npos);
  text.clear();
  text.shrink_to_fit();

  TMemo memo;
  memo.resize(800, 600);
  memo.show();
  memo.Lines().SetText(std::move(planted));
  memo.ClearUndoHistory();
  const double size = static_cast<double>(memo.Lines().Text().size());
  std::printf("findbar_bench: %.1f MB through the box (%zu lines)\n", size / 1e6,
              memo.Lines().LineCount());
  MemoBar* bar = memo.Bar();
  memo.ShowFind();
  QApplication::processEvents();

  // Plain find: a text that is not there, so that Next scans everything.
  memo.SetSelection(0, 0);
  const Turns absent = CountThroughTheLoop(memo, QStringLiteral("X999.999"));
  QElapsedTimer clock;
  clock.start();
  memo.FindNext();
  const double next = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("  %-44s %8.3f s %8.2f GB/s   (target >= 1 GB/s)\n",
              "find next, not in the text (all scanned)", next, size / next / 1e9);
  std::printf("  %-44s %8.3f s  longest turn %5.1f ms   (target <= 0.5 s, <= 50 ms)\n",
              "count, not in the text", absent.seconds, absent.longest_ms);
  const Turns many = CountThroughTheLoop(memo, QStringLiteral("X1"));
  std::printf("  %-44s %8.3f s  longest turn %5.1f ms   %s\n", "count of X1 (many matches)",
              many.seconds, many.longest_ms, qPrintable(bar->Status()));

  // An expression, rows joined.
  SetOption(bar, QStringLiteral("正则表达式"), true);
  const Turns regex = CountThroughTheLoop(memo, QStringLiteral("X-?\\d+\\.\\d+"));
  std::printf("  %-44s %8.3f s  longest turn %5.1f ms   (target <= 3 s) %s\n",
              "count of the expression X-?\\d+\\.\\d+", regex.seconds, regex.longest_ms,
              qPrintable(bar->Status()));
  // The same matches with a pattern that is matched row by row (a
  // lookahead sees past a row's end).
  const Turns rows = CountThroughTheLoop(memo, QStringLiteral("X-?\\d+\\.\\d+(?!\\d)"));
  std::printf("  %-44s %8.3f s  longest turn %5.1f ms   %s\n", "the same, row by row", rows.seconds,
              rows.longest_ms, qPrintable(bar->Status()));

  // Replace all of the planted word by an expression with a group.
  memo.ShowReplace();
  bar->find_edit()->setText(QStringLiteral("Q(9)"));
  bar->replace_edit()->setText(QStringLiteral("Q1\\1"));
  std::size_t before = memo.HistoryBytes();
  clock.restart();
  memo.ReplaceAllMatches();
  double replace = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::size_t step = memo.HistoryBytes() - std::min(memo.HistoryBytes(), before);
  clock.restart();
  memo.Undo();
  double undo = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("  %-44s %8.3f s   %s, the step holds %.2f MB; its undo %.3f s\n",
              "replace all of the expression Q(9) by Q1\\1", replace, qPrintable(bar->Status()),
              static_cast<double>(step) / 1e6, undo);
  SetOption(bar, QStringLiteral("正则表达式"), false);

  // Replace all of the planted word, one undo step, and the undo.
  bar->find_edit()->setText(QStringLiteral("Q9"));
  bar->replace_edit()->setText(QStringLiteral("Q10"));
  memo.ClearUndoHistory();
  before = memo.HistoryBytes();
  clock.restart();
  memo.ReplaceAllMatches();
  replace = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  step = memo.HistoryBytes() - std::min(memo.HistoryBytes(), before);
  clock.restart();
  memo.Undo();
  undo = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("  %-44s %8.3f s   %s of %zu planted   (target <= 1 s)\n", "replace all", replace,
              qPrintable(bar->Status()), plants);
  std::printf("  %-44s %8.3f s   the step holds %.2f MB\n", "its undo", undo,
              static_cast<double>(step) / 1e6);
  return 0;
}
