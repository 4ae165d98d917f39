#pragma once

#include <string>
#include <utility>

#include "platform/MessageLoop.h"

// The text carried by WM_RUNACTION (an action caption) and WM_RUNPRESET (a preset name). Made
// by the sender, owned by the message from the post on: the receiver takes it, and a message
// that is never delivered frees it.
class TStringPayload : public TPayload {
 public:
  explicit TStringPayload(std::string AText) : Text(std::move(AText)) {}
  std::string Text;
};
