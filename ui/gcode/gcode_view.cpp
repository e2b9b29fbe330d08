/*
 * Ties the G-code features to a text box and carries out the removal and the warnings that go with
 * step blocks. The constructor hands the box pointers to the styler, the gutter marks and the
 * strip, and wires their signals; the destructor takes the decorations back if the box lives on.
 * Rules edited in the strip flow into marks_, whose copy is the one Rules() returns to the menu
 * and the removal. ProcessCheck stands apart: it runs each line through reader, program state,
 * decider and checker in turn, and its warnings have the form that ShowWarnings takes and
 * GoToNextWarning steps through.
 */
#include "ui/gcode/gcode_view.h"

#include <QMenu>
#include <QShortcut>
#include <algorithm>
#include <string>

#include "core/convert/rule_steps.h"

#include "ui/gcode/view_settings.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

QString BlockWords(const StepBlocks& blocks) {
  return QStringLiteral("%1 / %2").arg(QString::fromLatin1(blocks.block.mode_line),
                                       QString::fromLatin1(blocks.block.dwell_line));
}

}  // namespace

const QKeySequence GcodeView::kRulesKey{Qt::CTRL | Qt::SHIFT | Qt::Key_R};

// Both this object and the strip are children of the box, so Qt deletes them with it and strip_ is
// never deleted here.
GcodeView::GcodeView(TMemo* memo)
    : QObject(memo), memo_(*memo), marks_(*memo), strip_(new StepRulesStrip(memo)) {
  colours_on_ = LoadColoursOn();
  if (colours_on_) memo_.SetRowStyler(&styler_);
  memo_.SetGutterMarks(&marks_);
  // A child is deleted from the box's QObject destructor, when its TMemo part no longer exists.
  // The flag set here tells ~GcodeView not to call memo_ then.
  connect(memo, &TMemo::Ending, this, [this] { box_ending_ = true; });
  memo_.SetStrip(strip_);
  if (memo_.StatusLine() != nullptr) memo_.StatusLine()->SetBlocksPart(this);
  memo_.AddMenuEntries(TMemo::MenuPlace::kEnd, this, [this](QMenu* menu) { AddEntries(menu); });
  connect(strip_, &StepRulesStrip::heightChanged, memo, [memo] { memo->StripChanged(); });
  connect(strip_, &StepRulesStrip::closed, memo, [memo] { memo->setFocus(Qt::OtherFocusReason); });
  connect(strip_, &StepRulesStrip::rulesChanged, this, [this] {
    // The marks take the rules before the signal goes out, so a listener that calls Rules() gets
    // the new ones.
    marks_.SetRules(strip_->Rules());
    emit RulesChanged();
  });
  connect(strip_, &StepRulesStrip::warningClicked, this, [this] { GoToNextWarning(); });
  // The block's lines go into the text in its encoding, as typed text does.
  strip_->SetCodec(memo_.codec());
  connect(memo, &TMemo::CodePageChanged, strip_, [this] { strip_->SetCodec(memo_.codec()); });
  connect(memo, &TMemo::TextChanged, this, [this] {
    // Warnings hold row numbers of the text as it was, so a change makes them stale. The early
    // return spares the strip a call on each edit when there are none.
    if (warnings_.empty()) return;
    warnings_.clear();
    strip_->SetWarnings(QString());
  });
  // Anywhere in the box, its bar and strip included.
  auto* shortcut = new QShortcut(kRulesKey, memo, [this] { ShowRules(); });
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
}

QString GcodeView::Text() {
  // The running search is asked about first, so that "no blocks" is shown only once it has ended.
  if (marks_.Looking()) return QStringLiteral("单步段 …");
  const std::optional<StepBlocks>& found = marks_.Found();
  return found.has_value() ? QStringLiteral("单步段 %1").arg(found->block_count)
                           : QStringLiteral("无单步段");
}

void GcodeView::SetRules(const TStepRules& rules) {
  strip_->SetRules(rules);
  marks_.SetRules(rules);
  emit RulesChanged();
}

void GcodeView::ShowRules() { strip_->Open(); }

