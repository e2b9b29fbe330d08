// The watch on the file the window opened: it tells at once when the file
// changes on disk (its size, its time of change, or another file put in its
// place) or is removed, and again when it changes back or comes back. The
// system's notice of a change (QFileSystemWatcher, not on Windows, where it
// would hold the file's folder open) says so at once; a look once a second
// as well catches what a system does not report (a file replaced under its
// name, a network folder). A change is judged against
// the file as it was when it was opened or last exported (Rebase), never
// against what a notice says, so the program's own export, paused while it
// runs, is no change.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>

#include "core/files/file_system.h"

namespace kvt7::ui {

class FileWatch : public QObject {
  Q_OBJECT
 public:
  enum class State : std::uint8_t { kSame, kChanged, kRemoved };

  explicit FileWatch(QObject* parent = nullptr);

  // Watches `name` (a full name) from now on, as it is now.
  void Watch(const QString& name);
  QString Name() const { return name_; }
  // Whether `name` names the watched file.
  bool Names(const QString& name) const;
  // The file as it is now is the one known (an export to it, a reload).
  void Rebase();
  // How the file stands against the one known.
  State Check() const;
  // While paused (the program writes the file), nothing is reported.
  void Pause() { paused_ = true; }
  void Resume();

  // Tests: the look's period in milliseconds.
  void SetPollInterval(int ms) { poll_.setInterval(ms); }

 signals:
  // The file's state changed from what was last reported.
  void changed(kvt7::ui::FileWatch::State state);

 private:
  void Look();
  void WatchPaths();

  QString name_;
  std::string core_name_;
  FileInfo known_;
  bool known_exists_ = false;
  State reported_ = State::kSame;
  bool paused_ = false;
  QFileSystemWatcher watcher_;
  QTimer poll_;
};

}  // namespace kvt7::ui
