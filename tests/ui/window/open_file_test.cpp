// Opening a file from the desktop: a file dropped on the window or named as
// the program's argument is opened exactly as if it had been chosen in the
// Open dialog.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

#include "testing/test_support.h"
#include "testing/window_fixture.h"

using namespace kvt7::ui;
using namespace kvt7::ui::testing;
using kvt7::testing::NameOf;
using kvt7::testing::NativePath;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;

namespace {

QString Q(const std::string& bytes) { return QString::fromStdString(bytes); }

// The full name of a file as the system gives it (GetFullPathNameW on
// Windows, with its drive and "\"), as its own file dialog returns it.
QString FullName(const QString& name) {
  return Q(NameOf(std::filesystem::absolute(NativePath(name.toStdString())).make_preferred()));
}

// What a user sees after an opening: the box's bytes, the messages shown and
// the name the dialogs remember.
struct Outcome {
  std::string bytes;
  QStringList boxes;  // text, caption and flags of each box
  QString remembered;
};

Outcome OutcomeOf(Window& w) {
  Outcome outcome{w.Bytes(), {}, w.form->OpenDialog1->FileName};
  for (const auto& box : w.fake.boxes) {
    outcome.boxes << QStringLiteral("%1 | %2 | %3").arg(box.text, box.caption).arg(box.flags);
  }
  return outcome;
}

// Drags `data` onto the window at a point of its own (the space between the
// controls) and drops it there; returns whether the window took the drop.
bool DropOnWindow(Window& w, QMimeData* data) {
  const QPoint at(2, 2);
  if (!w.form->acceptDrops()) return false;  // Qt would not offer it the drag
  if (w.form->childAt(at) != nullptr) {
    qWarning("the drop point is on a control");
    return false;
  }
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.form, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.form, &drop);
  return drop.isAccepted();
}

QMimeData* Files(const QStringList& names) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& name : names) urls << QUrl::fromLocalFile(name);
  data->setUrls(urls);
  return data;
}

}  // namespace

