#include "ui/gcode/view_settings.h"

#include <QSettings>
#include <QString>

namespace kvt7::ui {

namespace {

constexpr auto kColoursKey = "view/gcode_colours";

QSettings Store() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kvt7step"),
                   QStringLiteral("kvt7step"));
}

}  // namespace

bool LoadColoursOn() { return Store().value(QString::fromLatin1(kColoursKey), true).toBool(); }

void SaveColoursOn(bool on) {
  QSettings store = Store();
  store.setValue(QString::fromLatin1(kColoursKey), on);
  store.sync();
}

}  // namespace kvt7::ui
