#include "system/MyModulesSound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/DialUp.h"
#include "platform/Sound.h"
#include "system/MyModulesText.h"

namespace {

// Time the hung-up connections get to close.
constexpr std::uint32_t HangUpSettleMs = 1000;

void PutLE(std::string& Out, std::uint32_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I)
    Out += static_cast<char>((Value >> (8 * I)) & 0xFF);
}

// The alarm: two short beeps a fifth apart, then a pause, so that played in a loop it makes a
// steady, unmistakable call. 16-bit mono PCM; every tone fades in and out over a few
// milliseconds so that no edge clicks.
std::string MakeAlarmWave() {
  constexpr std::uint32_t Rate = 22050;
  struct TPart {
    double Frequency;  // 0: silence
    double Seconds;
  };
  const TPart Parts[] = {{1318.5, 0.14}, {0, 0.05}, {880.0, 0.14}, {0, 0.37}};
  constexpr double Amplitude = 0.45 * 32767;
  constexpr double FadeSeconds = 0.006;
  std::vector<std::int16_t> Samples;
  for (const TPart& P : Parts) {
    const std::size_t N = static_cast<std::size_t>(P.Seconds * Rate);
    const std::size_t Fade = static_cast<std::size_t>(FadeSeconds * Rate);
    for (std::size_t I = 0; I < N; ++I) {
      double V = 0;
      if (P.Frequency > 0) {
        const double Edge =
            std::min({1.0, static_cast<double>(I) / Fade, static_cast<double>(N - 1 - I) / Fade});
        V = Amplitude * Edge * std::sin(2 * std::numbers::pi * P.Frequency * I / Rate);
      }
      Samples.push_back(static_cast<std::int16_t>(std::lround(V)));
    }
  }
  const std::uint32_t DataBytes = static_cast<std::uint32_t>(Samples.size() * 2);
  std::string Wave;
  Wave += "RIFF";
  PutLE(Wave, 36 + DataBytes, 4);
  Wave += "WAVE";
  Wave += "fmt ";
  PutLE(Wave, 16, 4);
  PutLE(Wave, 1, 2);  // PCM
  PutLE(Wave, 1, 2);  // mono
  PutLE(Wave, Rate, 4);
  PutLE(Wave, Rate * 2, 4);
  PutLE(Wave, 2, 2);
  PutLE(Wave, 16, 2);
  Wave += "data";
  PutLE(Wave, DataBytes, 4);
  for (const std::int16_t S : Samples)
    PutLE(Wave, static_cast<std::uint16_t>(S), 2);
  return Wave;
}

}  // namespace

std::shared_ptr<const std::string> FindWaveResource(const std::string& Name) {
  if (!SameText(Name, "ALARM"))
    return nullptr;
  static const std::shared_ptr<const std::string> Alarm =
      std::make_shared<const std::string>(MakeAlarmWave());
  return Alarm;
}

bool PlayWaveResource(const std::string& Name, bool Wait, bool Loop) {
  std::shared_ptr<const std::string> Image = FindWaveResource(Name);
  if (!Image)
    return false;
  // A sound that is waited for never loops.
  return SoundPlatform().PlayImage(std::move(Image), Wait, Loop && !Wait);
}

bool PlaySoundFile(const std::string& FileName, bool Wait) {
  return SoundPlatform().PlayFile(FileName, Wait);
}

bool StopSound() {
  return SoundPlatform().StopSound();
}

bool SetMuteCoreAudio(bool Mute) {
  return SoundPlatform().SetMute(Mute) == TMuteChange::Changed;
}

bool SetMasterMute(bool Mute) {
  // The mixer of older systems has no counterpart: the sound server's output is the one path.
  return SetMuteCoreAudio(Mute);
}

bool HangUpAllConnections(IClock& Clock) {
  IDialUpPlatform& DialUp = DialUpPlatform();
  const auto Connections = DialUp.ActiveConnections();
  if (!Connections || Connections->size() > MaxDialUpConnections)
    return false;
  bool Result = true;
  for (const std::string& Connection : *Connections) {
    Result = DialUp.HangUp(Connection);
    if (!Result)
      break;
  }
  Clock.Sleep(HangUpSettleMs);
  return Result;
}
