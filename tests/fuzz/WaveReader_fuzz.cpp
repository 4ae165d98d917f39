// Sound files come from shared presets: any bytes must decode, or be refused, without harm.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  auto Reader = TWaveReader::OpenImage(
      std::make_shared<const std::string>(reinterpret_cast<const char*>(Data), Size));
  if (!Reader)
    return 0;
  constexpr std::size_t Frames = 256;
  std::vector<std::int16_t> Block(Frames * static_cast<std::size_t>(Reader->Format().Channels));
  // Twice, as a loop plays it.
  for (int Pass = 0; Pass < 2; ++Pass) {
    while (Reader->Read(Block.data(), Frames) != 0) {
    }
    if (!Reader->Rewind())
      break;
  }
  return 0;
}
