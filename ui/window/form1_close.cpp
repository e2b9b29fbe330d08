// Closing the window: the question when the text holds what was never
// exported, and the close that waits for long work to stop.
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include "ui/textview/status_line.h"
#include "ui/window/form1.h"

namespace kvt7::ui {

namespace {

// The choices of the question, from the left; Esc and the box's close
// button give the last.
enum Choice : int { kExport = 0, kDiscard = 1, kKeepOpen = 2 };

}  // namespace

void TForm1::closeEvent(QCloseEvent* event) {
  if (Memo1->Model().Busy()) {
    // The work stops as Esc stops it, which leaves the text as it was and a
    // file being exported with its old bytes; the close comes again once the
    // work has ended, with its question when one is due.
    close_pending_ = true;
    Memo1->Model().Stop();
    event->ignore();
    return;
  }
  close_pending_ = false;
  // A failure of the export goes to the error box; the window stays.
  bool may_close = false;
  RunHandler(application_, [this, &may_close] { may_close = MayClose(); });
  if (may_close) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool TForm1::HoldsUnexportedText() const {
  const MemoStatusLine* status = Memo1->StatusLine();
  if (!status->Modified()) return false;
  // An empty box with no file opened into it has nothing to lose.
  return !status->File().isEmpty() || !Memo1->Model().store().empty();
}

bool TForm1::MayClose() {
  if (!HoldsUnexportedText()) return true;
  Question question;
  question.text = QStringLiteral("文本已修改，尚未导出。");
  question.caption = application_.Title();
  question.choices = {QStringLiteral("导出(&E)…"), QStringLiteral("不导出(&N)"),
                      QStringLiteral("取消")};
  question.cancel = kKeepOpen;
  switch (application_.Ask(question)) {
    case kExport:
      // As the Export button does; the window closes only once the text is
      // in a file.
      Button3Click();
      return !HoldsUnexportedText();
    case kDiscard:
      return true;
    default:
      return false;
  }
}

void TForm1::ClosePending() {
  if (!close_pending_ || Memo1->Model().Busy()) return;
  // A box the ended work shows (that the export succeeded) is answered first.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    connect(modal, &QObject::destroyed, this, &TForm1::ClosePendingLater, Qt::UniqueConnection);
    return;
  }
  close();
}

void TForm1::ClosePendingLater() { QTimer::singleShot(0, this, &TForm1::ClosePending); }

}  // namespace kvt7::ui
