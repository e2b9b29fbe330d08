// The step blocks in the gutter: a bar beside each line that a step block
// will follow when the text is processed (from the start line on, under the
// stepping rules in force: LineFacts), and a bracket beside the two lines of
// each step block that the text already holds, with hover help on both
// (GutterMarks, decorations.h).
//
// The blocks a processed text holds are looked for when the text has not
// changed for a moment, never per keystroke: the walk back from the last
// line over equal blocks (StepBlockWalk, step_blocks.h) runs a slice of
// blocks per turn of the event loop, at once after a whole-text change and
// after a rest of 400 ms after a hand edit. It reads only the first bytes of
// each line, copied from the box's store, so that the gap stays where the
// typing left it.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/convert/step_blocks.h"
#include "core/convert/step_rules.h"
#include "ui/gcode/line_facts.h"
#include "ui/textview/decorations.h"

namespace kvt7::ui {

class TMemo;

class StepMarks final : public QObject, public GutterMarks {
 public:
  // Follows `memo`'s text; the box is to outlive the marks.
  explicit StepMarks(TMemo& memo);

  // The 1-based line from which step blocks will follow; the bars mark
  // those lines.
  void SetStartLine(std::int64_t line);
  std::int64_t StartLine() const { return start_line_; }
  // The stepping rules the bars follow. With rules that move the places, the
  // lines' facts are read once per text in slices (the bars show once they
  // are); a change of the rules or the start line then costs one pass over
  // the facts.
  void SetRules(const TStepRules& rules);
  const TStepRules& Rules() const { return rules_; }
  // Whether the bars are still waiting for the lines' facts.
  bool ReadingFacts() const { return by_rule_ && !facts_.Done(); }

  // The step blocks the text holds from the earliest line on, found now if
  // the text changed since they were last looked for; Looking() tells
  // whether the walk has yet to finish.
  const std::optional<StepBlocks>& Found();
  bool Looking() const { return stale_; }

  void MarksOf(std::size_t first, std::size_t last, std::vector<GutterMark>& out) override;
  QString TipOf(std::size_t row) override;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  // The blocks are to be looked for again once the text rests.
  void Stale(bool whole);
  // Walks at most `blocks` blocks further; true when the walk is done and
  // found_ holds its result.
  bool Walk(std::size_t blocks);
  // The facts for the rules: read anew, a slice now.
  void ReadFacts();
  void FactsSlice();
  void RulesToFacts();

  TMemo& memo_;
  std::int64_t start_line_ = 1;
  std::optional<StepBlocks> found_;
  bool stale_ = false;
  bool replaced_ = false;  // the change being told is of the whole text
  QBasicTimer timer_;
  // The walk, resumable, over the lines the text had when it started.
  StepBlockWalk walk_;
  bool started_ = false;
  std::size_t lines_ = 0;

  TStepRules rules_;
  bool by_rule_ = false;  // the rules move the places: the bars come from facts_
  LineFacts facts_;
  QBasicTimer facts_timer_;
  std::vector<bool> places_;  // of the rows being painted
};

}  // namespace kvt7::ui
