#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Wave file images made by tests, sound or deliberately damaged.
struct TWaveSpec {
  std::uint16_t FormatTag = 1;  // 1 PCM, 3 float
  std::uint16_t Channels = 1;
  std::uint32_t Rate = 8000;
  std::uint16_t Bits = 16;
  // The bytes of the data chunk as they stand in the file.
  std::string Data;
  // Sizes written into the headers in place of the true ones.
  std::optional<std::uint32_t> DeclaredDataSize;
  std::optional<std::uint32_t> DeclaredRiffSize;
};

std::string MakeWaveImage(const TWaveSpec& Spec);
// Little-endian bytes of 16-bit samples.
std::string Pcm16Bytes(const std::vector<std::int16_t>& Samples);
// Samples 0, 1, 2, ... Count - 1 scaled by Step, wrapping in 16 bits.
std::vector<std::int16_t> RampSamples(std::size_t Count, int Step = 7);
