/*
 * Holds two events that watch the network: a host that no longer answers pings, and an interface
 * whose traffic stays below a rate. For the ping event each check starts a thread, whose result
 * comes back as a message to a hidden window; WndProc notes the time of a good reply, and later
 * checks measure the silence since then. The usage event instead works within its check, comparing
 * the interface's byte counters with those of the previous sample. Start sets the reference values
 * both depend on, so it has to come before the first check.
 */
#include "engine/MyKvEventsNet.h"

#include <climits>
#include <cmath>

#include "platform/DecimalSeparator.h"
#include "platform/Exception.h"
#include "system/MyModulesText.h"
#include "system/MyWindowMessages.h"

namespace {

// String resources
constexpr const char* SPingStops = "Ping Stops";
constexpr const char* SLastReply = "Last reply";
constexpr const char* SSeconds = "s";
constexpr const char* SPing = "Ping";
constexpr const char* SMs = "ms";
constexpr const char* SDeadFor = "dead for";
constexpr const char* SNetworkUsage = "Network Usage";
constexpr const char* SUsage = "Usage";
constexpr const char* SKBs = "KB/s";
constexpr const char* SBelowFor = "below for";
constexpr const char* SFor = "for";
constexpr const char* SBelow = "Below";
constexpr const char* SDownloadBelow = "Download below";
constexpr const char* SUploadBelow = "Upload below";
constexpr const char* SNoIpHelper = "Not able to load IP Helper library";
constexpr const char* SNoIndex = "Cannot get index for interface";
constexpr const char* SNoData = "Failed to collect data from interface";

constexpr const char* KeyAddress = "Address";
constexpr const char* KeySeconds = "Seconds";
constexpr const char* KeyInterface = "Interface";
constexpr const char* KeyUsage = "Usage";
constexpr const char* KeyTraffic = "Traffic";

// The editors' controls.
constexpr const char* HostEditor = "HostEditor";
constexpr const char* SecondsEditor = "SecondsEditor";
constexpr const char* SecondsUpDown = "SecondsUpDown";
constexpr const char* Edit_Usage = "Edit_Usage";
constexpr const char* UpDown_Usage = "UpDown_Usage";
constexpr const char* Edit_Seconds = "Edit_Seconds";
constexpr const char* UpDown_Seconds = "UpDown_Seconds";
constexpr const char* InterfaceMACControl = "InterfaceMAC";
constexpr const char* RB_Total = "RB_Total";
constexpr const char* RB_Download = "RB_Download";
constexpr const char* RB_Upload = "RB_Upload";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ping Stops

TKvEventPingStops::TKvEventPingStops(const TKvContext& AContext)
    : TKvEventObject(AContext, "PingStops", SPingStops),
      Gate(std::make_shared<TPingNotifyGate>(AContext.Platform.Loop)) {
  // The window lives as long as the object, not just from Start to Stop, so a reply arriving after
  // Stop still has somewhere to go. Its handler captures this, which is why the destructor has to
  // remove it.
  WindowHandle = Context.Platform.Loop.AllocateHWnd([this](TMessage& M) { WndProc(M); });
}

// The gate is closed before the window goes, so that no thread posts to a handle already given
// back. Threads share ownership of the gate, so it outlives the event while they need it.
TKvEventPingStops::~TKvEventPingStops() {
  // Threads still waiting for their reply post nowhere from now on.
  Gate->Close();
  Context.Platform.Loop.DeallocateHWnd(WindowHandle);
  WindowHandle = 0;
}

std::vector<TKvField> TKvEventPingStops::Fields() {
  return {TKvField::Text(KeyAddress, Address, HostEditor),
          TKvField::Number(KeySeconds, Seconds, SecondsEditor, SecondsUpDown)};
}

std::string TKvEventPingStops::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  // Unsigned subtraction stays right when the tick count wraps: from 4294967000 to 704 is 1000 ms,
  // so 1 second.
  const std::uint32_t Silence = (Context.Platform.Clock.GetTickCount() - LastReply) / 1000;
  return std::string(SLastReply) + ": " + std::to_string(Silence) + " " + SSeconds + " " + SPing +
         ": " +
         (LastRoundTrip < 0 ? std::string("---") : std::to_string(LastRoundTrip) + " " + SMs);
}

