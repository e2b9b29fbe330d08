// The text box's bar: a slim strip at the bottom of the box that shows one
// of find (with replace below it), go to line, or the progress of long work.
//
// The bar stands inside the box; the box keeps its place and size and gives
// the bar rows of its viewport while it is shown. The bar only gathers what
// the user asks and shows what the box reports: it knows nothing of the
// text. Keys inside it: Esc closes it (stops the work while progress is
// shown), Enter / Shift+Enter and F3 / Shift+F3 find the next / previous
// match, Enter in the replacement replaces the match and Ctrl+Enter all of
// them, Enter in the line
// field goes there.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kvt7::ui {

class MemoBar : public QFrame {
  Q_OBJECT
 public:
  enum class Mode : std::uint8_t { kHidden, kFind, kReplace, kGoTo };

  explicit MemoBar(QWidget* parent);

  // Shows find (with the replacement when `replace`), the text to find
  // selected and focused; `text`, when not empty, replaces it.
  void ShowFind(bool replace, const QString& text);
  // Shows the line field, focused, with `line` in it.
  void ShowGoTo(std::int64_t line);
  void Close();
  // What Esc does, in the bar or in the box: stops long work when its
  // progress is shown, else closes the bar.
  void Escape();
  Mode mode() const { return mode_; }

  // Long work: a line with `text`, a thin bar at `fraction` (0..1; negative:
  // busy without a known end) and a stop button. Shown over whatever the bar
  // shows, which comes back on HideProgress(). Esc, the button or a click on
  // the progress emit stopRequested().
  void ShowProgress(const QString& text, double fraction);
  void HideProgress();
  bool ProgressShown() const { return progress_shown_; }

  QString FindText() const;
  QString ReplaceText() const;
  bool MatchCase() const;
  bool WholeWords() const;
  bool RegularExpression() const;
  // The status beside the text to find or the line field ("3 / 120", "未找到").
  void SetStatus(const QString& text);
  QString Status() const;
  // The height the bar takes from the viewport while shown.
  int WantedHeight() const;

  // Parts, for tests and the box.
  QLineEdit* find_edit() const { return find_edit_; }
  QLineEdit* replace_edit() const { return replace_edit_; }
  QLineEdit* line_edit() const { return line_edit_; }

 signals:
  void findChanged();  // the text to find or an option changed
  void findNext();
  void findPrevious();
  void replaceOne();
  void replaceAll();
  void goToLine(std::int64_t line);
  void closed();
  void stopRequested();
  void heightChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Arrange();

  Mode mode_ = Mode::kHidden;
  bool progress_shown_ = false;
  QWidget* find_row_;
  QWidget* replace_row_;
  QWidget* goto_row_;
  QWidget* progress_row_;
  QLineEdit* find_edit_;
  QToolButton* match_case_;
  QToolButton* whole_words_;
  QToolButton* regex_;
  QLabel* find_status_;
  QLineEdit* replace_edit_;
  QLineEdit* line_edit_;
  QLabel* goto_status_;
  QLabel* progress_text_;
  QProgressBar* progress_;
};

}  // namespace kvt7::ui
