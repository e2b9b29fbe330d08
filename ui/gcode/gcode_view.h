// The G-code features of a text box, from outside it: the colours of the
// rows (GcodeRowStyler) with the context menu's switch "语法着色" and its
// stored preference (view_settings.h), the step blocks in the gutter
// (StepMarks), and the context menu's "删除单步段", which removes the blocks
// the text holds as one undo step and says what it did in a notice. The box
// itself knows nothing of G-code: it draws what the styler and the marks
// give and lets others add to its context menu.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/convert/step_blocks.h"
#include "ui/gcode/gcode_colours.h"
#include "ui/gcode/step_marks.h"

class QMenu;

namespace kvt7::ui {

class TMemo;

class GcodeView final : public QObject {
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

 signals:
  // Something the user is to be told, as a notice (the step blocks removed).
  void Notice(const QString& text);

 private:
  void AddEntries(QMenu* menu);

  TMemo& memo_;
  GcodeRowStyler styler_;
  StepMarks marks_;
  bool colours_on_ = true;
};

}  // namespace kvt7::ui