std::string TKvEventPingStops::GetDescription() const {
  return "\"" + Address + "\" " + SDeadFor + " " + std::to_string(Seconds) + " " + SSeconds;
}

void TKvEventPingStops::Check() {
  const std::uint32_t Silence = (Context.Platform.Clock.GetTickCount() - LastReply) / 1000;
  // The silence is judged before the new request goes out, so a reply counts at the next check at
  // the earliest. Whole seconds are compared: with Seconds 10, 9999 ms gives 9 and does not
  // trigger, 10000 ms does.
  SetTriggered(static_cast<std::int64_t>(Silence) >= static_cast<std::int64_t>(Seconds));
  // One request per tick, whether or not earlier ones have come back; the thread gets a copy of
  // the address and the window, nothing of the event itself.
  auto Thread = std::make_unique<TPingThread>(Gate, WindowHandle);
  Thread->Host = Address;
  TPingThread::Resume(std::move(Thread));
}

std::unique_ptr<TKvEventObject> TKvEventPingStops::Create() const {
  return std::make_unique<TKvEventPingStops>(Context);
}

// Returns milliseconds, growing with the limit but always at most half of it, so at least two
// periods fit into the silence waited for. A limit of 10 gives 1000, one of 11 gives 2000.
std::uint32_t TKvEventPingStops::PollPeriod(std::int32_t Seconds) {
  if (Seconds <= 3) {
    return 500;
  }
  if (Seconds <= 10) {
    return 1000;
  }
  if (Seconds <= 30) {
    return 2000;
  }
  if (Seconds <= 60) {
    return 4000;
  }
  if (Seconds <= 120) {
    return 8000;
  }
  return 15000;
}

void TKvEventPingStops::Start() {
  LoadIcmp();
  LastRoundTrip = -1;
  // Silence is counted from Start; an old LastReply could trigger the event at its first check.
  LastReply = Context.Platform.Clock.GetTickCount();
  // A limit of 0 would be met by any silence, even right after a reply.
  if (Seconds < 1) {
    Seconds = 1;
  }
  Timer.SetInterval(PollPeriod(Seconds));
  Timer.SetEnabled(true);
  Triggered = false;
  Active = true;
}

void TKvEventPingStops::Stop() {
  // Requests in flight still post; their results land on the stopped event.
  Timer.SetEnabled(false);
  Active = false;
}

void TKvEventPingStops::WndProc(TMessage& Message) {
  Message.Result = 0;
  if (Message.Msg != WM_PINGRESULT) {
    return;
  }
  // The signed casts bring back a negative result, which stands for no reply. It changes the
  // status to dashes but leaves LastReply alone, so the silence keeps growing.
  LastRoundTrip = static_cast<std::int32_t>(static_cast<std::intptr_t>(Message.WParam));
  if (LastRoundTrip >= 0) {
    LastReply = Context.Platform.Clock.GetTickCount();
  }
}

// ---------------------------------------------------------------------------------------------
// Network Usage

std::string FormatOneDecimal(double Value, const std::string& Separator) {
  // Rounding to whole tenths comes first, so 12.34 becomes 123 and prints as 12.3, and -0.04
  // becomes 0 and prints without a sign. The sign is written separately because -0.5 has the whole
  // part 0, which would lose it.
  const long long Tenths = std::llround(Value * 10.0);
  const unsigned long long Abs = Tenths < 0 ? 0ULL - static_cast<unsigned long long>(Tenths)
                                            : static_cast<unsigned long long>(Tenths);
  return (Tenths < 0 ? "-" : "") + std::to_string(Abs / 10) + Separator + std::to_string(Abs % 10);
}

