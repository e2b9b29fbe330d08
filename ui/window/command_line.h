// The window program's command line: the file to open, or the help, the
// version or a usage error, which are told without a window.
#pragma once

#include <QString>
#include <QStringList>

namespace kvt7::ui {

struct CommandLine {
  enum class Kind { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kRun;
  QString file;     // kRun: the file to open; empty for none
  QString message;  // kUsageError: what is wrong, for standard error
};

// Reads `arguments` (`arguments[0]` is the program). Options come before the
// file: -h and --help, --version; "--" ends them, so that a file whose name
// starts with "-" is named after it ("kvt7step -- -a.nc"). The first other
// argument is the file, and nothing after it is read; "-" alone is a name.
// Another argument that starts with "-" is a usage error.
CommandLine ReadCommandLine(const QStringList& arguments);

// Whether one of the arguments before a "--" asks for the help or the
// version: looked at before Qt has taken its own options (-platform, -style
// ...) out of the arguments, so that the help needs no display.
CommandLine::Kind AskedForTextOnly(const QStringList& arguments);

// The help and the version line, each ending in a line break.
QString UsageText();
QString VersionText();

}  // namespace kvt7::ui
