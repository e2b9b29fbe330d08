/*
 * Sorts the program's arguments into a file to open, a text to show or a usage error. Both readers
 * recognise the text options through TextOption, but ReadCommandLine stops at the first argument
 * that settles the result, while AskedForTextOnly scans on past what it does not know.
 */
#include "ui/window/command_line.h"

namespace kvt7::ui {

namespace {

CommandLine::Kind TextOption(const QString& argument) {
  if (argument == QLatin1StringView("-h") || argument == QLatin1StringView("--help")) {
    return CommandLine::Kind::kHelp;
  }
  if (argument == QLatin1StringView("--version")) return CommandLine::Kind::kVersion;
  return CommandLine::Kind::kRun;
}

bool IsOption(const QString& argument) {
  return argument.startsWith(u'-') && argument != QLatin1StringView("-");
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments) {
  CommandLine line;
  bool options_ended = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!options_ended && argument == QLatin1StringView("--")) {
      options_ended = true;
      continue;
    }
    if (!options_ended && IsOption(argument)) {
      line.kind = TextOption(argument);
      // kRun here means neither help nor version, and as the argument starts with "-" it cannot be
      // taken as a file.
      if (line.kind == CommandLine::Kind::kRun) {
        line.kind = CommandLine::Kind::kUsageError;
        line.message = QStringLiteral("unknown option '%1'").arg(argument);
      }
      return line;
    }
    // An empty argument ends up here too and gives the same result as no file.
    line.file = argument;
    return line;
  }
  return line;
}

CommandLine::Kind AskedForTextOnly(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1StringView("--")) break;
    // The scan goes on after a file name: "a.nc --help" gives kHelp here, where ReadCommandLine
    // returns the file.
    const CommandLine::Kind kind = TextOption(arguments[i]);
    if (kind != CommandLine::Kind::kRun) return kind;
  }
  return CommandLine::Kind::kRun;
}

QString UsageText() {
  return QStringLiteral(
      "Usage: kvt7step [FILE]\n"
      "       kvt7step -- FILE\n"
      "Opens the part program FILE in the window, where a step block is inserted\n"
      "after each of its lines from a start line on and the result exported.\n"
      "A FILE whose name starts with \"-\" is named after \"--\". The converter for\n"
      "scripts and batch work is kvt7step-cli.\n"
      "\n"
      "  -h, --help   show this help and end\n"
      "  --version    show the version and end\n");
}

QString VersionText() { return QStringLiteral("kvt7step " KVT7_VERSION "\n"); }

}  // namespace kvt7::ui
