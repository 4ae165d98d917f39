#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEvents.h"
#include "engine/MyKvEventsSampled.h"
#include "system/MyIP.h"
#include "system/MyPing.h"

// Triggered while a host has not answered an ICMP echo request for Seconds whole seconds. Every
// tick starts one ping on a thread of its own, which posts its result back to the event's hidden
// window; the judgement at a tick uses the results handled before it.
class TKvEventPingStops : public TKvEventObject {
 public:
  explicit TKvEventPingStops(const TKvContext& Context);
  ~TKvEventPingStops() override;

  // Host name or dotted IPv4 address.
  std::string Address;
  // Tick count when the last reply was handled; Start counts as a reply.
  std::uint32_t LastReply = 0;
  // Start turns a value below 1 into 1.
  std::int32_t Seconds = 10;
  // Milliseconds of the last result; -1 when it got no reply.
  std::int32_t LastRoundTrip = -1;
  // Receives the results; exists for the whole life of the object.
  HWND WindowHandle = 0;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  // Raises, changing nothing, when no ICMP socket can be opened here: every ping would then
  // go unanswered without ever being sent.
  void Start() override;
  void Stop() override;
  std::vector<TKvField> Fields() override;

  // The timer period for a number of seconds (at least 1).
  static std::uint32_t PollPeriod(std::int32_t Seconds);

 private:
  void WndProc(TMessage& Message);
  // Shared with the threads still in flight; closed when the event goes.
  std::shared_ptr<TPingNotifyGate> Gate;
};

// Which counters make up the traffic; any other value counts as ntTotal.
enum TKvNetworkTraffic : std::uint8_t {
  ntTotal = 0,
  ntDownload = 1,
  ntUpload = 2,
};

// Triggered when one interface's traffic has stayed strictly below Usage KB/s for Seconds
// consecutive one-second ticks. The interface is known by its MAC text and looked up afresh at
// every Start.
class TKvEventNetworkUsage : public TKvEventSampledThreshold {
 public:
  explicit TKvEventNetworkUsage(const TKvContext& Context);

  // XX-XX-XX-XX-XX-XX.
  std::string InterfaceMAC;
  TKvNetworkTraffic Traffic = ntTotal;
  // The interface's index, found by Start.
  std::uint32_t IfIndex = 0;
  // Tick count of the last sample.
  std::uint32_t LastTick = 0;
  MIB_IFROW LastRow{};
  // KB/s over the span before the last tick.
  double CurrentRate = 0.0;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Start() override;
};

// Value to the nearest tenth (half away from zero), one decimal after Separator, no grouping.
std::string FormatOneDecimal(double Value, const std::string& Separator);
