// The sound, mute and dial-up routines: the program's alarm wave, playing through a recording
// output and on a private sound server, and hanging up against a NetworkManager mock.
#include "system/MyModulesSound.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cmath>
#include <filesystem>
#include <optional>

#include "kit/DBusRig.h"
#include "kit/Files.h"
#include "kit/PulseRig.h"
#include "kit/RecordingSoundOutput.h"
#include "kit/TempEnv.h"
#include "kit/WaveImage.h"
#include "platform/DialUp.h"
#include "platform/Sound.h"

namespace fs = std::filesystem;

namespace {

// The private bus must be in place before Qt makes its first bus connection.
void EnsureBus() {
  TDBusRig::Shared();
  // QCoreApplication keeps references to argc and argv, so they are static like the application
  // itself, and a second call builds nothing new.
  static int argc = 1;
  static char name[] = "MyModulesSound_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Reads an image to its end and returns the samples with the channels interleaved; an image that
// does not open gives an empty result and leaves Format as it was.
std::vector<std::int16_t> Decode(const std::shared_ptr<const std::string>& Image,
                                 TSoundFormat& Format) {
  auto R = TWaveReader::OpenImage(Image);
  if (!R)
    return {};
  Format = R->Format();
  std::vector<std::int16_t> Out(4096);
  std::vector<std::int16_t> All;
  // Read takes and returns frames, not samples: with two channels the 4096-sample buffer holds
  // 2048 frames, and N frames back mean N * 2 samples to copy.
  while (std::size_t N = R->Read(Out.data(), Out.size() / Format.Channels))
    All.insert(All.end(), Out.begin(), Out.begin() + N * Format.Channels);
  return All;
}

// The loudest sample and the tone (from the zero crossings) of a stretch of samples.
struct TStretch {
  int Peak = 0;
  double Hertz = 0;
};
// From and To are seconds. The stretch must begin inside the samples and not be empty, since B - A
// is unsigned and also divides; only the far end is cut to the data.
TStretch Measure(const std::vector<std::int16_t>& S, int Rate, double From, double To) {
  TStretch M;
  const std::size_t A = static_cast<std::size_t>(From * Rate);
  const std::size_t B = std::min(S.size(), static_cast<std::size_t>(To * Rate));
  int Crossings = 0;
  for (std::size_t I = A; I < B; ++I) {
    M.Peak = std::max(M.Peak, std::abs(static_cast<int>(S[I])));
    // Zero counts as not negative, so a run of silence adds no crossings.
    if (I > A && (S[I - 1] < 0) != (S[I] < 0))
      ++Crossings;
  }
  // A tone crosses zero twice per period: 880 Hz over 2646 samples at 22050 (0.12 s) gives about
  // 211 crossings, and 211 / 2 / 0.12 is 879. One crossing more or less moves the result by about
  // 4 Hz, well inside the tolerance of 30.
  M.Hertz = Crossings / 2.0 / (static_cast<double>(B - A) / Rate);
  return M;
}

}  // namespace

TEST(WaveResource, TheAlarmIsATwoToneCallFoundInAnyCase) {
  const auto Alarm = FindWaveResource("ALARM");
  ASSERT_NE(Alarm, nullptr);
  // One image for the program's lifetime, whatever the case of the name.
  EXPECT_EQ(FindWaveResource("Alarm"), Alarm);
  // These compare pointers, not bytes, so a second copy with the same content would fail.
  EXPECT_EQ(FindWaveResource("alarm"), Alarm);
  for (const char* Other : {"", "ALARMS", "ALAR", "Beep", " ALARM"})
    EXPECT_EQ(FindWaveResource(Other), nullptr) << Other;

  ASSERT_EQ(Alarm->substr(0, 4), "RIFF");
  TSoundFormat F;
  const auto S = Decode(Alarm, F);
  ASSERT_EQ(F.Channels, 1);
  ASSERT_EQ(F.SampleRate, 22050);
  EXPECT_NEAR(static_cast<double>(S.size()) / F.SampleRate, 0.70, 0.01);
  // High beep, short gap, low beep a fifth below, then a pause before the next call.
  const TStretch High = Measure(S, F.SampleRate, 0.01, 0.13);
  // The stretches keep clear of the joins, here 15 ms after the first beep's stretch and 15 ms
  // before the second's, so the exact edge of a beep does not matter.
  const TStretch Gap = Measure(S, F.SampleRate, 0.145, 0.185);
  const TStretch Low = Measure(S, F.SampleRate, 0.20, 0.32);
  const TStretch Pause = Measure(S, F.SampleRate, 0.335, 0.70);
  EXPECT_NEAR(High.Hertz, 1318.5, 30);
  EXPECT_NEAR(Low.Hertz, 880, 30);
  EXPECT_GT(High.Peak, 10000);
  EXPECT_GT(Low.Peak, 10000);
  EXPECT_LT(std::max(High.Peak, Low.Peak), 32000);  // never clipped
  EXPECT_EQ(Gap.Peak, 0);
  EXPECT_EQ(Pause.Peak, 0);
  // The loop joins without a click: it starts and ends in silence.
  EXPECT_LT(std::abs(S.front()), 200);
  EXPECT_EQ(S.back(), 0);
}

// Swaps in a platform whose output writes to Log, and puts the former one back at the end. Log is
// declared further down yet ready in the constructor, because member initialisers run before its
// body.
struct RecordedSound : ::testing::Test {
  RecordedSound() {
    Previous = SetSoundPlatform(
        std::make_unique<TLinuxSound>(std::make_unique<TRecordingSoundOutput>(Log)));
  }
  ~RecordedSound() override { SetSoundPlatform(std::move(Previous)); }

