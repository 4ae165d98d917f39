#include "platform/MediaPlayers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

namespace {

const QString PlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

QDBusMessage Call(const QDBusConnection& Bus, const QDBusMessage& Message, int TimeoutMs) {
  return Bus.call(Message, QDBus::Block, TimeoutMs);
}

}  // namespace

bool SessionBusAvailable() {
  return QDBusConnection::sessionBus().isConnected();
}

bool AnyMediaPlayerActive(int TimeoutMs) {
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected())
    return false;
  QDBusMessage Names =
      Call(Bus,
           QDBusMessage::createMethodCall(
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
           TimeoutMs);
  if (Names.type() != QDBusMessage::ReplyMessage || Names.arguments().isEmpty())
    return false;
  const QStringList All = Names.arguments().at(0).toStringList();
  for (const QString& Name : All) {
    if (!Name.startsWith(PlayerPrefix))
      continue;
    QDBusMessage Get = QDBusMessage::createMethodCall(
        Name, QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    Get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    QDBusMessage Reply = Call(Bus, Get, TimeoutMs);
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
      continue;
    QVariant V = Reply.arguments().at(0);
    if (V.canConvert<QDBusVariant>())
      V = V.value<QDBusVariant>().variant();
    const QString Status = V.toString();
    if (Status == QStringLiteral("Playing") || Status == QStringLiteral("Paused"))
      return true;
  }
  return false;
}