GcodeView::~GcodeView() {
  // Ended with the box, as its child: the box is no more and has let go of
  // the decorations. Ended before it: the box goes on without them.
  if (box_ending_) return;
  // The box holds pointers to members of this object, so they are withdrawn before those members
  // are destroyed.
  if (memo_.RowStylerSet()) memo_.SetRowStyler(nullptr);
  if (memo_.GutterMarksSet()) {
    memo_.SetGutterMarks(nullptr);
    if (memo_.StatusLine() != nullptr) memo_.StatusLine()->SetBlocksPart(nullptr);
  }
}

void GcodeView::SetColoursOn(bool on) {
  if (on == colours_on_) return;
  colours_on_ = on;
  memo_.SetRowStyler(on ? &styler_ : nullptr);
}

void GcodeView::AddEntries(QMenu* menu) {
  QAction* colours = menu->addAction(QStringLiteral("语法着色"));
  colours->setCheckable(true);
  // The state is set before toggled is connected; the other way round, opening the menu with
  // colours on would store the preference again.
  colours->setChecked(colours_on_);
  connect(colours, &QAction::toggled, this, [this](bool on) {
    SetColoursOn(on);
    SaveColoursOn(on);
  });
  QAction* rules = menu->addAction(QStringLiteral("单步规则…"));
  rules->setShortcut(kRulesKey);
  connect(rules, &QAction::triggered, this, [this] { ShowRules(); });
  QAction* remove = menu->addAction(QStringLiteral("删除单步段"));
  // With rules in force the entry is enabled whatever the search found, since DeleteRuleBlocks
  // goes by the rules and not by that result.
  remove->setEnabled(Rules().Any() || FoundStepBlocks().has_value());
  connect(remove, &QAction::triggered, this, [this] { DeleteStepBlocks(); });
}

bool GcodeView::DeleteStepBlocks() {
  bool deleted = false;
  // The lambda writes to a local by reference, so it has to run before WhenIdle returns or not at
  // all. If it is not run, deleted stays false and the caller learns that nothing changed.
  memo_.Model().WhenIdle(
      [&] { deleted = Rules().Any() ? DeleteRuleBlocks() : DeleteFoundBlocks(); });
  return deleted;
}

bool GcodeView::DeleteFoundBlocks() {
  const std::int64_t start_line = marks_.StartLine();
  std::optional<StepBlocks> blocks = FindStepBlocks(memo_.Lines(), start_line);
  const bool from_start_line = blocks.has_value();
  if (!blocks) blocks = FindStepBlocks(memo_.Lines());
  if (!blocks) {
    emit Notice(QStringLiteral("文本中没有单步段。"));
    return false;
  }
  const StepBlocks removed = *blocks;
  memo_.Lines().SetText(kvt7::RemoveStepBlocks(memo_.Lines(), removed));
  const QString what = QStringLiteral("已删除第 %1 行起的 %2 个单步段（%3），可用撤销恢复。")
                           .arg(removed.start_line)
                           .arg(removed.block_count)
                           .arg(BlockWords(removed));
  if (from_start_line) {
    emit Notice(what);
  } else {
    // A start line below 1 counts as 1, as in the conversion.
    const std::int64_t named = std::max<std::int64_t>(start_line, 1);
    emit Notice(QStringLiteral("第 %1 行起没有单步段。").arg(named) + what);
  }
  return true;
}

// Builds the new text in removed and puts it in the box only after both checks below, so a
// mismatch or a count of zero leaves the text and its undo history alone.
bool GcodeView::DeleteRuleBlocks() {
  TStepSettings settings;
  settings.StartLineText = std::to_string(marks_.StartLine());
  std::string removed;
  const RuleStepsResult result = ReplaceRuleSteps(memo_.Lines(), settings, true, Rules(),
                                                  std::nullopt, memo_.code_page(), removed);
  if (!result.ok()) {
    const QString expected =
        result.expected.empty()
            ? QString()
            : QStringLiteral("（应为“%1”）").arg(QString::fromLatin1(result.expected));
    // Dereferencing mismatch_line relies on a failed result carrying a line.
    emit Notice(QStringLiteral("第 %1 行不是单步规则在此处插入的单步段%2，文本未改动。")
                    .arg(*result.mismatch_line)
                    .arg(expected));
    return false;
  }
  if (result.blocks == 0) {
    emit Notice(QStringLiteral("文本中没有单步段。"));
    return false;
  }
  memo_.Lines().SetText(std::move(removed));
  // The block's wording comes from result.settings, because the local settings have only the start
  // line filled in.
  const StepBlockTexts texts(result.settings, Rules(), memo_.code_page());
  QStringList words;
  for (const std::string& line : texts.LinesOf(0)) words << QString::fromLatin1(line);
  emit Notice(QStringLiteral("已按单步规则删除 %1 个单步段（%2），可用撤销恢复。")
                  .arg(result.blocks)
                  .arg(words.join(QStringLiteral(" / "))));
  return true;
}

