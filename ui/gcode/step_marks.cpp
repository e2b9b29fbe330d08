#include "ui/gcode/step_marks.h"

#include <QTimerEvent>
#include <algorithm>
#include <string>

#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// How long the text must rest after a hand edit before the blocks are looked
// for again: the walk reads every line from the blocks' start, which on a
// processed text of 100 MB is the whole text.
constexpr int kRestMs = 400;
// Blocks walked back over in one turn of the event loop: each compares two
// lines, about 0.1 microsecond on a processed text.
constexpr std::size_t kSliceBlocks = 30000;
// Bytes of lines read for their facts in one turn of the event loop.
constexpr std::size_t kFactsSlice = std::size_t{1} << 20;

// The box's lines as the walk reads them: the first kStepLineMaxSize + 1
// bytes of a line, enough to tell a block's line from any other, copied, so
// that the gap stays where the typing left it (reading through Lines() would
// move it to the end, and the next key would move it back, across the whole
// text).
struct RowHeads {
  const TextStore& text;
  std::size_t lines;
  std::size_t LineCount() const { return lines; }
  std::string Line(std::size_t i) const {
    std::string head;
    const std::size_t start = text.RowStart(i);
    text.CopyTo(start, std::min(text.RowEnd(i) - start, kStepLineMaxSize + 1), head);
    return head;
  }
};

}  // namespace

StepMarks::StepMarks(TMemo& memo) : QObject(&memo), memo_(memo) {
  // After Open, Process, an undo of them or a switch of the encoding (which
  // splits the lines anew) the blocks are looked for at once; typing
  // restarts the wait at each key.
  connect(&memo, &TMemo::TextReplaced, this, [this] { replaced_ = true; });
  connect(&memo, &TMemo::TextChanged, this, [this] {
    Stale(replaced_);
    replaced_ = false;
  });
  connect(&memo, &TMemo::CodePageChanged, this, [this] { Stale(true); });
  Stale(true);
}

void StepMarks::SetStartLine(std::int64_t line) {
  if (line == start_line_) return;
  start_line_ = line;
  if (by_rule_) RulesToFacts();
  memo_.DecorationsChanged();
}

void StepMarks::SetRules(const TStepRules& rules) {
  if (rules == rules_) return;
  rules_ = rules;
  const bool by_rule = !rules.PlacesAreDefault();
  if (by_rule && (!by_rule_ || facts_.LineCount() != memo_.Lines().LineCount())) {
    by_rule_ = true;
    ReadFacts();
  } else {
    by_rule_ = by_rule;
    if (by_rule_) {
      RulesToFacts();
    } else {
      // The bars are the start line's again: the facts' memory goes.
      facts_timer_.stop();
      facts_.Clear();
    }
  }
  memo_.DecorationsChanged();
}

void StepMarks::RulesToFacts() {
  TStepSettings settings;
  settings.StartLineText = std::to_string(start_line_);
  facts_.SetRules(settings, rules_);
}

void StepMarks::ReadFacts() {
  facts_.Start(memo_.Lines().LineCount());
  RulesToFacts();
  FactsSlice();
}

void StepMarks::FactsSlice() {
  facts_timer_.stop();
  if (!facts_.Step(memo_.Store(), kFactsSlice)) {
    facts_timer_.start(0, this);
    return;
  }
  memo_.DecorationsChanged();
}

void StepMarks::Stale(bool whole) {
  stale_ = true;
  started_ = false;
  timer_.start(whole ? 0 : kRestMs, this);
  if (by_rule_) {
    // The facts of the lines are read anew once the text rests; meanwhile
    // the bars wait.
    facts_.Start(memo_.Lines().LineCount());
    RulesToFacts();
    facts_timer_.start(whole ? 0 : kRestMs, this);
  }
}

bool StepMarks::Walk(std::size_t blocks) {
  const TextStore& text = memo_.Store();
  if (!started_) {
    started_ = true;
    lines_ = memo_.Lines().LineCount();
    walk_.Start(RowHeads{text, lines_});
  }
  if (!walk_.Step(RowHeads{text, lines_}, blocks)) return false;
  std::optional<StepBlocks> found = walk_.Result();
  stale_ = false;
  started_ = false;
  timer_.stop();
  if (found != found_) {
    found_ = std::move(found);
    memo_.DecorationsChanged();
  }
  return true;
}

void StepMarks::timerEvent(QTimerEvent* event) {
  if (event->timerId() == facts_timer_.timerId()) return FactsSlice();
  if (event->timerId() != timer_.timerId()) return QObject::timerEvent(event);
  if (!stale_) return timer_.stop();
  // A slice takes a few milliseconds; the rest follows after the events that
  // came in meanwhile.
  if (!Walk(kSliceBlocks)) timer_.start(0, this);
}

const std::optional<StepBlocks>& StepMarks::Found() {
  if (stale_) Walk(SIZE_MAX);
  return found_;
}

void StepMarks::MarksOf(std::size_t first, std::size_t last, std::vector<GutterMark>& out) {
  out.assign(last - first, GutterMark{});
  if (by_rule_) facts_.PlacesOf(first, std::min(last, facts_.LineCount()), places_);
  for (std::size_t row = first; row < last; ++row) {
    GutterMark& mark = out[row - first];
    if (!by_rule_) {
      mark.bar = static_cast<std::int64_t>(row) + 1 >= start_line_;
    } else {
      mark.bar = row - first < places_.size() && places_[row - first];
    }
    if (found_ && found_->IsBlockLine(row)) {
      const bool opens = (static_cast<std::int64_t>(row) - found_->start_line) % 3 == 0;
      mark.bracket = opens ? GutterMark::Bracket::kOpen : GutterMark::Bracket::kClose;
    }
  }
}

QString StepMarks::TipOf(std::size_t row) {
  if (found_ && found_->IsBlockLine(row)) {
    return QStringLiteral("单步段：%1 / %2，可在右键菜单中删除")
        .arg(QString::fromLatin1(found_->block.mode_line),
             QString::fromLatin1(found_->block.dwell_line));
  }
  std::vector<GutterMark> mark;
  MarksOf(row, row + 1, mark);
  if (mark[0].bar) return QStringLiteral("处理时此行之后将插入单步段");
  return QString();
}

}  // namespace kvt7::ui
