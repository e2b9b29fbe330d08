// The window program's command line: which argument is the file, and which
// ask for the help, the version or are refused.
#include <QTest>
#include <initializer_list>

#include "ui/window/command_line.h"

using kvt7::ui::AskedForTextOnly;
using kvt7::ui::CommandLine;
using kvt7::ui::ReadCommandLine;

namespace {

// Checks how the window program reads its arguments, from a table of argument lists with the kind
// and the text expected for them. The rows leave out the program's name; read() puts it in front
// and runs ReadCommandLine. Rows that expect the help or the version then go through
// AskedForTextOnly too, so the two functions must agree on them. The remaining slots cover a list
// that still holds a Qt option, and the usage and version texts.
QStringList Args(std::initializer_list<const char*> arguments) {
  QStringList list;
  for (const char* argument : arguments) list << QString::fromUtf8(argument);
  return list;
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT
 private slots:
  void read_data() {
    QTest::addColumn<QStringList>("arguments");  // after the program
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");  // or the message
    const int run = static_cast<int>(CommandLine::Kind::kRun);
    const int help = static_cast<int>(CommandLine::Kind::kHelp);
    const int version = static_cast<int>(CommandLine::Kind::kVersion);
    const int error = static_cast<int>(CommandLine::Kind::kUsageError);
    QTest::newRow("nothing") << QStringList() << run << "";
    QTest::newRow("a file") << Args({"part.nc"}) << run << "part.nc";
    QTest::newRow("only the first file") << Args({"a.nc", "b.nc"}) << run << "a.nc";
    QTest::newRow("--help") << Args({"--help"}) << help << "";
    QTest::newRow("-h") << Args({"-h"}) << help << "";
    QTest::newRow("--version") << Args({"--version"}) << version << "";
    QTest::newRow("help before a file") << Args({"--help", "a.nc"}) << help << "";
    // The first file name ends the search for options, so the "--help" behind it is ignored, not
    // refused.
    QTest::newRow("an option after the file") << Args({"a.nc", "--help"}) << run << "a.nc";
    QTest::newRow("unknown option") << Args({"-x"}) << error << "unknown option '-x'";
    QTest::newRow("unknown long option")
        << Args({"--open", "a.nc"}) << error << "unknown option '--open'";
    QTest::newRow("-- then a dash name") << Args({"--", "-a.nc"}) << run << "-a.nc";
    QTest::newRow("-- then --help") << Args({"--", "--help"}) << run << "--help";
    // "--" is no file name itself: with nothing behind it the file stays empty and the window
    // still runs.
    QTest::newRow("-- alone") << Args({"--"}) << run << "";
    QTest::newRow("- is a name") << Args({"-"}) << run << "-";
    QTest::newRow("a dotted dash name") << Args({"./-a.nc"}) << run << "./-a.nc";
  }
  void read() {
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, file);
    arguments.prepend(QStringLiteral("kvt7step"));
    const CommandLine line = ReadCommandLine(arguments);
    QCOMPARE(static_cast<int>(line.kind), kind);
    // The third column is compared with the message for refused lists and with the file for the
    // others; help and version rows thus also check that no file was taken.
    QCOMPARE(kind == static_cast<int>(CommandLine::Kind::kUsageError) ? line.message : line.file,
             file);
    // Before Qt has taken its options out, only the help and the version
    // are looked for, wherever they stand before a "--".
    if (kind == static_cast<int>(CommandLine::Kind::kHelp) ||
        kind == static_cast<int>(CommandLine::Kind::kVersion)) {
      QCOMPARE(static_cast<int>(AskedForTextOnly(arguments)), kind);
    }
  }

  void textsBeforeQtTakesItsOptions() {
    // Neither the unknown "-platform" nor the bare word "offscreen" may stop this search, whereas
    // ReadCommandLine refuses an unknown option and ends at the first name.
    const QStringList qt_first = Args({"kvt7step", "-platform", "offscreen", "--version"});
    QVERIFY(AskedForTextOnly(qt_first) == CommandLine::Kind::kVersion);
    QVERIFY(AskedForTextOnly(Args({"kvt7step", "--", "--help"})) == CommandLine::Kind::kRun);
    QVERIFY(AskedForTextOnly(Args({"kvt7step", "part.nc"})) == CommandLine::Kind::kRun);
  }

  void texts() {
    QVERIFY(kvt7::ui::UsageText().startsWith(QStringLiteral("Usage: kvt7step [FILE]\n")));
    QCOMPARE(kvt7::ui::VersionText(), QStringLiteral("kvt7step 1.0.0\n"));
  }
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
