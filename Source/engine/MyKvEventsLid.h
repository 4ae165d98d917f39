#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEvents.h"
#include "system/MyPower.h"

// Triggered when the notebook's lid closes (or opens) while the event is started; it stays
// triggered until the next Start. It does not poll: the power daemon's lid notifications reach a
// hidden window that exists from Start to Stop.
class TKvEventLid : public TKvEventObject {
 public:
  explicit TKvEventLid(const TKvContext& Context);
  ~TKvEventLid() override;

  // True: trigger when the lid closes; False: when it opens.
  bool Closes = true;
  // Receives the notifications; 0 outside Start and Stop.
  HWND WindowHandle = 0;
  // The registration for the lid setting; 0 when there is none.
  HPOWERNOTIFY NotifyHandle = 0;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  std::unique_ptr<TKvEventObject> Create() const override;
  // Raises when lid notifications are not available, or when the registration fails.
  void Start() override;
  void Stop() override;
  std::vector<TKvField> Fields() override;

 private:
  void WndProc(TMessage& Message);
  // Ends the registration and destroys the window, whichever is held.
  void Release();
};
