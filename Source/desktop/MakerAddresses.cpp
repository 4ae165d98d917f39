#include "desktop/MakerAddresses.h"

#include <QUrl>

#include "desktop/KorvaneBuild.h"

TMakerAddresses BuildMakerAddresses() {
  return {KorvaneHomepage, KorvaneEmail, KorvaneForum, KorvaneDonate};
}

std::string WebsiteHost(const std::string& Address) {
  const QUrl Url(QString::fromStdString(Address));
  const QString Host = Url.host();
  return Host.isEmpty() ? Address : Host.toStdString();
}
