#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvEvents.h"

// The unit of a size limit, stored as its number. Other numbers can arrive from a settings text:
// the conversions refuse them, texts show them as bytes.
enum TKvFileSizeType : std::uint8_t {
  stBytes = 0,
  stKB = 1,
  stMB = 2,
  stGB = 3,
};

// Value units of SizeType in bytes. Values of 0 or less come back unchanged whatever the unit;
// otherwise an unknown unit raises "Unknown file size type: <n>". A product beyond 64 bits
// saturates.
std::int64_t ToSizeUnitBytes(TKvFileSizeType SizeType, std::int64_t Value);
// Bytes in whole units of SizeType, the remainder dropped; the same rules.
std::int64_t FromSizeUnitBytes(TKvFileSizeType SizeType, std::int64_t Bytes);

// Triggered while a file's size has reached a limit; with the limit 0, while the file exists.
// Unlike the other events, Stop clears the triggered state and Start leaves it.
class TKvEventFileSizeLimit : public TKvEventObject {
 public:
  explicit TKvEventFileSizeLimit(const TKvContext& Context);

  // The largest limit the settings text can hold.
  static constexpr std::int64_t MaxSize = 2147483647;

  std::string FileName;
  TKvFileSizeType SizeType = stBytes;
  // The limit in SizeType units; 0: the file merely has to exist.
  std::int64_t Size = 0;
  // The size found by the last check in SizeType units; -1: none since Start, or no such file.
  std::int64_t LastSize = 0;

  // The size in bytes of a path, -1 when nothing is found: the system's file routine by default.
  std::function<std::int64_t(const std::string& FileName)> FileSize;

  std::string GetStatus() const override;
  std::string GetDescription() const override;
  // Raises for an unknown unit once a size or limit above 0 has to be converted.
  void Check() override;
  std::unique_ptr<TKvEventObject> Create() const override;
  void Start() override;
  void Stop() override;
  // The size box's number is kept within 0..MaxSize, so the settings text, the description and
  // a running copy agree; an empty box or one without a number gives 1.
  std::vector<TKvField> Fields() override;
};
