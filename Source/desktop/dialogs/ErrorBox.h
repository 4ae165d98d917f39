#pragma once

#include <QApplication>

#include "platform/ExceptionReporter.h"

// The standard error box: title "Korvane", the text shown as plain text.
class TErrorBoxReporter : public IExceptionReporter {
 public:
  void Report(const std::string& Text) override;
  // During the end of the desktop session nothing modal may be shown.
  void SetQuiet(bool Value) { Quiet = Value; }

 private:
  bool Quiet = false;
};

// The application object; an exception that escapes a Qt handler ends in the error box.
class TKorvaneApplication : public QApplication {
 public:
  TKorvaneApplication(int& Argc, char** Argv, IExceptionReporter& Reporter);
  bool notify(QObject* Receiver, QEvent* Event) override;

 private:
  IExceptionReporter& Reporter;
};