TKvEventNetworkUsage::TKvEventNetworkUsage(const TKvContext& AContext)
    : TKvEventSampledThreshold(AContext, "NetworkUsage", SNetworkUsage) {}

std::vector<TKvField> TKvEventNetworkUsage::Fields() {
  return {TKvField::Text(KeyInterface, InterfaceMAC, InterfaceMACControl),
          TKvField::Number(KeyUsage, Usage, Edit_Usage, UpDown_Usage),
          TKvField::Number(KeySeconds, Seconds, Edit_Seconds, UpDown_Seconds),
          TKvField::Choice(KeyTraffic, Traffic,
                           {{ntTotal, RB_Total}, {ntDownload, RB_Download}, {ntUpload, RB_Upload}},
                           ntTotal)};
}

std::string TKvEventNetworkUsage::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  return std::string(SUsage) + " " + FormatOneDecimal(CurrentRate, DecimalSeparator()) + " " +
         SKBs + ", " + SBelowFor + " " + std::to_string(Counter) + " " + SSeconds;
}

std::string TKvEventNetworkUsage::GetDescription() const {
  const char* Prefix = Traffic == ntDownload ? SDownloadBelow
                       : Traffic == ntUpload ? SUploadBelow
                                             : SBelow;
  return std::string(Prefix) + " " + std::to_string(Usage) + " " + SKBs + " " + SFor + " " +
         std::to_string(Seconds) + " " + SSeconds;
}

void TKvEventNetworkUsage::Check() {
  // A row that cannot be read has zero counters and counts like any other sample.
  MIB_IFROW Row;
  GetIfRow(IfIndex, Row);
  const std::uint32_t Now = Context.Platform.Clock.GetTickCount();
  const std::uint32_t SpanMs = Now - LastTick;
  // No time has passed, so there is no rate to divide out. LastTick and LastRow stay as they are,
  // leaving the traffic to the next sample, and the run of samples is neither extended nor broken.
  if (SpanMs == 0) {
    return;
  }
  const double Elapsed = static_cast<double>(SpanMs) / 1000.0;
  // 32-bit differences: one wrap of a counter between samples still gives the right amount.
  const std::uint32_t In = Row.dwInOctets - LastRow.dwInOctets;
  const std::uint32_t Out = Row.dwOutOctets - LastRow.dwOutOctets;
  LastTick = Now;
  LastRow = Row;
  const std::uint32_t Delta = Traffic == ntDownload ? In : Traffic == ntUpload ? Out : In + Out;
  // Bytes become KB per second over the real span, not an assumed second: 512000 bytes in 2000 ms
  // are 250 KB/s. A rate equal to Usage does not count as below.
  CurrentRate = static_cast<double>(Delta) / 1024.0 / Elapsed;
  CountSample(static_cast<double>(Usage) > CurrentRate);
}

std::unique_ptr<TKvEventObject> TKvEventNetworkUsage::Create() const {
  return std::make_unique<TKvEventNetworkUsage>(Context);
}

// The order matters: the library is needed for the lookup, and the lookup supplies the IfIndex
// that this and every later row read uses. The row read here is the baseline for the first check,
// which would otherwise count traffic from before Start; LastTick is taken right after it so that
// bytes and time cover the same span.
void TKvEventNetworkUsage::Start() {
  if (!IpHelperLoaded() && !LoadIpHelper()) {
    throw Exception(std::string(SNoIpHelper) + ": " + IpHelperLibraryName());
  }
  if (!FindInterfaceIndex(InterfaceMAC, IfIndex)) {
    throw Exception(std::string(SNoIndex) + ": " + InterfaceMAC);
  }
  if (!GetIfRow(IfIndex, LastRow)) {
    throw Exception(std::string(SNoData) + ": " + InterfaceMAC);
  }
  LastTick = Context.Platform.Clock.GetTickCount();
  CurrentRate = 0.0;
  StartSampling();
}
