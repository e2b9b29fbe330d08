#include <QDesktopServices>
#include <QUrl>

#include "ui/services/qt_services.h"

namespace kvt7::ui {

bool QtUrlService::Open(const QString& address) {
  // The address is the build's own setting, never outside input; a bare host
  // name is taken as a web address.
  const QUrl url = QUrl::fromUserInput(address);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace kvt7::ui
