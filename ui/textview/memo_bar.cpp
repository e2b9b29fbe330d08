/*
 * Builds the find, replace, go-to and progress rows once and afterwards only shows or hides them.
 * Arrange() derives what is visible from mode_ and progress_shown_, so whatever changes either of
 * them has to call it. Buttons and the key presses caught by eventFilter() end in the same
 * signals. Whoever listens reads the text and options through the getters and answers with
 * SetStatus() or ShowProgress().
 */
#include "ui/textview/memo_bar.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace kvt7::ui {

namespace {

QHBoxLayout* RowLayout(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  return layout;
}

QToolButton* Button(QWidget* parent, const QString& text, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  // Without focus of its own, a click on the button leaves the caret in the field being typed in,
  // and the field's keys go on working.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Looks the word up in Qt's own translation context, so it follows the Qt translation that is
// loaded; with none it stays "Close".
QString CloseText() { return QCoreApplication::translate("QPlatformTheme", "Close"); }

}  // namespace

// Members are initialised in the order the header declares them, so the rows must stay declared
// before the fields, buttons and labels that take them as parents.
MemoBar::MemoBar(QWidget* parent)
    : QFrame(parent),
      find_row_(new QWidget(this)),
      replace_row_(new QWidget(this)),
      goto_row_(new QWidget(this)),
      progress_row_(new QWidget(this)),
      find_edit_(new QLineEdit(find_row_)),
      // The options as short toggles named by their tips, so that the bar
      // fits the narrow box.
      match_case_(Button(find_row_, QStringLiteral("Aa"), QStringLiteral("区分大小写"))),
      whole_words_(Button(find_row_, QStringLiteral("全字"), QStringLiteral("全字匹配"))),
      regex_(Button(find_row_, QStringLiteral(".*"), QStringLiteral("正则表达式"))),
      find_status_(new QLabel(find_row_)),
      replace_edit_(new QLineEdit(replace_row_)),
      line_edit_(new QLineEdit(goto_row_)),
      goto_status_(new QLabel(goto_row_)),
      progress_text_(new QLabel(progress_row_)),
      progress_(new QProgressBar(progress_row_)) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  // A child widget without a cursor of its own takes its parent's, so the arrow is set here.
  setCursor(Qt::ArrowCursor);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);
  for (QWidget* row : {find_row_, replace_row_, goto_row_, progress_row_}) rows->addWidget(row);

  // Find: the text, previous / next, the options, the count, close.
  QHBoxLayout* find = RowLayout(find_row_);
  find->addWidget(new QLabel(QStringLiteral("查找"), find_row_));
  find_edit_->setClearButtonEnabled(true);
  find->addWidget(find_edit_, 1);
  QToolButton* previous =
      Button(find_row_, QStringLiteral("▲"), QStringLiteral("上一个 (Shift+F3)"));
  QToolButton* next = Button(find_row_, QStringLiteral("▼"), QStringLiteral("下一个 (F3)"));
  find->addWidget(previous);
  find->addWidget(next);
  for (QToolButton* option : {match_case_, whole_words_, regex_}) {
    option->setCheckable(true);
    // The faces "Aa" and ".*" say little when read aloud, so the tip serves as the accessible
    // name.
    option->setAccessibleName(option->toolTip());
    find->addWidget(option);
    connect(option, &QToolButton::toggled, this, &MemoBar::findChanged);
  }
  // Room for two six-digit numbers is kept from the start, so the row does not shift as the count
  // changes. A longer status can still widen the label.
  find_status_->setMinimumWidth(
      find_status_->fontMetrics().horizontalAdvance(QStringLiteral("000000 / 000000")));
  find->addWidget(find_status_);
  QToolButton* close_find =
      Button(find_row_, QStringLiteral("✕"), CloseText() + QStringLiteral(" (Esc)"));
  find->addWidget(close_find);
  connect(find_edit_, &QLineEdit::textChanged, this, &MemoBar::findChanged);
  connect(previous, &QToolButton::clicked, this, &MemoBar::findPrevious);
  connect(next, &QToolButton::clicked, this, &MemoBar::findNext);
  connect(close_find, &QToolButton::clicked, this, &MemoBar::Close);

  // Replace: the replacement, this one, all.
  QHBoxLayout* replace = RowLayout(replace_row_);
  replace->addWidget(new QLabel(QStringLiteral("替换为"), replace_row_));
  replace->addWidget(replace_edit_, 1);
  auto* one = new QPushButton(QStringLiteral("替换"), replace_row_);
  auto* all = new QPushButton(QStringLiteral("全部替换"), replace_row_);
  one->setToolTip(QStringLiteral("替换 (Enter)"));
  all->setToolTip(QStringLiteral("全部替换 (Ctrl+Enter)"));
  for (QPushButton* button : {one, all}) {
    button->setFocusPolicy(Qt::NoFocus);
    // Inside a dialog a push button is auto-default and could be pressed by Enter, which here
    // belongs to the fields.
    button->setAutoDefault(false);
    replace->addWidget(button);
  }
  replace->addStretch(1);
  connect(one, &QPushButton::clicked, this, &MemoBar::replaceOne);
  connect(all, &QPushButton::clicked, this, &MemoBar::replaceAll);

  // Go to line: the line, go, what came of it, close.
  QHBoxLayout* go = RowLayout(goto_row_);
  go->addWidget(new QLabel(QStringLiteral("转到行"), goto_row_));
  line_edit_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,12}")), line_edit_));
  line_edit_->setMaximumWidth(line_edit_->fontMetrics().horizontalAdvance(QStringLiteral("0")) *
                              14);
  go->addWidget(line_edit_);
  QToolButton* go_button =
      Button(goto_row_, QStringLiteral("转到"), QStringLiteral("转到行 (Enter)"));
  go->addWidget(go_button);
  go->addWidget(goto_status_);
  go->addStretch(1);
  QToolButton* close_goto =
      Button(goto_row_, QStringLiteral("✕"), CloseText() + QStringLiteral(" (Esc)"));
  go->addWidget(close_goto);
  connect(go_button, &QToolButton::clicked, this,
          [this] { emit goToLine(line_edit_->text().toLongLong()); });
  connect(close_goto, &QToolButton::clicked, this, &MemoBar::Close);

  // Progress: what runs, how far, stop.
  QHBoxLayout* progress = RowLayout(progress_row_);
  progress->addWidget(progress_text_);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(6);
  // The bar counts in thousandths; ShowProgress() scales its fraction to match.
  progress_->setRange(0, 1000);
  progress->addWidget(progress_, 1);
  QToolButton* stop = Button(progress_row_, QStringLiteral("停止"), QStringLiteral("停止 (Esc)"));
  progress->addWidget(stop);
  connect(stop, &QToolButton::clicked, this, &MemoBar::stopRequested);
  // A click anywhere on the progress stops the work as well.
  for (QWidget* part :
       {progress_row_, static_cast<QWidget*>(progress_text_), static_cast<QWidget*>(progress_)}) {
    part->installEventFilter(this);
  }

  // The filter sees the fields' keys before the fields do, which is how Enter and F3 become
  // signals. Esc presses are not consumed there; they reach keyPressEvent() once the field leaves
  // them unhandled.
  for (QLineEdit* edit : {find_edit_, replace_edit_, line_edit_}) edit->installEventFilter(this);
  // Nothing is to be shown yet, so this first call hides every row and the bar itself.
  Arrange();
}