class OpenFileTest : public QObject {
  Q_OBJECT
 private slots:
  // A drop, the argument and the Open dialog give the same box, messages and
  // remembered name for every kind of file.
  void DropAndArgumentOpenAsTheDialogDoes_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("part program") << "part program";
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("NUL byte") << "NUL byte";
    QTest::newRow("relative name") << "relative name";
  }
  void DropAndArgumentOpenAsTheDialogDoes() {
    QFETCH(QString, kind);
    TempDir dir;
    const QString data = QString::fromUtf8(KVT7_TEST_DATA_DIR);
    QString name = FullName(data + QStringLiteral("/pocket_mixed_breaks.tap"));
    if (kind == QStringLiteral("missing")) name = Q(dir.File("gone.nc"));
    if (kind == QStringLiteral("folder")) name = Q(dir.Name());
    if (kind == QStringLiteral("NUL byte")) {
      WriteFile(dir.File("nul.nc"), std::string("G0\n\0M30\n", 8));
      name = Q(dir.File("nul.nc"));
    }
    const QString full = name;
    QString given = name;
    const QString saved_folder = QDir::currentPath();
    if (kind == QStringLiteral("relative name")) {
      QDir::setCurrent(data);
      given = QStringLiteral("./pocket_mixed_breaks.tap");
    }

    Window by_dialog;
    by_dialog.fake.Confirm(full);
    Click(by_dialog.form->Button1);
    const Outcome expected = OutcomeOf(by_dialog);
    QCOMPARE(expected.remembered, full);

    Window by_drop;
    QVERIFY(DropOnWindow(by_drop, std::unique_ptr<QMimeData>(Files({given})).get()));
    const Outcome dropped = OutcomeOf(by_drop);

    Window by_argument;
    OpenArgumentOnStart(by_argument.application, *by_argument.form,
                        {QStringLiteral("kvt7step"), given});
    QVERIFY(QTest::qWaitFor([&] { return by_argument.form->OpenDialog1->FileName == full; }));
    const Outcome argument = OutcomeOf(by_argument);
    QDir::setCurrent(saved_folder);

    for (const Outcome* outcome : {&dropped, &argument}) {
      QCOMPARE(outcome->bytes, expected.bytes);
      QCOMPARE(outcome->boxes, expected.boxes);
      QCOMPARE(outcome->remembered, expected.remembered);
    }
    if (kind == QStringLiteral("part program") || kind == QStringLiteral("relative name")) {
      QVERIFY(expected.boxes.isEmpty());
      const std::string start =
          "(\xBE\xD8\xD0\xCE\xD0\xCD\xC7\xBB \xB4\xD6\xBC\xD3\xB9\xA4)\r\n"
          "G21 G90 G94\r\n";
      QCOMPARE(expected.bytes.substr(0, start.size()), start);
    } else {
      QCOMPARE(expected.boxes.size(), 1);
    }
  }

  // The dropped file is the one the next Open and Export dialogs start from.
  void DroppedFileIsTheNameTheDialogsRemember() {
    TempDir dir;
    WriteFile(dir.File("a.nc"), "G0\nM30");
    WriteFile(dir.File("b.nc"), "G1");
    Window w;
    QVERIFY(DropOnWindow(
        w, std::unique_ptr<QMimeData>(Files({Q(dir.File("a.nc")), Q(dir.File("b.nc"))})).get()));
    QCOMPARE(w.Bytes(), std::string("G0\r\nM30"));  // the first of several files
    w.fake.Confirm(Q(dir.File("out.Tap")));
    Click(w.form->Button3);
    Click(w.form->Button1);  // cancelled: the dropped file again
    QCOMPARE(w.fake.requests.size(), std::size_t{2});
    QCOMPARE(w.fake.requests[0].file_name, Q(dir.File("a.nc")));
    QCOMPARE(w.fake.requests[1].file_name, Q(dir.File("a.nc")));
    QCOMPARE(ReadFile(dir.File("out.Tap")), std::string("G0\r\nM30"));
    QCOMPARE(w.Bytes(), std::string("G0\r\nM30"));
  }

  // The addresses a drop brings, as the drag's "text/uri-list" holds them,
  // and the file each opens. {dir} stands for the test's folder: in the
  // address as an address writes it ("/tmp/kvt7test.1", "/C:/Users/..."), in
  // the name as the system writes it. An empty name: the drop is refused.
  void DroppedAddressOpensTheFileItNames_data() {
    QTest::addColumn<QByteArray>("uri_list");
    QTest::addColumn<QString>("opened");
    const QString file = QStringLiteral("{dir}/加工/a b#1%.nc");
    QTest::newRow("%-escaped") << QByteArray("file://{dir}/%E5%8A%A0%E5%B7%A5/a%20b%231%25.nc\r\n")
                               << file;
    QTest::newRow("UTF-8 left unescaped")
        << QByteArray("file://{dir}/\xE5\x8A\xA0\xE5\xB7\xA5/a%20b%231%25.nc\r\n") << file;
    QTest::newRow("localhost, any letter case")
        << QByteArray("FILE://LocalHost{dir}/%E5%8A%A0%E5%B7%A5/a%20b%231%25.nc\r\n") << file;
    QTest::newRow("a web address before the file")
        << QByteArray(
               "https://example.com/a.nc\r\nfile://{dir}/%E5%8A%A0%E5%B7%A5/a%20b%231%25.nc\r\n")
        << file;
    QTest::newRow("only a web address") << QByteArray("https://example.com/a.nc\r\n") << QString();
#ifdef _WIN32
    // A drive's name in the address's path, and another machine's file by its
    // UNC name, as Explorer gives both.
    QTest::newRow("drive") << QByteArray("file:///C:/%E5%8A%A0%E5%B7%A5/x.nc\r\n")
                           << QStringLiteral("C:/加工/x.nc");
    QTest::newRow("another machine") << QByteArray("file://server/share/%E5%8A%A0%E5%B7%A5.nc\r\n")
                                     << QStringLiteral("//server/share/加工.nc");
#else
    QTest::newRow("drive") << QByteArray("file:///C:/%E5%8A%A0%E5%B7%A5/x.nc\r\n")
                           << QStringLiteral("/C:/加工/x.nc");
    // Reached only through a mount, under a name of this machine.
    QTest::newRow("another machine")
        << QByteArray("file://server/share/%E5%8A%A0%E5%B7%A5.nc\r\n") << QString();
#endif
  }
  void DroppedAddressOpensTheFileItNames() {
    QFETCH(QByteArray, uri_list);
    QFETCH(QString, opened);
    TempDir dir;
    std::filesystem::create_directory(NativePath(dir.File("加工")));
    const std::string file = dir.File("加工/a b#1%.nc");
    WriteFile(file, "G0 X1\r\n");
    const QString folder = QDir::fromNativeSeparators(Q(dir.Name()));
    uri_list.replace("{dir}", QUrl::fromLocalFile(folder).path(QUrl::FullyEncoded).toUtf8());
    const QString expected =
        QDir::toNativeSeparators(opened.replace(QStringLiteral("{dir}"), folder));

    Window w;
    const std::string before = w.Bytes();
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), uri_list);
    const bool taken = DropOnWindow(w, data.get());
    if (expected.isEmpty()) {
      QVERIFY(!taken);
      QCOMPARE(w.form->OpenDialog1->FileName, QStringLiteral("*.Tap"));
      QCOMPARE(w.Bytes(), before);
      QVERIFY(w.fake.boxes.empty());
      return;
    }
    QVERIFY(taken);
    QCOMPARE(w.form->OpenDialog1->FileName, expected);
    if (expected == Q(file)) {
      QCOMPARE(w.Bytes(), std::string("G0 X1\r\n"));
      QVERIFY(w.fake.boxes.empty());
    } else {  // a file that is not there
      QCOMPARE(w.fake.boxes.size(), std::size_t{1});
      QCOMPARE(w.fake.boxes[0].text, kMissing);
      QCOMPARE(w.Bytes(), before);
    }
  }

  // Only local files are taken; text and web addresses are refused by the
  // window (the text box takes dropped text itself).
  void OnlyLocalFilesAreTaken() {
    Window w;
    const std::string before = w.Bytes();
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("G0 X1"));
    QVERIFY(!DropOnWindow(w, text.get()));
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl(QStringLiteral("https://example.com/part.nc"))});
    QVERIFY(!DropOnWindow(w, web.get()));
    QCOMPARE(w.Bytes(), before);
    QVERIFY(w.fake.boxes.empty());
    QCOMPARE(w.form->OpenDialog1->FileName, QStringLiteral("*.Tap"));
    // The controls leave drops to the window.
    for (QWidget* control : std::initializer_list<QWidget*>{
             w.form->Button1, w.form->Button2, w.form->Button3, w.form->ComboBox1, w.form->Label1,
             w.form->Label5, w.form->Label6}) {
      QVERIFY2(!control->acceptDrops(), qPrintable(control->objectName()));
    }
  }

  // Without an argument the program starts as it always has.
  void NoArgumentOpensNothing() {
    Window w;
    const std::string before = w.Bytes();
    OpenArgumentOnStart(w.application, *w.form, {QStringLiteral("kvt7step")});
    QTest::qWait(20);
    QCOMPARE(w.Bytes(), before);
    QVERIFY(w.fake.boxes.empty());
    QVERIFY(w.fake.requests.empty());
    QCOMPARE(w.form->OpenDialog1->FileName, QStringLiteral("*.Tap"));
  }
};

QTEST_MAIN(OpenFileTest)
#include "open_file_test.moc"
