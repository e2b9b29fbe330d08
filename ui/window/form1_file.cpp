// The open file: the keys of the three commands, the window's entries in
// the text box's menu (the commands, the recent files, the preview's), the
// watch on the file with its reload, and what the status line says after
// Open, Process and Export.
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <utility>

#include "ui/platform/system.h"
#include "ui/textview/status_line.h"
#include "ui/window/form1.h"
#include "ui/window/recent_files.h"

namespace kvt7::ui {

namespace {

// The keys of Open, Process and Export: none of them is a key of the text
// box, its bar or the window's lists and fields.
QKeySequence OpenKey() { return QKeySequence(Qt::CTRL | Qt::Key_O); }
QKeySequence ProcessKey() { return QKeySequence(Qt::Key_F5); }
QKeySequence ExportKey() { return QKeySequence(Qt::CTRL | Qt::Key_S); }

QString ShortName(const QString& name) { return QFileInfo(name).fileName(); }

}  // namespace

void TForm1::ConnectFileParts() {
  // A key clicks its button, so that it does exactly what the button does,
  // and nothing while the buttons wait for long work. A click takes the focus
  // from a number field first, which normalises the field; the key leaves
  // the focus where it is and normalises the field as that would, so that
  // Process never writes a dwell that is no number.
  for (const auto& [key, button] : {std::pair{OpenKey(), Button1}, std::pair{ProcessKey(), Button2},
                                    std::pair{ExportKey(), Button3}}) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, [this, button = button] {
      if (!button->isEnabled()) return;
      if (Edit1->hasFocus()) Edit1Exit();
      if (Edit2->hasFocus()) Edit2Exit();
      button->click();
    });
  }
  Memo1->AddMenuEntries(TMemo::MenuPlace::kAfterFind, this,
                        [this](QMenu* menu) { AddMenuEntries(menu); });
  connect(&watch_, &FileWatch::changed, this, &TForm1::FileChangedOnDisk);
  connect(Memo1->StatusLine(), &MemoStatusLine::reloadRequested, this, &TForm1::ReloadFile);
}

void TForm1::AddMenuEntries(QMenu* menu) {
  // Each entry runs once the menu has closed, as its button would.
  const auto later = [this](std::function<void()> work) {
    QTimer::singleShot(0, this, [this, work = std::move(work)] { RunHandler(application_, work); });
  };
  // The three commands, the recent files, then the preview.
  for (const auto& [key, button] : {std::pair{OpenKey(), Button1}, std::pair{ProcessKey(), Button2},
                                    std::pair{ExportKey(), Button3}}) {
    QAction* action = menu->addAction(button->text());
    action->setShortcut(key);
    action->setEnabled(button->isEnabled());
    connect(action, &QAction::triggered, this, [later, button = button] {
      later([button] {
        if (button->isEnabled()) button->click();
      });
    });
  }
  RecentFiles::AddMenu(menu, [this, later](const QString& name) {
    later([this, name] { Memo1->Model().WhenIdle([this, &name] { OpenFileByName(name); }); });
  });
  AddPreviewEntry(menu);
}

void TForm1::Opened(const QString& name) {
  const QString full = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
  Memo1->StatusLine()->SetFile(full);
  Memo1->StatusLine()->HideNotice();
  RecentFiles::Add(full);
  watch_.Watch(full);
}

void TForm1::FileChangedOnDisk(FileWatch::State state) {
  MemoStatusLine* status = Memo1->StatusLine();
  const QString name = ShortName(watch_.Name());
  switch (state) {
    case FileWatch::State::kSame:
      status->HideNotice();
      break;
    case FileWatch::State::kChanged:
      status->ShowNotice(QStringLiteral("文件已在磁盘上被修改：%1").arg(name), true);
      break;
    case FileWatch::State::kRemoved:
      status->ShowNotice(QStringLiteral("文件已从磁盘上删除：%1").arg(name), false);
      break;
  }
}

void TForm1::ReloadFile() {
  if (watch_.Name().isEmpty()) return;
  const QString name = QDir::toNativeSeparators(watch_.Name());
  // A load like Open's, one undo step; its failure is shown as Open's.
  Memo1->Model().WhenIdle([this, &name] {
    RunHandler(application_, [this, name] {
      if (Memo1->Model().Open(CoreFileName(name))) Opened(name);
    });
  });
}

bool TForm1::ExportReplacesNewerFile(const QString& target) {
  return watch_.Names(target) && watch_.Check() == FileWatch::State::kChanged;
}

void TForm1::Exported(const QString& target, bool saved, bool replaced_newer) {
  if (saved) {
    MemoStatusLine* status = Memo1->StatusLine();
    status->MarkSaved();
    if (watch_.Names(target)) {
      watch_.Rebase();
      status->HideNotice();
    }
    if (replaced_newer) {
      status->ShowMessage(QStringLiteral("已替换磁盘上较新的文件：%1").arg(ShortName(target)));
    }
  }
  watch_.Resume();
}

void TForm1::Processed(std::size_t lines_before, std::int64_t start_line, std::size_t block_lines,
                       bool ruled) {
  const std::size_t lines = Memo1->Lines().LineCount();
  const std::size_t blocks =
      lines > lines_before && block_lines > 0 ? (lines - lines_before) / block_lines : 0;
  QString message;
  if (blocks > 0) {
    message = QStringLiteral("已插入 %1 个单步段，从第 %2 行起").arg(blocks).arg(start_line);
  } else if (ruled && start_line <= static_cast<std::int64_t>(lines_before)) {
    message = QStringLiteral("未插入单步段：单步规则没有选中第 %1 行起的任何行").arg(start_line);
  } else {
    message = QStringLiteral("未插入单步段：从第 %1 行起没有行（共 %2 行）")
                  .arg(start_line)
                  .arg(lines_before);
  }
  Memo1->StatusLine()->ShowMessage(message);
}

}  // namespace kvt7::ui
