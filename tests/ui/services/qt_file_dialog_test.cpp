// The real file dialog service: what it hands to Qt's dialog, where the dialog
// stands, which files its filters show, and what it returns.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "testing/test_support.h"
#include "ui/platform/file_dialog_placement.h"
#include "ui/services/qt_services.h"

using namespace kvt7::ui;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;

namespace {

QString Q(const std::string& name) { return QString::fromStdString(name); }

// Runs `inspect` on the dialog once it shows, then lets it close as `inspect`
// decides.
FileDialogResult RunDialog(const FileDialogRequest& request,
                           const std::function<void(QFileDialog&)>& inspect) {
  QWidget owner;
  owner.show();
  QApplication::setActiveWindow(&owner);
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      QFAIL("no file dialog is showing");
    }
    inspect(*dialog);
    // A failed check returns early: never leave the dialog waiting.
    if (dialog->isVisible()) dialog->reject();
  });
  QtFileDialogService service;
  return service.Execute(&owner, request);
}

FileDialogRequest OpenRequest(const QString& name) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::kOpen;
  request.file_name = name;
  request.filter_names = {QStringLiteral("TAP"), QStringLiteral("NC"), QStringLiteral("All File")};
  request.filter_patterns = {QStringLiteral("*.Tap"), QStringLiteral("*.Nc"),
                             QStringLiteral("*.*")};
  request.filter_index = 1;
  request.default_extension = QStringLiteral("Tap");
  return request;
}

// The names the dialog lists, once its folder has been read.
QStringList ListedNames(QFileDialog& dialog, int expected) {
  auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
  QStringList names;
  if (view == nullptr) return names;
  (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= expected; },
                        5000);
  QTest::qWait(50);
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    names << view->model()->index(row, 0, view->rootIndex()).data().toString();
  }
  names.sort();
  return names;
}

}  // namespace

class QtFileDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void openDialogTakesTheRequestAndReturnsTheChoice();
  void patternsMatchWithoutRegardToCase();
  void cancelReturnsNothing();
  void saveDialogAsksNothingAndAppendsTheExtension();
};

void QtFileDialogTest::openDialogTakesTheRequestAndReturnsTheChoice() {
  TempDir dir;
  const QString folder = Q(dir.Name());
  WriteFile(dir.File("a.nc"), "G0");
  FileDialogRequest request = OpenRequest(Q(dir.File("a.nc")));
  request.filter_index = 2;
  const FileDialogResult result = RunDialog(request, [&](QFileDialog& dialog) {
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);  // a typed missing name comes back too
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(QDir::toNativeSeparators(dialog.directory().absolutePath()), folder);
    QCOMPARE(dialog.nameFilters().size(), 3);
    QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("NC"));  // shown without its pattern
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("Tap"));
    // Centred across, one third of the free height above.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(dialog.pos(), DialogPosition(screen, dialog.frameGeometry().size()));
    dialog.selectNameFilter(dialog.nameFilters().at(2));  // the user picks "All File"
    dialog.selectFile(Q(dir.File("new.nc")));
    static_cast<QDialog&>(dialog).accept();
  });
  QVERIFY(result.accepted);
  QCOMPARE(result.file_name, Q(dir.File("new.nc")));  // in the system's own form
  QCOMPARE(result.filter_index, 3);
}

void QtFileDialogTest::patternsMatchWithoutRegardToCase() {
  TempDir dir;
  WriteFile(dir.File("UPPER.TAP"), "G0");
  WriteFile(dir.File("lower.tap"), "G0");
  WriteFile(dir.File("other.nc"), "G0");
  QStringList listed;
  RunDialog(OpenRequest(Q(dir.File("x"))), [&](QFileDialog& dialog) {
    listed = ListedNames(dialog, 2);
    dialog.reject();
  });
  QCOMPARE(listed, QStringList({QStringLiteral("UPPER.TAP"), QStringLiteral("lower.tap")}));
}

void QtFileDialogTest::cancelReturnsNothing() {
  const FileDialogResult result =
      RunDialog(OpenRequest(QStringLiteral("*.Tap")), [](QFileDialog& dialog) { dialog.reject(); });
  QVERIFY(!result.accepted);
  QVERIFY(result.file_name.isEmpty());
}

void QtFileDialogTest::saveDialogAsksNothingAndAppendsTheExtension() {
  TempDir dir;
  WriteFile(dir.File("old.Tap"), "G0");
  FileDialogRequest request = OpenRequest(Q(dir.File("old.Tap")));
  request.kind = FileDialogRequest::Kind::kSave;
  const FileDialogResult result = RunDialog(request, [&](QFileDialog& dialog) {
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    dialog.selectFile(Q(dir.File("typed")));
    static_cast<QDialog&>(dialog).accept();
  });
  QVERIFY(result.accepted);
  QCOMPARE(result.file_name, Q(dir.File("typed.Tap")));
}

QTEST_MAIN(QtFileDialogTest)
#include "qt_file_dialog_test.moc"
