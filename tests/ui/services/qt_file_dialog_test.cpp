// The real file dialog service: what it hands to Qt's dialog, where the dialog
// stands, which files its filters show, and what it returns.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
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
  // The service needs a parent window, so a bare one is shown and made active here. It lives on
  // the stack and so outlasts the Execute() call below.
  QWidget owner;
  owner.show();
  QApplication::setActiveWindow(&owner);
  // Queued before Execute() because that call blocks until the dialog closes. The timer fires
  // inside the dialog's own event loop, where the dialog is the active modal widget, and the
  // captured references are still alive because this function has not returned.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      // QFAIL returns from the lambda only; it records the failure and keeps `inspect` from being
      // called on a null pointer.
      QFAIL("no file dialog is showing");
    }
    inspect(*dialog);
    // A failed check returns early: never leave the dialog waiting.
    if (dialog->isVisible()) dialog->reject();
  });
  QtFileDialogService service;
  return service.Execute(&owner, request);
}

// An open request with three filters. The names and patterns are parallel lists, so entry i of one
// belongs to entry i of the other. The filter index counts from 1: 1 is "TAP", 2 is "NC" and 3 is
// "All File".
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
  // The view is looked up by the object name it has inside Qt's own dialog, which works only while
  // the native dialog is not used. Without it the list comes back empty and the caller's
  // comparison fails.
  auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
  QStringList names;
  if (view == nullptr) return names;
  (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= expected; },
                        5000);
  // The wait above ends as soon as enough rows are there. This short extra time lets a row that
  // the filter should have hidden turn up as well, so that the comparison can catch it.
  QTest::qWait(50);
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    names << view->model()->index(row, 0, view->rootIndex()).data().toString();
  }
  // Sorting makes the result independent of the view's order. It compares by character code, so
  // "UPPER.TAP" comes before "lower.tap".
  names.sort();
  return names;
}

}  // namespace

// Each test builds a request, lets RunDialog() act as the user while the dialog is open, and
// checks the result after Execute() has returned. Checks inside the lambda leave only the lambda
// when they fail.
class QtFileDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void openDialogTakesTheRequestAndReturnsTheChoice();
  void patternsMatchWithoutRegardToCase();
  void cancelReturnsNothing();
  void saveDialogAsksNothingAndAppendsTheExtension();
  void defaultExtensionOnlyForANameWithout_data();
  void defaultExtensionOnlyForANameWithout();
};

void QtFileDialogTest::openDialogTakesTheRequestAndReturnsTheChoice() {
  TempDir dir;
  const QString folder = Q(dir.Name());
  WriteFile(dir.File("a.nc"), "G0");
  FileDialogRequest request = OpenRequest(Q(dir.File("a.nc")));
  // Index 2 selects "NC", checked below as the selected filter. It differs from the helper's 1, so
  // an ignored index would show.
  request.filter_index = 2;
  const FileDialogResult result = RunDialog(request, [&](QFileDialog& dialog) {
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);  // a typed missing name comes back too
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(QDir::toNativeSeparators(dialog.directory().absolutePath()), folder);
    QCOMPARE(dialog.nameFilters().size(), 3);
    QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("NC"));  // shown without its pattern
    QVERIFY(dialog.defaultSuffix().isEmpty());                    // appended by the service itself
    // Centred across, one third of the free height above.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame's size is used, not the widget's, because pos() also refers to the window with its
    // frame.
    QCOMPARE(dialog.pos(), DialogPosition(screen, dialog.frameGeometry().size()));
    // Position 2 in Qt's list counts from 0, so the result must report filter index 3.
    dialog.selectNameFilter(dialog.nameFilters().at(2));  // the user picks "All File"
    dialog.selectFile(Q(dir.File("new.nc")));
    // accept() is protected in QFileDialog but public in QDialog. The call through the base is
    // virtual and still runs the file dialog's own version.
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
    // The pattern is "*.Tap", which matches neither file's spelling exactly. Both must be listed,
    // and "other.nc" must not.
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

// "typed" has no extension, so the default "Tap" is appended and the result is "typed.Tap". The
// existing "old.Tap" serves only as the name the dialog starts with.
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

void QtFileDialogTest::defaultExtensionOnlyForANameWithout_data() {
  QTest::addColumn<bool>("open");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("returned");
  QTest::newRow("save, no extension") << false << "out"
                                      << "out.Tap";
  QTest::newRow("save, an extension") << false << "out.nc"
                                      << "out.nc";
  // Whatever follows the last dot counts as an extension, known to the filters or not, so "v1.2"
  // is left alone.
  QTest::newRow("save, an unknown one") << false << "v1.2"
                                        << "v1.2";
  // The file "plain" exists in every row's folder. Saving appends the extension all the same,
  // while opening, two rows down, keeps the name because the file is there.
  QTest::newRow("save, a file without one") << false << "plain"
                                            << "plain.Tap";
  QTest::newRow("open, a file without one") << true << "plain"
                                            << "plain";
  // No file called "part" exists, so opening falls back to the name with the default extension,
  // although "part.Tap" does not exist either.
  QTest::newRow("open, nothing by that name") << true << "part"
                                              << "part.Tap";
  QTest::newRow("open, an extension") << true << "out.nc"
                                      << "out.nc";
  // Qt's dialog greys its button for such a name; it is taken all the same.
  const QString too_long(300, u'n');
  QTest::newRow("save, too long for a folder entry")
      << false << too_long << too_long + QStringLiteral(".Tap");
  QTest::newRow("open, too long for a folder entry")
      << true << too_long << too_long + QStringLiteral(".Tap");
}

void QtFileDialogTest::defaultExtensionOnlyForANameWithout() {
  QFETCH(bool, open);
  QFETCH(QString, typed);
  QFETCH(QString, returned);
  TempDir dir;
  WriteFile(dir.File("plain"), "G0");  // a file without an extension, as /dev/zero
  // The starting name is a pattern inside the temporary folder, which also makes that folder the
  // one a typed bare name is resolved against.
  FileDialogRequest request = OpenRequest(Q(dir.File("*.Tap")));
  if (!open) request.kind = FileDialogRequest::Kind::kSave;
  const FileDialogResult result = RunDialog(request, [&](QFileDialog& dialog) {
    // Typed into the name field and taken with Enter, as a user does.
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A failure here leaves the dialog open; RunDialog() then rejects it, and the check of
    // `accepted` below fails too.
    QVERIFY(field != nullptr);
    field->setText(typed);
    QTest::keyClick(field, Qt::Key_Return);
  });
  QVERIFY(result.accepted);
  QCOMPARE(result.file_name, Q(dir.File(returned.toStdString())));
}

QTEST_MAIN(QtFileDialogTest)
#include "qt_file_dialog_test.moc"
