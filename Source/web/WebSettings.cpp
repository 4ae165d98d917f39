#include "web/WebSettings.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<std::shared_ptr<const TWebSettings>>& WebSettingsSlot() {
  static std::atomic<std::shared_ptr<const TWebSettings>> Slot{
      std::make_shared<const TWebSettings>()};
  return Slot;
}

}  // namespace

void PublishWebSettings(TWebSettings Settings) {
  WebSettingsSlot().store(std::make_shared<const TWebSettings>(std::move(Settings)));
}

std::shared_ptr<const TWebSettings> GetWebSettings() {
  return WebSettingsSlot().load();
}