void MemoBar::ShowFind(bool replace, const QString& text) {
  mode_ = replace ? Mode::kReplace : Mode::kFind;
  // The mode is already set at this point, because a changed text emits findChanged() at once, and
  // a listener that answers with SetStatus() must reach the find label.
  if (!text.isEmpty()) find_edit_->setText(text);
  Arrange();
  // Comes after Arrange(), which makes the row visible unless progress covers it.
  find_edit_->setFocus(Qt::ShortcutFocusReason);
  find_edit_->selectAll();
}

void MemoBar::ShowGoTo(std::int64_t line) {
  mode_ = Mode::kGoTo;
  // Drops the message left by an earlier jump.
  goto_status_->clear();
  line_edit_->setText(QString::number(line));
  Arrange();
  line_edit_->setFocus(Qt::ShortcutFocusReason);
  line_edit_->selectAll();
}

void MemoBar::Close() {
  // Closing a closed bar does nothing, so closed() is sent once for each real close, and only
  // after the rows have been hidden.
  if (mode_ == Mode::kHidden) return;
  mode_ = Mode::kHidden;
  Arrange();
  emit closed();
}

// May be called again and again while work runs. A fraction of 0.256 gives the label "26%" and the
// bar value 256 of 1000; a negative one shows the text alone.
void MemoBar::ShowProgress(const QString& text, double fraction) {
  progress_text_->setText(
      fraction >= 0 ? QStringLiteral("%1 %2%").arg(text).arg(std::lround(fraction * 100)) : text);
  if (fraction >= 0) {
    // Set again on each call, since an earlier call without a known end may have left the range at
    // 0..0.
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
  } else {
    // An empty range makes QProgressBar show its busy animation.
    progress_->setRange(0, 0);
  }
  // Only the first call rearranges the rows; later reports change the label and bar without
  // sending heightChanged() each time.
  if (!progress_shown_) {
    progress_shown_ = true;
    Arrange();
  }
}