QString WarningText(StepWarningKind kind) {
  switch (kind) {
    case StepWarningKind::kComp:
      return QStringLiteral("刀具半径补偿中插入单步段");
    case StepWarningKind::kCycle:
      return QStringLiteral("固定循环中插入单步段");
    case StepWarningKind::kEnd:
      return QStringLiteral("程序结束处或之后插入单步段");
    case StepWarningKind::kCall:
      return QStringLiteral("子程序调用或返回之后插入单步段");
    case StepWarningKind::kOwn:
      return QStringLiteral("此行与单步段的行相同，再次处理会重复插入");
    case StepWarningKind::kPort:
      return QStringLiteral("未选输入端口，单步段为 M300/M400");
    case StepWarningKind::kDwell:
      return QStringLiteral("延时为负数");
  }
  // Reached only by a value outside the cases above. A new kind needs a case of its own, or its
  // warning shows no reason.
  return QString();
}

// The line count is taken once and lines_ is a reference, so the lines must outlive the check.
ProcessCheck::ProcessCheck(const TMemoLines& lines, const TStepSettings& settings,
                           const TStepRules& rules, CodePage cp)
    : lines_(lines),
      count_(lines.LineCount()),
      texts_(settings, rules, cp),
      decider_(settings, rules),
      checker_(settings, rules) {}

bool ProcessCheck::Step(std::size_t budget) {
  std::size_t read = 0;
  for (; next_ < count_ && read < budget; ++next_) {
    const std::string_view text = lines_.Line(next_);
    // The 2 added per line makes empty lines use up budget too: a budget of 10 stops after five of
    // them. A long line is still read whole, so a step can overrun.
    read += text.size() + 2;
    const GcodeLine& line = reader_.Read(text);
    const GcodeLineState state = program_.Next(line);
    const auto number = static_cast<std::int64_t>(next_) + 1;
    const StepPlace place = decider_.Next(number, line, state);
    checker_.Line(number, line, state, place, [&](const StepWarning& w) {
      warnings_.push_back(ProcessWarning{w.line, next_ + inserted_, w.kind});
    });
    if (place != kNoBlock) inserted_ += texts_.LinesOf(place).size();
  }
  return next_ == count_;
}

double ProcessCheck::Fraction() const {
  // An empty text counts as finished, which also avoids dividing by zero.
  return count_ == 0 ? 1.0 : static_cast<double>(next_) / static_cast<double>(count_);
}

void GcodeView::ShowWarnings(std::vector<ProcessWarning> warnings) {
  warnings_ = std::move(warnings);
  // The first warning is shown without moving the caret, and warning_ stays at 0 so that the first
  // click goes to that same warning.
  warning_ = 0;
  if (warnings_.empty()) {
    strip_->SetWarnings(QString());
    return;
  }
  ShowWarning(0);
}

void GcodeView::ShowWarning(std::size_t shown) {
  const ProcessWarning& w = warnings_[shown];
  // QString::arg fills every place with the lowest number left, so the count lands in both %1
  // places.
  strip_->SetWarnings(QStringLiteral("⚠ %1 条提醒 · %2 / %1：原第 %3 行（现第 %4 行）%5")
                          .arg(warnings_.size())
                          .arg(shown + 1)
                          .arg(w.line)
                          .arg(w.row + 1)
                          .arg(WarningText(w.kind)));
}

void GcodeView::GoToNextWarning() {
  if (warnings_.empty()) return;
  const std::size_t shown = warning_;
  // Wraps round: with three warnings, showing the third sets warning_ back to 0. The old index is
  // kept in shown for the caret and the bar.
  warning_ = (warning_ + 1) % warnings_.size();
  memo_.GoToLine(static_cast<std::int64_t>(warnings_[shown].row) + 1);
  memo_.setFocus(Qt::OtherFocusReason);
  ShowWarning(shown);
}

}  // namespace kvt7::ui