  // The sample count serves as the frame count because the alarm has one channel.
  std::uint64_t AlarmFrames() {
    TSoundFormat F;
    return Decode(FindWaveResource("ALARM"), F).size();
  }
  // For sounds that are not waited for: they end after the call has returned, so the log may be
  // judged only once its last event is a close. The empty check guards back().
  bool Closed() {
    return Log->WaitUntil([](const std::vector<std::string>& E, std::uint64_t) {
      return !E.empty() && E.back() == "close";
    });
  }
  using TEvents = std::vector<std::string>;

  std::shared_ptr<TSoundLog> Log = std::make_shared<TSoundLog>();
  std::shared_ptr<ISoundPlatform> Previous;
  TTempDir T;
};

TEST_F(RecordedSound, AWaitedWaveNeverLoops) {
  // The second argument waits, the third loops. Both are asked for here, and waiting wins, or the
  // call would never return.
  ASSERT_TRUE(PlayWaveResource("Alarm", true, true));
  // "drain" marks a sound played to its end; one cut short by StopSound logs only open and close.
  EXPECT_EQ(Log->Events(), (TEvents{"open 1x22050", "drain", "close"}));
  EXPECT_EQ(Log->Frames(), AlarmFrames());
}

TEST_F(RecordedSound, TheAlarmLoopsUntilStopped) {
  ASSERT_TRUE(PlayWaveResource("Alarm", false, true));
  const std::uint64_t Once = AlarmFrames();
  // More than two full lengths can be reached only in a third pass, so the wave has joined its end
  // to its start twice.
  ASSERT_TRUE(Log->WaitUntil([&](const TEvents&, std::uint64_t F) { return F > 2 * Once; }));
  EXPECT_TRUE(StopSound());
  // The events are read without waiting, so StopSound must have closed the stream before it
  // returns.
  EXPECT_EQ(Log->Events(), (TEvents{"open 1x22050", "close"}));
  // Not looping, it plays once by itself.
  Log->Clear();
  ASSERT_TRUE(PlayWaveResource("ALARM", false, false));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Log->Frames(), Once);
  // Stopping when nothing plays is no failure.
  EXPECT_TRUE(StopSound());
}

TEST_F(RecordedSound, AMissingWaveLeavesTheSoundAlone) {
  ASSERT_TRUE(PlayWaveResource("Alarm", false, true));
  EXPECT_FALSE(PlayWaveResource("Chime", false, true));
  EXPECT_FALSE(PlayWaveResource("Chime", true, false));
  // Still one open stream: a failed look-up comes before anything is stopped, unlike
  // PlaySoundFile, which ends the running sound even when the file is bad.
  EXPECT_EQ(Log->OpenStreams(), 1);
  StopSound();
}

