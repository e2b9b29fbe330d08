// The window's recent files: the last ten files opened (from the Open
// dialog, a drop or the command line), the latest first, each once, kept
// between runs in the program's settings (view_settings.h: the key
// "recent/files" of ~/.config/kvt7step/kvt7step.ini, on Windows of
// %APPDATA%\kvt7step\kvt7step.ini). The list is read from the settings
// each time it is asked for, so that two windows of the program share it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QMenu;

namespace kvt7::ui {

class RecentFiles {
 public:
  static constexpr int kMax = 10;

  // The names, the latest first.
  static QStringList Names();
  // `name` (a full name) goes to the top; the eleventh goes.
  static void Add(const QString& name);
  static void Clear();

  // A submenu "最近打开的文件" of `menu` with the names (a missing file
  // greyed, its name kept) and an entry that clears the list; `open` is
  // called with the name chosen.
  static void AddMenu(QMenu* menu, const std::function<void(const QString&)>& open);
};

}  // namespace kvt7::ui
