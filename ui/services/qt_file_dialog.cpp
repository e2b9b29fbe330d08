#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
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

// Qt's own dialog greys its accept button, saying nothing, while the typed
// name is longer than a folder entry may be (255 characters); Enter then
// takes the name all the same, so that the open or create failure says why
// it cannot be used.
class TakeTooLongNames final : public QObject {
 public:
  explicit TakeTooLongNames(QFileDialog& dialog) : dialog_(dialog) {}

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    const QStringList typed = dialog_.selectedFiles();
    if (typed.size() != 1) return false;
    const QFileInfo info(typed.front());
    if (info.exists() || info.fileName().size() <= kLongestEntry) return false;
    static_cast<QDialog&>(dialog_).done(QDialog::Accepted);
    return true;
  }

 private:
  static constexpr qsizetype kLongestEntry = 255;
  QFileDialog& dialog_;
};

// A pattern for the system's save dialog without the "*." from which Qt
// takes a default extension for that dialog when it is given none ("*.TAP"
// -> "*TAP", "*.*" -> "*"): the dialog appends such a default to a typed
// name whose extension the system does not know ("out.nc" became
// "out.nc.TAP"). It lists the same files, and besides them only names that
// end in the same letters without a dot.
QString WithoutExtensionDot(QString pattern) {
  pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
  pattern.replace(QStringLiteral("*."), QStringLiteral("*"));
  return pattern;
}

// The name the user chose, with the default extension appended when its last
// part has none ("part" -> "part.Tap", not "out.nc" or "v1.2"); in the open
// dialog only when nothing exists under the name as typed.
QString WithDefaultExtension(const QString& name, const QString& extension, bool open) {
  const QFileInfo info(name);
  if (extension.isEmpty() || info.fileName().isEmpty() || info.fileName().contains(u'.') ||
      info.isDir() || (open && info.exists())) {
    return name;
  }
  return name + u'.' + extension;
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
    const QString& pattern = request.filter_patterns.value(i);
    filters << QStringLiteral("%1 (%2)").arg(request.filter_names[i],
                                             !system_dialog ? CaseInsensitivePattern(pattern)
                                             : open         ? pattern
                                                            : WithoutExtensionDot(pattern));
  }
  dialog.setNameFilters(filters);
  if (request.filter_index >= 1 && request.filter_index <= filters.size()) {
    dialog.selectNameFilter(filters[request.filter_index - 1]);
  }
  // No default extension for the dialog itself: Qt's own appends it in the
  // open dialog even to a file that exists as typed ("/dev/zero"), and the
  // system's to a typed name whose extension the system does not know
  // ("out.nc" became "out.nc.TAP"). It is added below.
  dialog.setDefaultSuffix(QString());

  const QFileInfo initial(request.file_name);
  if (!request.file_name.isEmpty() && QFileInfo(initial.absolutePath()).isDir()) {
    dialog.setDirectory(initial.absolutePath());
  } else {
    dialog.setDirectory(QDir::currentPath());
  }
  dialog.selectFile(initial.fileName());

  // The monitor is the one of the window that is active when the dialog opens.
  PlaceWhenShown placer;
  TakeTooLongNames long_names(dialog);
  if (!system_dialog) {
    dialog.installEventFilter(&placer);
    SizeColumnsToContents(dialog);
    if (auto* name_field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name_field->installEventFilter(&long_names);
    }
  }

  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  FileDialogResult result;
  result.accepted = true;
  // With the patterns hidden, the dialog names the filter by its shown name.
  const QString selected = dialog.selectedNameFilter();
  qsizetype index = filters.indexOf(selected);
  if (index < 0) index = request.filter_names.indexOf(selected);
  result.filter_index = static_cast<int>(index) + 1;
  if (result.filter_index < 1) result.filter_index = request.filter_index;
  result.file_name = QDir::toNativeSeparators(
      WithDefaultExtension(chosen.front(), request.default_extension, open));
  return result;
}

}  // namespace kvt7::ui
