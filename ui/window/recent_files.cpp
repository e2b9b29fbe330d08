/*
 * Keeps a short list of file names in the settings and builds a submenu from it. Changes read the
 * stored list afresh, edit the copy and write the whole of it back, so no state is held in memory
 * between calls. The submenu shows the list as it was when built.
 */
#include "ui/window/recent_files.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "ui/platform/system.h"
#include "ui/textview/view_settings.h"

namespace kvt7::ui {

namespace {

constexpr auto kKey = "recent/files";

void Store(const QStringList& names) {
  QSettings store = SettingsStore();
  store.setValue(QString::fromLatin1(kKey), names);
  // Writes the change out at once, so that another window's next read can find it.
  store.sync();
}

// The same file under another spelling of its name: Windows names differ
// only in letter case and separators.
bool SameName(const QString& a, const QString& b) {
  return QDir::fromNativeSeparators(a).compare(
             QDir::fromNativeSeparators(b),
             FileNamesIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

}  // namespace

QStringList RecentFiles::Names() {
  QStringList names = SettingsStore().value(QString::fromLatin1(kKey)).toStringList();
  // Blank entries go before the trim, so they take up none of the ten places.
  names.removeAll(QString());
  while (names.size() > kMax) names.removeLast();
  return names;
}

void RecentFiles::Add(const QString& name) {
  QStringList names = Names();
  // Dropping the old spelling before the prepend moves a reopened file to the top instead of
  // listing it twice.
  names.removeIf([&](const QString& other) { return SameName(other, name); });
  names.prepend(name);
  while (names.size() > kMax) names.removeLast();
  Store(names);
}

void RecentFiles::Clear() { Store({}); }

void RecentFiles::AddMenu(QMenu* menu, const std::function<void(const QString&)>& open) {
  QMenu* recent = menu->addMenu(QStringLiteral("最近打开的文件"));
  const QStringList names = Names();
  for (int i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    const QString shown = QDir::toNativeSeparators(name);
    // 1 to 9 and 0 as the entries' keys; '&' in a name is no key.
    QString text = shown;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The tenth entry, i = 9, gets 10 % 10 = 0. The name is filled in last, so a "%1" within it
    // stays as it is.
    text = QStringLiteral("&%1 %2").arg((i + 1) % 10).arg(text);
    QAction* action = recent->addAction(text);
    action->setToolTip(shown);
    const bool exists = QFileInfo(name).isFile();
    action->setEnabled(exists);
    if (!exists) action->setStatusTip(QStringLiteral("文件不存在"));
    // The lambda holds copies, as it runs after this call has returned; `menu` as context ends the
    // connection with the menu.
    QObject::connect(action, &QAction::triggered, menu, [open, name] { open(name); });
  }
  if (names.isEmpty()) recent->addAction(QStringLiteral("（无）"))->setEnabled(false);
  recent->addSeparator();
  QAction* clear = recent->addAction(QStringLiteral("清除列表"));
  clear->setEnabled(!names.isEmpty());
  QObject::connect(clear, &QAction::triggered, menu, [] { Clear(); });
  recent->setToolTipsVisible(true);
}

}  // namespace kvt7::ui
