/*
 * Builds a RIFF/WAVE image in memory, field by field, with header sizes that a spec may override
 * so that they disagree with the data.
 */
#include "kit/WaveImage.h"

namespace {
void Put(std::string& Out, std::uint32_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I)
    Out += static_cast<char>((Value >> (8 * I)) & 0xFF);
}
}  // namespace

std::string MakeWaveImage(const TWaveSpec& S) {
  const std::uint32_t DataSize =
      S.DeclaredDataSize.value_or(static_cast<std::uint32_t>(S.Data.size()));
  // 36 is what follows this size field before the samples: 4 bytes of "WAVE", 24 of the fmt chunk
  // and 8 of the data chunk's header.
  const std::uint32_t RiffSize =
      S.DeclaredRiffSize.value_or(static_cast<std::uint32_t>(36 + S.Data.size()));
  const std::uint16_t BlockAlign = static_cast<std::uint16_t>(S.Channels * S.Bits / 8);
  std::string W = "RIFF";
  Put(W, RiffSize, 4);
  W += "WAVEfmt ";
  Put(W, 16, 4);
  Put(W, S.FormatTag, 2);
  Put(W, S.Channels, 2);
  Put(W, S.Rate, 4);
  Put(W, S.Rate * BlockAlign, 4);
  Put(W, BlockAlign, 2);
  Put(W, S.Bits, 2);
  W += "data";
  Put(W, DataSize, 4);
  W += S.Data;
  return W;
}

std::string Pcm16Bytes(const std::vector<std::int16_t>& Samples) {
  std::string Out;
  for (const std::int16_t V : Samples)
    Put(Out, static_cast<std::uint16_t>(V), 2);
  return Out;
}

std::vector<std::int16_t> RampSamples(std::size_t Count, int Step) {
  std::vector<std::int16_t> Out;
  // With Step 7, sample 4682 is 32774, which wraps to -32762.
  for (std::size_t I = 0; I < Count; ++I)
    Out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(I * Step)));
  return Out;
}
