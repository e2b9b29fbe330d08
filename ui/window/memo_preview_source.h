// The preview's view of the window: the text box's text, caret and step
// blocks, and the settings Process would use now, with their changes.
#pragma once

#include <functional>

#include "ui/preview/preview_source.h"
#include "ui/gcode/gcode_view.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

class MemoPreviewSource final : public PreviewSource {
  Q_OBJECT
 public:
  // `settings`: the settings Process would take from the window's fields.
  MemoPreviewSource(TMemo& memo, GcodeView& gcode, std::function<TStepSettings()> settings,
                    QObject* parent = nullptr);

  std::size_t LineCount() const override { return memo_.Lines().LineCount(); }
  std::string_view Line(std::size_t index) const override { return memo_.Lines().Line(index); }
  // The gap an edit left in the middle goes to the end first, a piece at a
  // time, as before Process: reading the lines would move it all at once.
  bool PrepareLines(std::size_t budget) override { return memo_.Model().GapToEnd(budget); }
  bool Busy() const override { return memo_.Model().Busy(); }
  std::int64_t CaretLine() const override;
  void SetCaretLine(std::int64_t line) override;
  const std::optional<StepBlocks>& HeldStepBlocks() override { return gcode_.FoundStepBlocks(); }
  bool StepBlocksPending() const override { return gcode_.LookingForStepBlocks(); }
  TStepSettings StepSettings() const override { return settings_(); }
  // The rules in force in the text box's strip.
  TStepRules StepRules() const override { return gcode_.Rules(); }

 private:
  // Says which lines an edit changed, then that the text changed.
  void FollowChange(const TextChange& change);

  TMemo& memo_;
  GcodeView& gcode_;
  std::function<TStepSettings()> settings_;
  qint64 line_count_ = -1;  // the lines before the last change
};

}  // namespace kvt7::ui