TEST_F(RecordedSound, SoundFilesPlayOrFailSilently) {
  const std::string Ding = (T.Path / "ding.wav").string();
  TWaveSpec Spec;
  Spec.Channels = 2;
  Spec.Rate = 44100;
  // 882 samples in two channels make 441 frames, 10 ms at 44100.
  Spec.Data = Pcm16Bytes(RampSamples(2 * 441));
  WriteFile(Ding, MakeWaveImage(Spec));
  const std::string Text = (T.Path / "text.wav").string();
  WriteFile(Text, "RIFF, but no wave");

  ASSERT_TRUE(PlaySoundFile(Ding, true));
  EXPECT_EQ(Log->Events(), (TEvents{"open 2x44100", "drain", "close"}));
  EXPECT_EQ(Log->Frames(), 441u);
  // Not waited for: it plays on after the call and ends by itself.
  Log->Clear();
  ASSERT_TRUE(PlaySoundFile(Ding, false));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Log->Frames(), 441u);

  // What cannot be played plays nothing, not even a default sound, and ends what was playing.
  for (const std::string& Bad :
       {(T.Path / "missing.wav").string(), Text, T.Path.string(), std::string()}) {
    SCOPED_TRACE(Bad);
    ASSERT_TRUE(PlayWaveResource("Alarm", false, true));
    // Cleared while the alarm runs, so that the only event left to come is its close. Two failing
    // calls log one close, as the second finds nothing playing.
    Log->Clear();
    EXPECT_FALSE(PlaySoundFile(Bad, true));
    EXPECT_FALSE(PlaySoundFile(Bad, false));
    EXPECT_EQ(Log->Events(), (TEvents{"close"}));
    EXPECT_EQ(Log->OpenStreams(), 0);
  }
}

// On the private sound server, with the program's real output and mute.
TEST(ServerSound, MuteTwiceAndTheAlarmOnTheServer) {
  TPulseRig& Rig = TPulseRig::Shared();
  auto Previous = SetSoundPlatform(nullptr);
  Rig.SetOutputMuted(false);
  EXPECT_TRUE(SetMasterMute(true));
  EXPECT_TRUE(Rig.OutputMuted());
  // Already muted: no change, so no success either.
  EXPECT_FALSE(SetMasterMute(true));
  EXPECT_TRUE(Rig.OutputMuted());
  EXPECT_TRUE(SetMasterMute(false));
  EXPECT_FALSE(Rig.OutputMuted());
  EXPECT_FALSE(SetMuteCoreAudio(false));

  ASSERT_TRUE(PlayWaveResource("Alarm", false, true));
  EXPECT_EQ(Rig.PlaybackStreams(), 1);
  EXPECT_TRUE(StopSound());
  EXPECT_EQ(Rig.PlaybackStreams(), 0);
  SetSoundPlatform(std::move(Previous));
}

TEST(ServerSound, WithoutAServerEverythingFails) {
  TTempDir T;
  const std::string Nowhere = "unix:" + (T.Path / "no-server").string();
  const char* Old = getenv("PULSE_SERVER");
  // Copied, because setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> Kept = Old ? std::optional<std::string>(Old) : std::nullopt;
  setenv("PULSE_SERVER", Nowhere.c_str(), 1);
  auto Previous = SetSoundPlatform(nullptr);
  EXPECT_FALSE(SetMasterMute(true));
  EXPECT_FALSE(SetMasterMute(false));
  EXPECT_FALSE(PlayWaveResource("Alarm", false, true));
  EXPECT_TRUE(StopSound());
  SetSoundPlatform(std::move(Previous));
  Kept ? setenv("PULSE_SERVER", Kept->c_str(), 1) : unsetenv("PULSE_SERVER");
}

// ---------------------------------------------------------------------------------------------
// Dial-up

namespace {

// Sleeps recorded instead of slept.
class TRecordingClock : public IClock {
 public:
  std::uint32_t GetTickCount() override { return 0; }
  TDateTime Now() override { return 0; }
  void Sleep(std::uint32_t Ms) override { Sleeps.push_back(Ms); }
  std::vector<std::uint32_t> Sleeps;
};

const char* const ActivePrefix = "/org/freedesktop/NetworkManager/ActiveConnection/";

}  // namespace

struct DialUp : ::testing::Test {
  void SetUp() override {
    EnsureBus();
    SetDialUpPlatform(nullptr);
    NM = &TDBusRig::Shared().StartTemplate("networkmanager");
  }
  void TearDown() override { NM->Stop(); }

