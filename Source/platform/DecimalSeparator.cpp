#include "platform/DecimalSeparator.h"

#include <QLocale>
#include <QString>

std::string DecimalSeparator() {
  const QString Sep = QLocale::system().decimalPoint();
  return Sep.isEmpty() ? std::string(".") : Sep.toStdString();
}
