#include "platform/DBusCall.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QStringList>

namespace {

QDBusConnection Connection(TDBusBus Bus) {
  return Bus == TDBusBus::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

std::string Utf8(const QString& S) {
  return S.toUtf8().toStdString();
}

TDBusValue FromArgument(const QDBusArgument& Arg) {
  if (Arg.currentType() != QDBusArgument::ArrayType)
    return {};
  const QString sig = Arg.currentSignature();
  if (sig != QLatin1String("ao") && sig != QLatin1String("as"))
    return {};
  std::vector<std::string> items;
  Arg.beginArray();
  while (!Arg.atEnd()) {
    if (sig == QLatin1String("ao")) {
      QDBusObjectPath p;
      Arg >> p;
      items.push_back(Utf8(p.path()));
    } else {
      QString s;
      Arg >> s;
      items.push_back(Utf8(s));
    }
  }
  Arg.endArray();
  return items;
}

TDBusValue FromVariant(const QVariant& V) {
  const int type = V.metaType().id();
  if (type == qMetaTypeId<QDBusVariant>())
    return FromVariant(V.value<QDBusVariant>().variant());
  if (type == qMetaTypeId<QDBusObjectPath>()) {
    return TDBusObjectPath{Utf8(V.value<QDBusObjectPath>().path())};
  }
  if (type == qMetaTypeId<QDBusSignature>())
    return Utf8(V.value<QDBusSignature>().signature());
  if (type == qMetaTypeId<QDBusArgument>())
    return FromArgument(V.value<QDBusArgument>());
  switch (type) {
    case QMetaType::Bool:
      return V.toBool();
    case QMetaType::UChar:
      return static_cast<std::uint8_t>(V.toUInt());
    case QMetaType::Short:
    case QMetaType::Int:
      return static_cast<std::int32_t>(V.toInt());
    case QMetaType::UShort:
    case QMetaType::UInt:
      return static_cast<std::uint32_t>(V.toUInt());
    case QMetaType::LongLong:
      return static_cast<std::int64_t>(V.toLongLong());
    case QMetaType::ULongLong:
      return static_cast<std::uint64_t>(V.toULongLong());
    case QMetaType::Double:
      return V.toDouble();
    case QMetaType::QString:
      return Utf8(V.toString());
    case QMetaType::QStringList: {
      std::vector<std::string> items;
      for (const QString& s : V.toStringList())
        items.push_back(Utf8(s));
      return items;
    }
    default:
      return {};
  }
}

QVariant ToVariant(const TDBusValue& V) {
  struct Visitor {
    QVariant operator()(std::monostate) const { return {}; }
    QVariant operator()(bool b) const { return QVariant(b); }
    QVariant operator()(std::uint8_t b) const { return QVariant::fromValue<uchar>(b); }
    QVariant operator()(std::int32_t i) const { return QVariant::fromValue<int>(i); }
    QVariant operator()(std::uint32_t u) const { return QVariant::fromValue<uint>(u); }
    QVariant operator()(std::int64_t i) const { return QVariant::fromValue<qlonglong>(i); }
    QVariant operator()(std::uint64_t u) const { return QVariant::fromValue<qulonglong>(u); }
    QVariant operator()(double d) const { return QVariant(d); }
    QVariant operator()(const std::string& s) const { return QString::fromStdString(s); }
    QVariant operator()(const TDBusObjectPath& p) const {
      return QVariant::fromValue(QDBusObjectPath(QString::fromStdString(p.Path)));
    }
    QVariant operator()(const std::vector<std::string>& l) const {
      QStringList list;
      for (const auto& s : l)
        list << QString::fromStdString(s);
      return list;
    }
  };
  return std::visit(Visitor{}, V);
}

}  // namespace

TDBusReply DBusCallMethod(TDBusBus Bus, const std::string& Service, const std::string& Path,
                          const std::string& Interface, const std::string& Method,
                          const std::vector<TDBusValue>& Args, int TimeoutMs) {
  TDBusReply reply;
  QDBusMessage msg = QDBusMessage::createMethodCall(
      QString::fromStdString(Service), QString::fromStdString(Path),
      QString::fromStdString(Interface), QString::fromStdString(Method));
  // No call of ours may wait on a password prompt: a refusal must come back at once.
  msg.setInteractiveAuthorizationAllowed(false);
  QList<QVariant> args;
  for (const auto& a : Args) {
    if (!std::holds_alternative<std::monostate>(a))
      args << ToVariant(a);
  }
  msg.setArguments(args);
  const QDBusMessage answer = Connection(Bus).call(msg, QDBus::Block, TimeoutMs);
  if (answer.type() != QDBusMessage::ReplyMessage) {
    reply.ErrorName = Utf8(answer.errorName());
    reply.ErrorMessage = Utf8(answer.errorMessage());
    if (reply.ErrorName.empty())
      reply.ErrorName = "org.freedesktop.DBus.Error.Failed";
    return reply;
  }
  reply.Ok = true;
  for (const QVariant& v : answer.arguments())
    reply.Values.push_back(FromVariant(v));
  return reply;
}

std::optional<TDBusValue> DBusGetProperty(TDBusBus Bus, const std::string& Service,
                                          const std::string& Path, const std::string& Interface,
                                          const std::string& Name, int TimeoutMs) {
  const TDBusReply reply = DBusCallMethod(Bus, Service, Path, "org.freedesktop.DBus.Properties",
                                          "Get", {Interface, Name}, TimeoutMs);
  if (!reply.Ok || reply.Values.empty())
    return std::nullopt;
  return reply.Values.front();
}

bool DBusNameHasOwner(TDBusBus Bus, const std::string& Name, int TimeoutMs) {
  const TDBusReply reply =
      DBusCallMethod(Bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "NameHasOwner", {Name}, TimeoutMs);
  return reply.First<bool>().value_or(false);
}

std::vector<std::string> DBusListNames(TDBusBus Bus, int TimeoutMs) {
  const TDBusReply reply = DBusCallMethod(Bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "ListNames", {}, TimeoutMs);
  return reply.First<std::vector<std::string>>().value_or(std::vector<std::string>{});
}