  // Active connections of these types, numbered from 0 in this order.
  void Connections(const std::vector<std::string>& Types) {
    std::string Code =
        "import dbusmock\n"
        "nm = dbusmock.get_object('/org/freedesktop/NetworkManager')\n"
        "paths = []\n";
    for (std::size_t I = 0; I < Types.size(); ++I) {
      const std::string Path = ActivePrefix + std::to_string(I);
      Code += "self.AddObject('" + Path +
              "', 'org.freedesktop.NetworkManager.Connection.Active', "
              "{'Type': '" +
              Types[I] + "', 'Id': 'c" + std::to_string(I) + "'}, [])\n";
      Code += "paths.append(dbus.ObjectPath('" + Path + "'))\n";
    }
    // The signature is spelled out because dbus-python cannot guess the element type of an empty
    // array, as in the case with no connections.
    Code +=
        "nm.Set('org.freedesktop.NetworkManager', 'ActiveConnections', "
        "dbus.Array(paths, signature='o'))\n";
    NM->Exec(Code);
    // Calls made while setting up are dropped, so HungUp sees only those of the routine under
    // test.
    NM->ClearCalls();
  }
  // The numbers of the connections in the order they were closed: ".../ActiveConnection/3" comes
  // back as "3".
  std::vector<std::string> HungUp() {
    std::vector<std::string> Out;
    for (const auto& Call : NM->Calls("DeactivateConnection"))
      Out.push_back(Call.Args.at(0).substr(std::string(ActivePrefix).size()));
    return Out;
  }

  TDBusMock* NM = nullptr;
  TRecordingClock Clock;
};

TEST_F(DialUp, OnlyDialUpConnectionsAreHungUpInOrder) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Types;
    bool Result;
    std::vector<std::string> HungUp;
    bool Waited;
  };
  // One more than the eight allowed: expected are failure, no hang-up at all and no pause, so the
  // count is settled before the first connection is closed.
  const std::vector<std::string> NineModems(9, "gsm");
  std::vector<std::string> EightAndWifi(8, "cdma");
  // Three wireless ones go in at index 3, so the dial-up ones end up at 0 to 2 and 6 to 10.
  EightAndWifi.insert(EightAndWifi.begin() + 3, 3, "802-11-wireless");
  const TCase Cases[] = {
      {"none", {}, true, {}, true},
      {"no dial-up", {"802-11-wireless", "802-3-ethernet", "vpn", "bluetooth"}, true, {}, true},
      {"mixed",
       {"802-11-wireless", "gsm", "vpn", "pppoe", "cdma", "802-3-ethernet"},
       true,
       {"1", "3", "4"},
       true},
      // The limit counts the dial-up connections only.
      {"eight among others", EightAndWifi, true, {"0", "1", "2", "6", "7", "8", "9", "10"}, true},
      {"nine", NineModems, false, {}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new mock per case, since the former one still holds objects under the same paths.
    NM->Stop();
    NM = &TDBusRig::Shared().StartTemplate("networkmanager");
    Connections(C.Types);
    Clock.Sleeps.clear();
    EXPECT_EQ(HangUpAllConnections(Clock), C.Result);
    EXPECT_EQ(HungUp(), C.HungUp);
    EXPECT_EQ(Clock.Sleeps,
              C.Waited ? std::vector<std::uint32_t>{1000} : std::vector<std::uint32_t>{});
  }
}

TEST_F(DialUp, TheFirstRefusedHangUpEndsTheRound) {
  Connections({"gsm", "pppoe", "cdma"});
  // The manager is not the template's main object, so the method is replaced from inside.
  NM->Exec(
      "import dbusmock\n"
      "dbusmock.get_object('/org/freedesktop/NetworkManager').AddMethod("
      "'org.freedesktop.NetworkManager', 'DeactivateConnection', 'o', '', "
      "\"if args[0].endswith('/1'):\\n"
      "    raise dbus.exceptions.DBusException('no', "
      "name='org.freedesktop.NetworkManager.Failed')\")\n");
  NM->ClearCalls();
  EXPECT_FALSE(HangUpAllConnections(Clock));
  // The refused call for 1 is logged too; 2 is never tried.
  EXPECT_EQ(HungUp(), (std::vector<std::string>{"0", "1"}));
  // The pause comes all the same: the first connection is closing.
  EXPECT_EQ(Clock.Sleeps, std::vector<std::uint32_t>{1000});
}

TEST_F(DialUp, WithoutNetworkManagerNothingIsTriedOrAwaited) {
  NM->Stop();
  EXPECT_FALSE(HangUpAllConnections(Clock));
  EXPECT_TRUE(Clock.Sleeps.empty());
  NM = &TDBusRig::Shared().StartTemplate("networkmanager");
}

TEST(DialUpPause, TheRealClockReallyWaits) {
  EnsureBus();
  TDBusMock& NM = TDBusRig::Shared().StartTemplate("networkmanager");
  TSystemClock Clock;
  const std::uint32_t Before = Clock.GetTickCount();
  EXPECT_TRUE(HangUpAllConnections(Clock));
  // The unsigned difference stays right even if the 32-bit tick count wraps during the pause.
  EXPECT_GE(Clock.GetTickCount() - Before, 1000u);
  NM.Stop();
}
