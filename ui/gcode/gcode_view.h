// The G-code features of a text box, from outside it: the colours of the
// rows (GcodeRowStyler) with the context menu's switch "语法着色" and its
// stored preference (view_settings.h), the step blocks in the gutter
// (StepMarks), and the context menu's "删除单步段", which removes the blocks
// the text holds as one undo step and says what it did in a notice. The box
// itself knows nothing of G-code: it draws what the styler and the marks
// give and lets others add to its context menu.
//
// The stepping rules in force (TStepRules) are set in the box's strip
// "单步规则" (StepRulesStrip: the context menu's "单步规则…" or Ctrl+Shift+R);
// the gutter's bars follow them, Process takes them, and the removal
// removes the blocks where they put them. They hold for this run of the
// program only.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/convert/step_blocks.h"
#include "core/convert/step_check.h"
#include "core/convert/step_rules.h"
#include "ui/gcode/gcode_colours.h"
#include "ui/gcode/rules_strip.h"
#include "ui/textview/status_line.h"
#include "ui/gcode/step_marks.h"

class QMenu;

namespace kvt7::ui {

class TMemo;
class TMemoLines;

// A warning of the check about a Process: the line of the text before it
// (from 1) and the row (from 0) where that line stands in the processed text.
struct ProcessWarning {
  std::int64_t line = 0;
  std::size_t row = 0;
  StepWarningKind kind = StepWarningKind::kComp;
};

// What a warning says in the window.
QString WarningText(StepWarningKind kind);

// The check (StepChecker, step_check.h) of a text about to be processed with
// settings and rules, run in steps (as a part of Process's long work), each
// warning with the row its line will stand at. The text must not change
// between the steps.
class ProcessCheck {
 public:
  ProcessCheck(const TMemoLines& lines, const TStepSettings& settings, const TStepRules& rules,
               CodePage cp);
  // Checks about `budget` bytes of lines further; true when every line is.
  bool Step(std::size_t budget);
  double Fraction() const;
  std::vector<ProcessWarning> Take() { return std::move(warnings_); }

 private:
  const TMemoLines& lines_;
  std::size_t count_;
  StepBlockTexts texts_;
  GcodeLineReader reader_;
  GcodeProgramReader program_;
  StepRuleDecider decider_;
  StepChecker checker_;
  std::size_t next_ = 0;      // the next line to check
  std::size_t inserted_ = 0;  // block lines before it
  std::vector<ProcessWarning> warnings_;
};

class GcodeView final : public QObject, private StatusPart {
  Q_OBJECT
 public:
  // Decorates `memo`, a child of it; colours on unless the stored view
  // setting says off.
  explicit GcodeView(TMemo* memo);
  ~GcodeView() override;

  // G-code colours. The context menu's switch also stores the choice.
  void SetColoursOn(bool on);
  bool ColoursOn() const { return colours_on_; }

  // The 1-based line from which step blocks will follow (the start line
  // field); the gutter marks those lines and the removal starts there.
  void SetStepStartLine(std::int64_t line) { marks_.SetStartLine(line); }
  // The gutter's marks (tests read them).
  StepMarks& Marks() { return marks_; }
  std::int64_t StepStartLine() const { return marks_.StartLine(); }

  // The step blocks the text holds (StepMarks::Found) and whether they are
  // still being looked for.
  const std::optional<StepBlocks>& FoundStepBlocks() { return marks_.Found(); }
  bool LookingForStepBlocks() const { return marks_.Looking(); }

  // Removes the step blocks as one whole-text undo step: from the step start
  // line when they start there, else from the earliest line; says which in a
  // Notice. Returns false, the text untouched, when there are none or while
  // the box's long work runs.
  bool DeleteStepBlocks();

  // The stepping rules in force; SetRules shows them in the strip too.
  const TStepRules& Rules() const { return marks_.Rules(); }
  void SetRules(const TStepRules& rules);
  // The strip, opened with the focus in it.
  void ShowRules();
  StepRulesStrip* RulesStrip() const { return strip_; }

  // Shows the warnings of the Process just done in the strip's bar with
  // their count; a click there goes to the next one's line. Any later change
  // of the text takes them away.
  void ShowWarnings(std::vector<ProcessWarning> warnings);
  const std::vector<ProcessWarning>& Warnings() const { return warnings_; }
  // The caret to the next warning's line, shown in the bar as "i / n".
  void GoToNextWarning();
  // The strip's key: Ctrl+Shift+R, which nothing else in the window takes.
  static const QKeySequence kRulesKey;

 signals:
  // Something the user is to be told, as a notice (the step blocks removed).
  void Notice(const QString& text);
  void RulesChanged();

 private:
  void AddEntries(QMenu* menu);
  // The status line's part: the step blocks the text holds.
  QString Text() override;
  bool Pending() const override { return marks_.Looking(); }
  // The removal by the rules in force: the blocks where they put them; the
  // removal of the blocks found from the start line, or the earliest.
  bool DeleteRuleBlocks();
  bool DeleteFoundBlocks();

  TMemo& memo_;
  GcodeRowStyler styler_;
  StepMarks marks_;
  StepRulesStrip* strip_;
  std::vector<ProcessWarning> warnings_;
  std::size_t warning_ = 0;  // the next to go to
  void ShowWarning(std::size_t shown);
  bool colours_on_ = true;
  bool box_ending_ = false;  // the box is being destroyed (TMemo::Ending)
};

}  // namespace kvt7::ui
