// Decoding waves, the player on a recording output, and the sound server's output and mute on
// a private null-output server.
#include "platform/Sound.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "kit/Files.h"
#include "kit/PulseRig.h"
#include "kit/RecordingSoundOutput.h"
#include "kit/TempEnv.h"
#include "kit/Wait.h"
#include "kit/WaveImage.h"

namespace fs = std::filesystem;

namespace {

// The thread marks itself finished just after it has let go of its stream.
bool Finishes(TSoundPlayer& Player) {
  // Polls because the log can already show "close" while Playing() is still true. False means that
  // the sound was still playing after 5 seconds.
  return WaitUntil([&] { return !Player.Playing(); }, std::chrono::seconds(5));
}

// Gives the reader shared ownership of a copy, so the caller's string may be a temporary.
std::shared_ptr<const std::string> Image(const std::string& Bytes) {
  return std::make_shared<const std::string>(Bytes);
}

// Read counts frames, while the vector holds samples, hence the factor of Channels. Stereo data of
// 200 samples is 100 frames: with full blocks the reads give 64 and 36 frames, so 128 and 72
// samples, and then 0 ends the loop.
std::vector<std::int16_t> ReadAll(TWaveReader& R) {
  std::vector<std::int16_t> Out;
  std::vector<std::int16_t> Block(64 * static_cast<std::size_t>(R.Format().Channels));
  while (std::size_t N = R.Read(Block.data(), 64))
    Out.insert(Out.end(), Block.begin(), Block.begin() + N * R.Format().Channels);
  return Out;
}

// Channels and bits are left at the defaults of TWaveSpec; the "open 1x8000" events expected below
// depend on one channel being the default.
std::string Mono16(const std::vector<std::int16_t>& Samples, std::uint32_t Rate = 8000) {
  TWaveSpec S;
  S.Rate = Rate;
  S.Data = Pcm16Bytes(Samples);
  return MakeWaveImage(S);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decoding

TEST(WaveReader, DecodesWhatIsThereAndRefusesTheRest) {
  const std::vector<std::int16_t> Stereo = RampSamples(200);
  TWaveSpec StereoSpec;
  StereoSpec.Channels = 2;
  StereoSpec.Rate = 11025;
  StereoSpec.Data = Pcm16Bytes(Stereo);

  TWaveSpec Eight;
  Eight.Bits = 8;
  // 8-bit waves are unsigned with 0x80 as silence, so a byte becomes (byte - 128) * 256: 0xff
  // gives 32512 and 0x00 gives -32768. The explicit length keeps the zero byte, which would
  // otherwise end the string.
  Eight.Data = std::string("\x80\xff\x00\x80", 4);

  // A data chunk that claims more than the file holds: only what is there is played.
  TWaveSpec Truncated;
  Truncated.Data = Pcm16Bytes(RampSamples(50));
  // The 50 samples take 100 bytes, so the claim is a thousand times too large.
  Truncated.DeclaredDataSize = 100000;

  // A RIFF size past the end of the file.
  TWaveSpec LongRiff;
  LongRiff.Data = Pcm16Bytes(RampSamples(50));
  LongRiff.DeclaredRiffSize = 0x7FFFFFF0;

  TWaveSpec NoChannels;
  NoChannels.Channels = 0;
  NoChannels.Data = Pcm16Bytes(RampSamples(10));

  TWaveSpec TooManyChannels;
  TooManyChannels.Channels = 33;
  // Four whole frames of 33 samples, so the refusal cannot come from a partial frame.
  TooManyChannels.Data = Pcm16Bytes(RampSamples(33 * 4));

  TWaveSpec TooFast;
  TooFast.Rate = 768000;
  TooFast.Data = Pcm16Bytes(RampSamples(10));

  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Opens;
    int Channels, Rate;
    std::vector<std::int16_t> Samples;  // checked when not empty
    // Counts samples over all channels, so the stereo case has 200 and not its 100 frames.
    std::size_t Count;                  // the number of samples read
  };
  // "Header only" keeps 20 bytes: the 12-byte RIFF header and 8 more, just enough for one chunk's
  // name and size but for none of its content.
  const TCase Cases[] = {
      {"16-bit stereo", MakeWaveImage(StereoSpec), true, 2, 11025, Stereo, 200},
      {"8-bit mono", MakeWaveImage(Eight), true, 1, 8000, {0, 127 << 8, -128 << 8, 0}, 4},
      {"truncated data chunk", MakeWaveImage(Truncated), true, 1, 8000, RampSamples(50), 50},
      {"riff size past the end", MakeWaveImage(LongRiff), true, 1, 8000, RampSamples(50), 50},
      {"no channels", MakeWaveImage(NoChannels), false, 0, 0, {}, 0},
      {"33 channels", MakeWaveImage(TooManyChannels), false, 0, 0, {}, 0},
      {"768 kHz", MakeWaveImage(TooFast), false, 0, 0, {}, 0},
      {"not a wave", "hello, this is text and no sound at all", false, 0, 0, {}, 0},
      {"empty", "", false, 0, 0, {}, 0},
      {"header only", MakeWaveImage(TWaveSpec{}).substr(0, 20), false, 0, 0, {}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto R = TWaveReader::OpenImage(Image(C.Bytes));
    // Checks both directions: a good image must open and a bad one must give null. The remaining
    // checks need a reader, so refused cases stop here.
    ASSERT_EQ(R != nullptr, C.Opens);
    if (!R)
      continue;
    EXPECT_EQ(R->Format().Channels, C.Channels);
    EXPECT_EQ(R->Format().SampleRate, C.Rate);
    const auto Got = ReadAll(*R);
    EXPECT_EQ(Got.size(), C.Count);
    if (!C.Samples.empty()) {
      EXPECT_EQ(Got, C.Samples);
    }
    // Read again from the start: the same samples.
    ASSERT_TRUE(R->Rewind());
    // The first ReadAll left the reader at its end, so without a working Rewind this would be
    // empty. Looping a sound depends on the same step.
    EXPECT_EQ(ReadAll(*R), Got);
  }
}

TEST(WaveReader, OtherSoundFormatsAreNoWave) {
  // A well-formed sound file that is not a RIFF wave: Sun/NeXT audio, 16-bit linear.
  std::string Au = ".snd";
  // Five big-endian words, so 8000 is written as 00 00 1F 40. With the four magic bytes they make
  // 24, which agrees with the data offset in the first word, and the 8 bytes added below agree
  // with the size in the second. The file is thus refused for its format, not for being damaged.
  for (std::uint32_t V : {24u, 8u, 3u, 8000u, 1u})
    for (int Shift = 24; Shift >= 0; Shift -= 8)
      Au += static_cast<char>((V >> Shift) & 0xFF);
  Au += std::string(8, '\x10');
  EXPECT_EQ(TWaveReader::OpenImage(Image(Au)), nullptr);
}

TEST(WaveReader, FloatSamplesBecome16BitsClippedAtFullScale) {
  TWaveSpec S;
  // Tag 3 is IEEE float in the wave format.
  S.FormatTag = 3;
  S.Bits = 32;
  for (float V : {0.0f, 0.5f, -1.0f, 1.5f}) {
    // The float's bits are copied into an integer and written low byte first, as RIFF wants: 0.5
    // is 0x3F000000 and becomes 00 00 00 3F.
    std::uint32_t U;
    std::memcpy(&U, &V, 4);
    for (int I = 0; I < 4; ++I)
      S.Data += static_cast<char>((U >> (8 * I)) & 0xFF);
  }
  auto R = TWaveReader::OpenImage(Image(MakeWaveImage(S)));
  ASSERT_NE(R, nullptr);
  const auto Got = ReadAll(*R);
  ASSERT_EQ(Got.size(), 4u);
  EXPECT_EQ(Got[0], 0);
  // The bounds leave room for scaling by 32767 or 32768. The clipping matters for 1.5: scaled to
  // 49152 and cut to 16 bits, it would wrap to -16384, a loud click instead of full scale.
  EXPECT_NEAR(Got[1], 16384, 2);
  EXPECT_LE(Got[2], -32767);
  EXPECT_GE(Got[3], 32766);
}

TEST(WaveReader, FilesMustBeRegularWaveFiles) {
  TTempDir T;
  const std::string Good = (T.Path / "ding.wav").string();
  WriteFile(Good, Mono16(RampSamples(30)));
  // The name ends in .wav like the good one, so it is the content that must get it refused.
  const std::string Text = (T.Path / "notes.wav").string();
  WriteFile(Text, "not a wave");
  const std::string Fifo = (T.Path / "pipe.wav").string();
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);

  auto R = TWaveReader::OpenFile(Good);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(ReadAll(*R), RampSamples(30));
  EXPECT_EQ(TWaveReader::OpenFile(Text), nullptr);
  EXPECT_EQ(TWaveReader::OpenFile((T.Path / "missing.wav").string()), nullptr);
  EXPECT_EQ(TWaveReader::OpenFile(T.Path), nullptr);
  // A named pipe with no writer would block a plain open for good.
  EXPECT_EQ(TWaveReader::OpenFile(Fifo), nullptr);
  EXPECT_EQ(TWaveReader::OpenFile(""), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The player on a recording output

struct PlayerTest : ::testing::Test {
  // Shared between the test and the output inside Player. Player is declared after it and so
  // destroyed first, ending its stream while the log still exists.
  std::shared_ptr<TSoundLog> Log = std::make_shared<TSoundLog>();
  TSoundPlayer Player{std::make_unique<TRecordingSoundOutput>(Log)};

  // Static, so that the plain tests further down can use it without the fixture. The wave is mono,
  // so frames and samples are the same number.
  static std::unique_ptr<TWaveReader> Wave(std::size_t Frames, std::uint32_t Rate = 8000) {
    return TWaveReader::OpenImage(Image(Mono16(RampSamples(Frames), Rate)));
  }
  using TEvents = std::vector<std::string>;
};

TEST_F(PlayerTest, WaitReturnsOnceEverythingHasBeenHeard) {
  // Both with and without Loop: a sound that is waited for plays once.
  for (const bool Loop : {false, true}) {
    SCOPED_TRACE(Loop ? "loop asked" : "no loop");
    Log->Clear();
    ASSERT_TRUE(Player.Play(Wave(1000), true, Loop));
    // "drain" before "close" marks a sound that was played to its end; a stopped one has no
    // "drain". Here everything is in the log as soon as Play returns.
    EXPECT_EQ(Log->Events(), (TEvents{"open 1x8000", "drain", "close"}));
    EXPECT_EQ(Log->Frames(), 1000u);
    EXPECT_EQ(Log->Samples(), RampSamples(1000));
    EXPECT_FALSE(Player.Playing());
  }
}

TEST_F(PlayerTest, WithoutWaitItPlaysOnToTheEnd) {
  ASSERT_TRUE(Player.Play(Wave(5000), false, false));
  ASSERT_TRUE(Finishes(Player));
  EXPECT_EQ(Log->Events(), (TEvents{"open 1x8000", "drain", "close"}));
  EXPECT_EQ(Log->Frames(), 5000u);
}

TEST_F(PlayerTest, LoopRepeatsUntilStopped) {
  ASSERT_TRUE(Player.Play(Wave(300), false, true));
  // 3000 frames are ten passes of the 300-frame wave, so the loop has certainly gone back to its
  // start several times.
  ASSERT_TRUE(Log->WaitUntil([](const TEvents&, std::uint64_t F) { return F >= 3000; }));
  EXPECT_TRUE(Player.Playing());
  Player.Stop();
  EXPECT_FALSE(Player.Playing());
  // Stopped, not finished: what is still buffered is thrown away instead of drained.
  EXPECT_EQ(Log->Events(), (TEvents{"open 1x8000", "close"}));
  // Stop has ended the stream, so the log no longer grows. Samples 600 to 899 are exactly the
  // third pass.
  const auto Samples = Log->Samples();
  ASSERT_GE(Samples.size(), 900u);
  // Pass after pass, the wave from its first sample.
  EXPECT_EQ(std::vector<std::int16_t>(Samples.begin() + 600, Samples.begin() + 900),
            RampSamples(300));
  // A second Stop finds nothing to end, and an unchanged frame count shows that no late block was
  // written.
  const std::uint64_t Frames = Log->Frames();
  Player.Stop();
  EXPECT_EQ(Log->Frames(), Frames);
}

TEST_F(PlayerTest, ANewSoundEndsTheOneThatPlays) {
  ASSERT_TRUE(Player.Play(Wave(300), false, true));
  ASSERT_TRUE(Log->WaitUntil([](const TEvents&, std::uint64_t F) { return F >= 300; }));
  // The other rate tells the two streams apart in the log: the old one must be closed before the
  // new one opens. Play waits here, so the event list is complete when it returns.
  ASSERT_TRUE(Player.Play(Wave(100, 16000), true, false));
  EXPECT_EQ(Log->Events(), (TEvents{"open 1x8000", "close", "open 1x16000", "drain", "close"}));
  EXPECT_EQ(Log->OpenStreams(), 0);
}

TEST_F(PlayerTest, NothingToPlayStillEndsTheOldSound) {
  struct TCase {
    const char* Name;
    bool FailOpen;
  };
  for (const TCase C : {TCase{"no wave", false}, TCase{"no output", true}}) {
    SCOPED_TRACE(C.Name);
    Log->FailOpen = false;
    Log->Clear();
    ASSERT_TRUE(Player.Play(Wave(300), false, true));
    // Set only after the loop has started, since the loop needs a working output itself. The
    // failed open adds no event, so both cases expect the same list.
    Log->FailOpen = C.FailOpen;
    EXPECT_FALSE(Player.Play(C.FailOpen ? Wave(10) : nullptr, false, false));
    EXPECT_FALSE(Player.Playing());
    EXPECT_EQ(Log->Events(), (TEvents{"open 1x8000", "close"}));
  }
}

// With no frames, a loop that simply rewinds would spin forever without writing anything. The
// player must treat the sound as finished, and drain and close as usual.
TEST_F(PlayerTest, AnEmptyWaveEndsEvenInALoop) {
  auto Empty = TWaveReader::OpenImage(Image(Mono16({})));
  ASSERT_NE(Empty, nullptr);
  ASSERT_TRUE(Player.Play(std::move(Empty), false, true));
  ASSERT_TRUE(Finishes(Player));
  EXPECT_EQ(Log->Events(), (TEvents{"open 1x8000", "drain", "close"}));
  EXPECT_EQ(Log->Frames(), 0u);
}

TEST(SoundPlayer, DestroyingThePlayerSilencesIt) {
  auto Log = std::make_shared<TSoundLog>();
  {
    TSoundPlayer Player{std::make_unique<TRecordingSoundOutput>(Log)};
    ASSERT_TRUE(Player.Play(PlayerTest::Wave(200), false, true));
    // Makes sure that the loop is really writing when the player is destroyed; the log lives
    // outside the block so it can be asked afterwards.
    ASSERT_TRUE(Log->WaitUntil([](const auto&, std::uint64_t F) { return F >= 200; }));
  }
  EXPECT_EQ(Log->OpenStreams(), 0);
  EXPECT_EQ(Log->Events().back(), "close");
}

// ---------------------------------------------------------------------------------------------
// The sound server

TEST(SoundServer, MuteReadsBeforeItWrites) {
  // The rig is shared with the other server tests, so the starting state is set here instead of
  // being taken for granted.
  TPulseRig& Rig = TPulseRig::Shared();
  Rig.SetOutputMuted(false);
  EXPECT_EQ(SetDefaultOutputMute(true), TMuteChange::Changed);
  EXPECT_TRUE(Rig.OutputMuted());
  // AlreadySet tells the caller that the state was not altered by this call, so muting and
  // unmuting can be paired with what the caller itself changed.
  EXPECT_EQ(SetDefaultOutputMute(true), TMuteChange::AlreadySet);
  EXPECT_TRUE(Rig.OutputMuted());
  EXPECT_EQ(SetDefaultOutputMute(false), TMuteChange::Changed);
  EXPECT_FALSE(Rig.OutputMuted());
  EXPECT_EQ(SetDefaultOutputMute(false), TMuteChange::AlreadySet);
  // Muted by someone else meanwhile.
  Rig.SetOutputMuted(true);
  EXPECT_EQ(SetDefaultOutputMute(true), TMuteChange::AlreadySet);
  EXPECT_EQ(SetDefaultOutputMute(false), TMuteChange::Changed);
  EXPECT_FALSE(Rig.OutputMuted());
}

TEST(SoundServer, NoServerMeansFailure) {
  TTempDir T;
  const std::string Nowhere = "unix:" + (T.Path / "no-server").string();
  // PULSE_SERVER is where the PulseAudio client library looks for its server; nothing listens at
  // this path in the fresh folder.
  TEnvScope Server("PULSE_SERVER", Nowhere.c_str());
  EXPECT_EQ(SetDefaultOutputMute(true, 500), TMuteChange::Failed);
  EXPECT_EQ(MakeServerSoundOutput()->Open({1, 8000}), nullptr);
  TSoundPlayer Player(MakeServerSoundOutput());
  EXPECT_FALSE(Player.Play(PlayerTest::Wave(100), false, false));
}

TEST(SoundServer, AServerThatNeverAnswersIsGivenUp) {
  TTempDir T;
  // Connections are taken into the backlog and then never answered.
  const std::string Path = (T.Path / "silent").string();
  const int Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(Listener, 0);
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::strncpy(Addr.sun_path, Path.c_str(), sizeof Addr.sun_path - 1);
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr), 0);
  // After listen the kernel completes connections without an accept. The client therefore gets
  // past connecting and hangs on the missing reply, a different failure from having no server.
  ASSERT_EQ(listen(Listener, 8), 0);
  const std::string Server = "unix:" + Path;
  TEnvScope Env("PULSE_SERVER", Server.c_str());
  EXPECT_EQ(SetDefaultOutputMute(true, 300), TMuteChange::Failed);
  TSoundPlayer Player(MakeServerSoundOutput());
  // Even a Play that was asked to wait for the sound must come back when no answer arrives.
  EXPECT_FALSE(Player.Play(PlayerTest::Wave(100), true, false));
  close(Listener);
}

TEST(SoundServer, StreamsComeAndGoWithTheSound) {
  TPulseRig& Rig = TPulseRig::Shared();
  // The server is shared, so a stream left by an earlier test would spoil the counts below.
  ASSERT_EQ(Rig.PlaybackStreams(), 0);
  // No channels or no rate is refused even with a working server.
  EXPECT_EQ(MakeServerSoundOutput()->Open({0, 8000}), nullptr);
  EXPECT_EQ(MakeServerSoundOutput()->Open({2, 0}), nullptr);

  TSoundPlayer Player(MakeServerSoundOutput());
  // A loop shows one stream until it is stopped.
  ASSERT_TRUE(Player.Play(PlayerTest::Wave(800), false, true));
  // Checked without waiting: the stream must already exist on the server when Play returns.
  // Likewise, the second Play must have removed the old stream, and Stop leaves none.
  EXPECT_EQ(Rig.PlaybackStreams(), 1);
  ASSERT_TRUE(Player.Play(PlayerTest::Wave(800), false, true));
  EXPECT_EQ(Rig.PlaybackStreams(), 1);
  Player.Stop();
  EXPECT_EQ(Rig.PlaybackStreams(), 0);

  // A quarter of a second, waited for: played out in real time, then gone.
  const auto Start = std::chrono::steady_clock::now();
  // 2000 frames at 8000 a second last 250 ms. The lower bound of 200 ms leaves some slack, yet
  // catches a Play that returns once the data is handed over instead of heard.
  ASSERT_TRUE(Player.Play(PlayerTest::Wave(2000), true, false));
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(200));
  EXPECT_EQ(Rig.PlaybackStreams(), 0);
}
