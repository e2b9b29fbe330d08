// The toolpath preview's entry in the window: the text box's context menu,
// the shortcut, and the preview's source over the box and the fields.
#include <QAction>
#include <QMenu>
#include <QShortcut>

#include "ui/platform/x11_frame.h"
#include "ui/preview/preview_window.h"
#include "ui/window/form1.h"
#include "ui/window/memo_preview_source.h"

namespace kvt7::ui {

namespace {

const QKeySequence kPreviewKey(Qt::CTRL | Qt::SHIFT | Qt::Key_P);

}  // namespace

void TForm1::ConnectPreview() {
  auto* shortcut = new QShortcut(kPreviewKey, this);
  connect(shortcut, &QShortcut::activated, this, &TForm1::ShowPreview);
}

void TForm1::AddPreviewEntry(QMenu* menu) {
  QAction* action = menu->addAction(QStringLiteral("刀路预览"));
  action->setShortcut(kPreviewKey);
  connect(action, &QAction::triggered, this, &TForm1::ShowPreview);
}

void TForm1::ShowPreview() {
  if (preview_ == nullptr) {
    // The source belongs to the preview: closing it ends both and changes
    // nothing of the text.
    auto* source = new MemoPreviewSource(*Memo1, *Gcode1, [this] { return StepSettings(); });
    preview_ = new PreviewWindow(*source, this);
    source->setParent(preview_);
    preview_->setAttribute(Qt::WA_DeleteOnClose);
    const auto changed = [source] { emit source->SettingsChanged(); };
    connect(ComboBox1, &QComboBox::currentIndexChanged, source, changed);
    connect(ComboBox2, &QComboBox::currentIndexChanged, source, changed);
    connect(ComboBox1, &QComboBox::editTextChanged, source, changed);
    connect(ComboBox2, &QComboBox::editTextChanged, source, changed);
    connect(Edit1, &QLineEdit::textChanged, source, changed);
    connect(Edit2, &QLineEdit::textChanged, source, changed);
  }
  preview_->show();
  // The window, a tool window, would otherwise stay above the preview where
  // they overlap under some window managers (asked once it is shown: Qt
  // sets the mark only for dialogs as it shows a window).
  KeepAboveOwner(preview_, this);
  preview_->raise();
  preview_->activateWindow();
}

PreviewWindow* TForm1::Preview() const { return preview_; }

}  // namespace kvt7::ui
