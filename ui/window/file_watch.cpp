/*
 * Compares the watched file as it is on disk with a remembered state and emits a signal when the
 * outcome differs from the last one reported. The timer and the system's watcher only trigger
 * Look, which takes its verdict from Check. Watch has to come first, since Look does nothing while
 * the name is empty.
 */
#include "ui/window/file_watch.h"

#include <QDir>
#include <QFileInfo>

#include "ui/platform/system.h"

namespace kvt7::ui {

namespace {

bool StatFile(const std::string& name, FileInfo& info) {
  const FileError error = Retrying([&] { return ActiveFileSystem().StatPath(name, true, info); });
  // A folder now standing under the name counts as no file, so a known file is then reported as
  // removed.
  return !error && info.type == FileInfo::Type::kRegular;
}

QString FullName(const QString& name) {
  return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(name)).absoluteFilePath());
}

}  // namespace

FileWatch::FileWatch(QObject* parent) : QObject(parent) {
  poll_.setInterval(1000);
  connect(&poll_, &QTimer::timeout, this, &FileWatch::Look);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::Look);
}

void FileWatch::Watch(const QString& name) {
  name_ = FullName(name);
  core_name_ = CoreFileName(QDir::toNativeSeparators(name_));
  Rebase();
  poll_.start();
}

bool FileWatch::Names(const QString& name) const {
  if (name_.isEmpty()) return false;
  return FullName(name).compare(
             name_, FileNamesIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

void FileWatch::Rebase() {
  known_exists_ = StatFile(core_name_, known_);
  reported_ = State::kSame;
  WatchPaths();
}

FileWatch::State FileWatch::Check() const {
  if (name_.isEmpty()) return State::kSame;
  FileInfo now;
  const bool exists = StatFile(core_name_, now);
  if (!exists) return known_exists_ ? State::kRemoved : State::kSame;
  // A file that was missing at the last Rebase is kChanged as soon as it exists.
  return known_exists_ && now.Unchanged(known_) ? State::kSame : State::kChanged;
}

void FileWatch::Resume() {
  paused_ = false;
  // A change made during the pause is reported now, unless Rebase has taken it as known before
  // this call.
  Look();
}

void FileWatch::Look() {
  if (paused_ || name_.isEmpty()) return;
  WatchPaths();
  const State state = Check();
  // When both triggers fire for one change, the second look ends here.
  if (state == reported_) return;
  reported_ = state;
  emit changed(state);
}

void FileWatch::WatchPaths() {
  // A file replaced under its name, or removed, leaves the system's watch:
  // its name is watched again once it is there; the look once a second sees
  // it come back.
  if (!SystemWatchesOpenFiles()) return;
  if (!watcher_.files().contains(name_) && QFileInfo::exists(name_)) watcher_.addPath(name_);
}

}  // namespace kvt7::ui
