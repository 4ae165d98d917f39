#include "desktop/dialogs/ErrorBox.h"

#include <QMessageBox>
#include <cstdio>

void TErrorBoxReporter::Report(const std::string& Text) {
  if (Quiet || !qApp) {
    std::fprintf(stderr, "Korvane: %s\n", Text.c_str());
    return;
  }
  QMessageBox Box(QMessageBox::Critical, "Korvane", QString::fromStdString(Text), QMessageBox::Ok);
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
}

TKorvaneApplication::TKorvaneApplication(int& Argc, char** Argv, IExceptionReporter& Reporter)
    : QApplication(Argc, Argv), Reporter(Reporter) {}

bool TKorvaneApplication::notify(QObject* Receiver, QEvent* Event) {
  bool Result = false;
  RunGuarded(Reporter, [&] { Result = QApplication::notify(Receiver, Event); });
  return Result;
}