void MemoBar::HideProgress() {
  if (!progress_shown_) return;
  // mode_ was not touched while progress was up, so Arrange() brings back the row that was there
  // before.
  progress_shown_ = false;
  Arrange();
}

QString MemoBar::FindText() const { return find_edit_->text(); }
QString MemoBar::ReplaceText() const { return replace_edit_->text(); }
bool MemoBar::MatchCase() const { return match_case_->isChecked(); }
bool MemoBar::WholeWords() const { return whole_words_->isChecked(); }
bool MemoBar::RegularExpression() const { return regex_->isChecked(); }

// Replace mode shares the label of the find row, and a status set while the bar is hidden goes
// there too.
void MemoBar::SetStatus(const QString& text) {
  (mode_ == Mode::kGoTo ? goto_status_ : find_status_)->setText(text);
}

QString MemoBar::Status() const {
  return (mode_ == Mode::kGoTo ? goto_status_ : find_status_)->text();
}

// isHidden() looks at the bar's own flag and not at its parents, so the height is right even
// before the window is on screen.
int MemoBar::WantedHeight() const { return isHidden() ? 0 : sizeHint().height(); }

void MemoBar::Arrange() {
  const bool finding = mode_ == Mode::kFind || mode_ == Mode::kReplace;
  find_row_->setVisible(finding && !progress_shown_);
  replace_row_->setVisible(mode_ == Mode::kReplace && !progress_shown_);
  goto_row_->setVisible(mode_ == Mode::kGoTo && !progress_shown_);
  progress_row_->setVisible(progress_shown_);
  setVisible(mode_ != Mode::kHidden || progress_shown_);
  // The layout is recomputed now and not at the next event, so a listener of heightChanged() that
  // asks WantedHeight() gets the height of the new rows.
  if (layout() != nullptr) layout()->activate();
  emit heightChanged();
}

bool MemoBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == progress_row_ || watched == progress_text_ || watched == progress_)) {
    emit stopRequested();
    return true;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Esc and F3 belong to the bar while it has the focus.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_F3) {
      // An accepted override makes Qt deliver the key as an ordinary KeyPress instead of firing a
      // shortcut bound to it. An F3 press then comes back through this filter.
      event->accept();
      return false;
    }
  }
  if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // F3 searches from any of the three fields, Enter only from the text to find.
  if (key->key() == Qt::Key_F3 || (enter && watched == find_edit_)) {
    if (shift) {
      emit findPrevious();
    } else {
      emit findNext();
    }
    return true;
  }
  // Must be tested before the plain Enter below, which ignores modifiers and would turn Ctrl+Enter
  // into a single replacement.
  if (enter && watched == replace_edit_ && (key->modifiers() & Qt::ControlModifier)) {
    emit replaceAll();
    return true;
  }
  if (enter && watched == replace_edit_) {
    emit replaceOne();
    return true;
  }
  if (enter && watched == line_edit_) {
    emit goToLine(line_edit_->text().toLongLong());
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void MemoBar::Escape() {
  if (progress_shown_) {
    emit stopRequested();
  } else {
    Close();
  }
}

void MemoBar::keyPressEvent(QKeyEvent* event) {
  // Arrives here when the focused child did not take the key.
  if (event->key() == Qt::Key_Escape) return Escape();
  QFrame::keyPressEvent(event);
}

}  // namespace kvt7::ui
