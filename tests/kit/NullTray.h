#pragma once

#include "desktop/mainwindow/MyTrayIcon.h"

// A notification area that shows nothing, for windows tested without a tray; it counts how
// often the icon was put up.
class TNullTray : public ITrayBackend {
 public:
  void Add(const QString&, const QIcon&) override { ++Adds; }
  void Remove() override {}
  void SetTip(const QString&) override {}
  void SetIcon(const QIcon&) override {}
  void ShowBalloon(const QString&, const QString&) override {}
  void HideBalloon() override {}
  int Adds = 0;
};
