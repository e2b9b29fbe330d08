// What the preview reads of the text box: the text as it stands, line by
// line, the caret's line, the step blocks the text holds and the settings and
// rules that Process would use; and the changes, as signals. The window
// implements it over its text box; the preview knows nothing else of it.
#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/convert/step_blocks.h"
#include "core/convert/step_rules.h"
#include "core/convert/step_settings.h"

namespace kvt7::ui {

class PreviewSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~PreviewSource() override = default;

  // The text: its lines (0-based, without their breaks; a line's bytes are
  // valid until the text changes). Once PrepareLines has said they are
  // ready, Line may be called from several threads at once while the event
  // loop waits for them: it must only read.
  virtual std::size_t LineCount() const = 0;
  virtual std::string_view Line(std::size_t index) const = 0;
  // Gets the lines ready to be read one after another by doing at most
  // about `budget` bytes of work (a text store moving its gap out of the
  // way, a piece at a time); true once they are ready. Called before each
  // slice of reading until it says so.
  virtual bool PrepareLines(std::size_t budget) {
    (void)budget;
    return true;
  }
  // Whether long work (Open, Process, Export) runs on the text: then it is
  // not read until the work ends.
  virtual bool Busy() const = 0;
  // The caret's line, from 1; putting the caret at the start of a line.
  virtual std::int64_t CaretLine() const = 0;
  virtual void SetCaretLine(std::int64_t line) = 0;
  // The step blocks the text holds; while they are still being looked for
  // StepBlocksPending() is true.
  virtual const std::optional<StepBlocks>& HeldStepBlocks() = 0;
  virtual bool StepBlocksPending() const = 0;
  // What Process would use now.
  virtual TStepSettings StepSettings() const = 0;
  virtual TStepRules StepRules() const = 0;

 signals:
  // The text changed. An edit of some lines says which first: the lines
  // [first, old_end) (0-based) became [first, new_end); the lines after
  // them are the same. A TextChanged without it may have changed any line.
  void LinesEdited(qint64 first, qint64 old_end, qint64 new_end);
  void TextChanged();
  void CaretMoved();
  // Long work began or ended; the settings changed.
  void BusyChanged();
  void SettingsChanged();
};

}  // namespace kvt7::ui
