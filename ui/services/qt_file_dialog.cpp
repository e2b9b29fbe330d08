#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include "ui/platform/file_dialog_placement.h"
#include "ui/services/qt_services.h"
#include "ui/platform/system.h"
#include "ui/platform/x11_frame.h"

namespace kvt7::ui {

namespace {

// "*.Tap" -> "*.[Tt][Aa][Pp]": the dialog then lists PART.TAP and part.tap
// alike under "TAP", so that a file's letter case never hides it.
QString CaseInsensitivePattern(const QString& pattern) {
  QString result;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      result += u'[';
      result += c.toUpper();
      result += c.toLower();
      result += u']';
    } else {
      result += c;
    }
  }
  return result;
}

// Places the dialog when it shows, once it has its final size, by its outer
// size as the window manager tells its frame before the dialog is mapped.
class PlaceWhenShown final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* dialog = static_cast<QWidget*>(watched);
      QWidget* active = QApplication::activeWindow();
      QScreen* screen = active != nullptr && active != dialog ? active->screen()
                                                              : QGuiApplication::primaryScreen();
      AskForToolFrame(dialog, true);
      if (screen != nullptr) {
        const QMargins frame = FrameExtents(dialog);
        const QPoint outer = DialogPosition(screen->geometry(), dialog->size().grownBy(frame));
        dialog->setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), dialog->size()));
      }
    }
    return false;
  }
};

// The detail view's Size, Type and Date columns as wide as their contents,
// which the dialog fills in as it reads a folder; the name column takes the
// rest of the width.
void SizeColumnsToContents(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>();
  if (view == nullptr) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
}

}  // namespace

FileDialogResult QtFileDialogService::Execute(QWidget* owner, const FileDialogRequest& request) {
  const bool open = request.kind == FileDialogRequest::Kind::kOpen;
  // The system's own dialog where it has one that users know (Windows): it
  // places itself, and its filters ignore letter case. Elsewhere Qt's own
  // dialog, so that its place, filters and questions are ours to set.
  const bool system_dialog = UseSystemFileDialogs();
  QFileDialog dialog(owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog, !system_dialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Qt's own title for the dialog, in Qt's language ("打开", "另存为"): Qt
  // gives it to its own dialog but not to the system's, which would otherwise
  // show no title under wine.
  dialog.setWindowTitle(open ? QCoreApplication::translate("QFileDialog", "Open")
                             : QCoreApplication::translate("QFileDialog", "Save As"));
  // A typed name of a file that does not exist is returned too.
  dialog.setFileMode(QFileDialog::AnyFile);

  QStringList filters;
  for (qsizetype i = 0; i < request.filter_names.size(); ++i) {
    filters << QStringLiteral("%1 (%2)").arg(
        request.filter_names[i], system_dialog
                                     ? request.filter_patterns.value(i)
                                     : CaseInsensitivePattern(request.filter_patterns.value(i)));
  }
  dialog.setNameFilters(filters);
  if (request.filter_index >= 1 && request.filter_index <= filters.size()) {
    dialog.selectNameFilter(filters[request.filter_index - 1]);
  }
  dialog.setDefaultSuffix(request.default_extension);

  const QFileInfo initial(request.file_name);
  if (!request.file_name.isEmpty() && QFileInfo(initial.absolutePath()).isDir()) {
    dialog.setDirectory(initial.absolutePath());
  } else {
    dialog.setDirectory(QDir::currentPath());
  }
  dialog.selectFile(initial.fileName());

  // The monitor is the one of the window that is active when the dialog opens.
  PlaceWhenShown placer;
  if (!system_dialog) {
    dialog.installEventFilter(&placer);
    SizeColumnsToContents(dialog);
  }

  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  FileDialogResult result;
  result.accepted = true;
  result.file_name = QDir::toNativeSeparators(chosen.front());
  // With the patterns hidden, the dialog names the filter by its shown name.
  const QString selected = dialog.selectedNameFilter();
  qsizetype index = filters.indexOf(selected);
  if (index < 0) index = request.filter_names.indexOf(selected);
  result.filter_index = static_cast<int>(index) + 1;
  if (result.filter_index < 1) result.filter_index = request.filter_index;
  return result;
}

}  // namespace kvt7::ui
