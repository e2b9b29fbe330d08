/*
 * Keeps view settings in a per-user INI file; each load or save makes its own store object, and
 * the zoom is limited to its range both when read and when written.
 */
#include "ui/textview/view_settings.h"

#include <QString>
#include <algorithm>

namespace kvt7::ui {

namespace {

constexpr auto kStatusLineKey = "view/status_line";
constexpr auto kZoomKey = "view/zoom";

}  // namespace

QSettings SettingsStore() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kvt7step"),
                   QStringLiteral("kvt7step"));
}

void SaveSetting(const char* key, const QVariant& value) {
  QSettings store = SettingsStore();
  store.setValue(QString::fromLatin1(key), value);
  store.sync();
}

bool LoadStatusLineShown() {
  return SettingsStore().value(QString::fromLatin1(kStatusLineKey), true).toBool();
}

void SaveStatusLineShown(bool shown) { SaveSetting(kStatusLineKey, shown); }

int LoadZoom() {
  bool ok = false;
  // A stored value that is no number gives 0, the design's size; a number beyond the range, such
  // as 40, gives 12.
  const int steps = SettingsStore().value(QString::fromLatin1(kZoomKey), 0).toInt(&ok);
  return ok ? std::clamp(steps, kMinZoom, kMaxZoom) : 0;
}

void SaveZoom(int steps) { SaveSetting(kZoomKey, std::clamp(steps, kMinZoom, kMaxZoom)); }

}  // namespace kvt7::ui
