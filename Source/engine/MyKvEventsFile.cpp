/*
 * Polls the size of one file on a timer and keeps the event triggered while that size has reached
 * the limit. A check asks the replaceable FileSize routine for bytes, turns the limit from its
 * unit into bytes and compares the two. The size is also turned back into the unit, but only for
 * the status line. Start arms the timer; Stop disarms it and drops the triggered state.
 */
#include "engine/MyKvEventsFile.h"

#include <optional>
#include <string_view>

#include "platform/Exception.h"
#include "system/MyModulesShell.h"
#include "system/MyModulesText.h"

namespace {

// String resources
constexpr const char* SFileSizeLimit = "File Size Limit";
constexpr const char* SUnknownFileSizeType = "Unknown file size type";
constexpr const char* SLastFileSize = "Last file size";
constexpr const char* SSizeReaches = "size reaches";
constexpr const char* SCreated = "created";
constexpr const char* SBytes = "Bytes";
constexpr const char* SKB = "KB";
constexpr const char* SMB = "MB";
constexpr const char* SGB = "GB";

constexpr const char* KeyFile = "File";
constexpr const char* KeySize = "Size";
constexpr const char* KeySizeType = "SizeType";

// The editor's controls.
constexpr const char* Edit_File = "Edit_File";
constexpr const char* Edit_Size = "Edit_Size";
constexpr const char* RB_SizeBytes = "RB_SizeBytes";
constexpr const char* RB_SizeKB = "RB_SizeKB";
constexpr const char* RB_SizeMB = "RB_SizeMB";
constexpr const char* RB_SizeGB = "RB_SizeGB";

constexpr std::uint32_t CheckPeriod = 5000;

// The switch has no default, so a number outside the four units falls through to the exception,
// which names it.
std::int64_t UnitBytes(TKvFileSizeType SizeType) {
  switch (SizeType) {
    case stBytes:
      return 1;
    case stKB:
      return 1024;
    case stMB:
      return 1024 * 1024;
    case stGB:
      return 1024 * 1024 * 1024;
  }
  throw Exception(std::string(SUnknownFileSizeType) + ": " +
                  std::to_string(static_cast<unsigned>(SizeType)));
}

// Unlike UnitBytes this never raises, so status and description can still be built for an event
// with an unknown unit.
const char* UnitWord(TKvFileSizeType SizeType) {
  switch (SizeType) {
    case stKB:
      return SKB;
    case stMB:
      return SMB;
    case stGB:
      return SGB;
    default:
      return SBytes;
  }
}

}  // namespace

std::int64_t ToSizeUnitBytes(TKvFileSizeType SizeType, std::int64_t Value) {
  if (Value <= 0) {
    return Value;
  }
  const std::int64_t Unit = UnitBytes(SizeType);
  std::int64_t Bytes = 0;
  // The builtin returns true when the product does not fit: 8589934592 in stGB would be 2^63, one
  // more than INT64_MAX, which is returned instead.
  if (__builtin_mul_overflow(Value, Unit, &Bytes)) {
    return INT64_MAX;
  }
  return Bytes;
}

std::int64_t FromSizeUnitBytes(TKvFileSizeType SizeType, std::int64_t Bytes) {
  if (Bytes <= 0) {
    return Bytes;
  }
  return Bytes / UnitBytes(SizeType);
}

TKvEventFileSizeLimit::TKvEventFileSizeLimit(const TKvContext& AContext)
    : TKvEventObject(AContext, "FileSizeLimit", SFileSizeLimit),
      FileSize([](const std::string& Name) { return GetFileSize64(Name); }) {}

std::vector<TKvField> TKvEventFileSizeLimit::Fields() {
  return {TKvField::Text(KeyFile, FileName, Edit_File),
          TKvField::Number(KeySize, Size, Edit_Size).Limits(0, MaxSize),
          TKvField::Choice(
              KeySizeType, SizeType,
              {{stBytes, RB_SizeBytes}, {stKB, RB_SizeKB}, {stMB, RB_SizeMB}, {stGB, RB_SizeGB}},
              stBytes)};
}

std::string TKvEventFileSizeLimit::GetStatus() const {
  if (!Timer.Enabled()) {
    return {};
  }
  std::string Status = std::string(SLastFileSize) + ": ";
  // A file smaller than one unit has LastSize 0 and is shown as such; only -1 gives the dashes.
  if (LastSize < 0) {
    return Status + "---";
  }
  return Status + std::to_string(LastSize) + " " + UnitWord(SizeType);
}

std::string TKvEventFileSizeLimit::GetDescription() const {
  std::string Text = "\"" + FileName + "\"";
  if (Size > 0) {
    return Text + " " + SSizeReaches + " " + std::to_string(Size) + " " + UnitWord(SizeType);
  }
  return Text + " " + SCreated;
}

// With Size 2 and stKB the limit is 2048: a file of 2047 bytes shows as 1 KB and does not trigger,
// one of 2048 does. With Size 0 an empty file triggers, since 0 >= 0, while the -1 of a missing
// file does not.
void TKvEventFileSizeLimit::Check() {
  const std::int64_t Bytes = FileSize ? FileSize(FileName) : -1;
  LastSize = FromSizeUnitBytes(SizeType, Bytes);
  const std::int64_t Limit = ToSizeUnitBytes(SizeType, Size);
  SetTriggered(Bytes >= Limit);
}

// Hands over the size routine, so a replaced one also serves the new event; the name, unit and
// limit are not copied here.
std::unique_ptr<TKvEventObject> TKvEventFileSizeLimit::Create() const {
  auto Event = std::make_unique<TKvEventFileSizeLimit>(Context);
  Event->FileSize = FileSize;
  return Event;
}

void TKvEventFileSizeLimit::Start() {
  // Triggered stays as it is: Stop is where this event forgets.
  LastSize = -1;
  Timer.SetInterval(CheckPeriod);
  Timer.SetEnabled(true);
  Active = true;
}

void TKvEventFileSizeLimit::Stop() {
  Timer.SetEnabled(false);
  Triggered = false;
  Active = false;
}
