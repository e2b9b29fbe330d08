#include "ui/textview/view_settings.h"

#include <QString>
#include <algorithm>

namespace kvt7::ui {

namespace {

constexpr auto kColoursKey = "view/gcode_colours";
constexpr auto kStatusLineKey = "view/status_line";
constexpr auto kZoomKey = "view/zoom";

void Save(const char* key, const QVariant& value) {
  QSettings store = SettingsStore();
  store.setValue(QString::fromLatin1(key), value);
  store.sync();
}

}  // namespace

QSettings SettingsStore() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kvt7step"),
                   QStringLiteral("kvt7step"));
}

bool LoadColoursOn() {
  return SettingsStore().value(QString::fromLatin1(kColoursKey), true).toBool();
}

void SaveColoursOn(bool on) { Save(kColoursKey, on); }

bool LoadStatusLineShown() {
  return SettingsStore().value(QString::fromLatin1(kStatusLineKey), true).toBool();
}

void SaveStatusLineShown(bool shown) { Save(kStatusLineKey, shown); }

int LoadZoom() {
  bool ok = false;
  const int steps = SettingsStore().value(QString::fromLatin1(kZoomKey), 0).toInt(&ok);
  return ok ? std::clamp(steps, kMinZoom, kMaxZoom) : 0;
}

void SaveZoom(int steps) { Save(kZoomKey, std::clamp(steps, kMinZoom, kMaxZoom)); }

}  // namespace kvt7::ui
