// The text box's status line: one quiet row at the very bottom of the box,
// below the find bar, in the bar's style. It tells the file's name (its full
// path as the tip), the caret's line and column (the column in characters
// as the box shows them: a GBK pair, a UTF-8 character and an escaped byte
// are one each), the number of lines, a mark while the text differs from
// what was last opened or exported, the step blocks the text holds and the
// encoding the text is read in. A passing message (what a Process inserted)
// stands in place of the name until the text changes.
//
// Above that row, a notice row says that the open file changed on disk or
// was removed, with a link to load it again; it is shown even while the
// status row is hidden, and goes when it is closed or the file is loaded.
//
// Everything is read from the box when it changes, never per paint, and
// costs the same for a short text and for 100 MB: the column of a caret on
// a row of many megabytes is counted a slice per turn of the event loop,
// and the step blocks are taken from the box once it has found them.
#pragma once

#include <QBasicTimer>
#include <QFrame>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

class QLabel;
class QToolButton;

namespace kvt7::ui {

class TMemo;

// A part of the status row that a decoration of the box gives (the step
// blocks the text holds, from the G-code room): its text now, and whether
// it is still being found (the row asks again a moment later).
class StatusPart {
 public:
  virtual ~StatusPart() = default;
  virtual QString Text() = 0;
  virtual bool Pending() const = 0;
};

class MemoStatusLine : public QFrame {
  Q_OBJECT
 public:
  explicit MemoStatusLine(TMemo& memo);

  // The file the text was opened from (empty: none); the text as it is now
  // is what it holds.
  void SetFile(const QString& name);
  QString File() const { return file_; }
  // The text as it is now is what was last opened or exported: the mark goes.
  void MarkSaved();
  bool Modified() const;
  // Shown in place of the name until the text changes.
  void ShowMessage(const QString& text);
  QString Message() const { return message_; }

  // The notice that the file changed on disk, with the link to load it
  // again when `can_reload`; HideNotice takes it away.
  void ShowNotice(const QString& text, bool can_reload);
  void HideNotice();
  bool NoticeShown() const { return notice_shown_; }
  QString NoticeText() const;

  // The part that tells the step blocks (null: none; the part is hidden).
  void SetBlocksPart(StatusPart* part);

  // The status row shown or hidden (the notice row stays as it is).
  void SetRowShown(bool shown);
  bool RowShown() const { return row_shown_; }

  // The height the line takes from the viewport (0 when nothing is shown).
  int WantedHeight() const;
  // Puts the line at `place`, its size fixed there: a part's new text then
  // lays out the line alone and never the box around it.
  void Place(const QRect& place);

  // What the row says now, its parts joined by two spaces, for tests; the
  // counting of a long row's column finished first.
  QString Text();
  // The caret's 1-based column in characters, once counted for the caret
  // as it is now (tests).
  std::optional<std::size_t> Column() const {
    return refresh_.isActive() || count_.isActive() ? std::nullopt : column_;
  }

 signals:
  void heightChanged();
  void reloadRequested();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void Arrange();
  // The parts are read from the box again on the next turn of the event loop.
  void Refresh();
  void Update();
  // Counts the characters before the caret, a slice at a time on a long row.
  void StartColumn();
  bool CountColumnSlice();
  void ShowRow();

  TMemo& memo_;
  StatusPart* blocks_part_ = nullptr;
  QWidget* notice_row_;
  QLabel* notice_text_;
  QLabel* notice_link_;
  QWidget* status_row_;
  QLabel* name_;
  QLabel* place_;
  QLabel* lines_;
  QLabel* blocks_;
  QLabel* encoding_;
  bool row_shown_ = true;
  bool notice_shown_ = false;
  QString file_;
  QString message_;
  std::uint64_t saved_revision_ = 0;
  std::uint64_t message_revision_ = 0;

  QBasicTimer refresh_;
  QBasicTimer count_;
  QBasicTimer blocks_poll_;
  // The column being counted: the row's start, the caret, how far the
  // count got and the characters so far.
  struct Count {
    std::size_t row_start = 0;
    std::size_t caret = 0;
    std::size_t at = 0;
    std::size_t chars = 0;
    std::uint64_t revision = 0;
  } count_state_;
  std::size_t line_ = 0;
  std::optional<std::size_t> column_;
};

}  // namespace kvt7::ui
