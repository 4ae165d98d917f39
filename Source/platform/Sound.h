#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Wave sounds on the sound server (PulseAudio, or the PulseAudio service of PipeWire) and the
// mute of its default output. Nothing here raises: failure is the result.

struct TSoundFormat {
  int Channels = 0;
  int SampleRate = 0;
};

// A wave decoded a block at a time. Sound files come from settings and shared presets, so the
// data is outside input: only libsndfile reads it, which checks every chunk against the data
// that is really there, and no more than one block is ever held.
class TWaveReader {
 public:
  // nullptr unless the data is a RIFF wave in an encoding the library reads, with 1 to 32
  // channels at 1 to 384000 frames a second. A file must be a regular file.
  static std::unique_ptr<TWaveReader> OpenFile(const std::string& FileName);
  // The reader keeps the image alive.
  static std::unique_ptr<TWaveReader> OpenImage(std::shared_ptr<const std::string> Image);
  ~TWaveReader();
  TWaveReader(const TWaveReader&) = delete;
  TWaveReader& operator=(const TWaveReader&) = delete;

  const TSoundFormat& Format() const { return FFormat; }
  // Up to Frames frames of interleaved signed 16-bit samples into Buffer (Frames * Channels
  // values); 0 at the end and from a damaged block on.
  std::size_t Read(std::int16_t* Buffer, std::size_t Frames);
  // Back to the first frame; false when that cannot be done.
  bool Rewind();

 private:
  struct TImpl;
  explicit TWaveReader(std::unique_ptr<TImpl> Impl);
  // The reader once the library has read the header: nullptr unless it is a playable wave.
  static std::unique_ptr<TWaveReader> Finish(std::unique_ptr<TImpl> Impl, int Channels, int Rate,
                                             int LibraryFormat);
  std::unique_ptr<TImpl> FImpl;
  TSoundFormat FFormat;
};

// One open playback stream. Only the player's thread uses it once it is open.
class ISoundStream {
 public:
  // Throws away whatever is still waiting to be heard.
  virtual ~ISoundStream() = default;
  // Interleaved samples; blocks while the server's buffer is full. False when the stream broke.
  virtual bool Write(const std::int16_t* Samples, std::size_t Frames) = 0;
  // Blocks until everything written has been heard.
  virtual bool Drain() = 0;
  // Any thread: a Write or Drain that waits, and every later one, returns false at once.
  virtual void Cancel() = 0;
};

// Where the player's samples go.
class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // nullptr when no stream opens (no server, a format it refuses). Any thread.
  virtual std::unique_ptr<ISoundStream> Open(const TSoundFormat& Format) = 0;
};

// The server's default output, with a short buffer so that a stop is heard at once. Never
// starts a server of its own.
std::unique_ptr<ISoundOutput> MakeServerSoundOutput();

// Plays one sound at a time on a thread of its own: a new sound, and Stop, end the one playing.
// Thread-safe.
class TSoundPlayer {
 public:
  explicit TSoundPlayer(std::unique_ptr<ISoundOutput> Output);
  // Stops the sound.
  ~TSoundPlayer();
  TSoundPlayer(const TSoundPlayer&) = delete;
  TSoundPlayer& operator=(const TSoundPlayer&) = delete;

  // Stops the sound that plays, then plays Reader's. With Wait, returns once it has been heard
  // (it never loops then); else at once, and with Loop it repeats until stopped. False, and
  // silence, without a reader or when no stream opens.
  bool Play(std::unique_ptr<TWaveReader> Reader, bool Wait, bool Loop);
  // Stops whatever plays, a loop included, and returns once it is silent.
  void Stop();
  // A sound is still being played.
  bool Playing();

 private:
  struct TPlayback;
  static void Run(TPlayback& Playback, TWaveReader& Reader, ISoundStream& Stream, bool Loop);
  void StopLocked();
  std::unique_ptr<ISoundOutput> FOutput;
  struct TState;
  std::unique_ptr<TState> FState;
};

enum class TMuteChange { Changed, AlreadySet, Failed };

// Mutes or unmutes the server's default output on a connection of its own. AlreadySet, and
// nothing sent, when it was so already; Failed when no server answers within TimeoutMs or the
// server refuses. Never starts a server of its own.
TMuteChange SetDefaultOutputMute(bool Mute, int TimeoutMs = 2000);

// What the sound routines use; tests put their own in place.
class ISoundPlatform {
 public:
  virtual ~ISoundPlatform() = default;
  virtual bool PlayFile(const std::string& FileName, bool Wait) = 0;
  virtual bool PlayImage(std::shared_ptr<const std::string> Image, bool Wait, bool Loop) = 0;
  virtual bool StopSound() = 0;
  virtual TMuteChange SetMute(bool Mute) = 0;
};

// The player on the server's default output and SetDefaultOutputMute.
class TLinuxSound final : public ISoundPlatform {
 public:
  explicit TLinuxSound(std::unique_ptr<ISoundOutput> Output = MakeServerSoundOutput(),
                       int MuteTimeoutMs = 2000);
  bool PlayFile(const std::string& FileName, bool Wait) override;
  bool PlayImage(std::shared_ptr<const std::string> Image, bool Wait, bool Loop) override;
  bool StopSound() override;
  TMuteChange SetMute(bool Mute) override;

 private:
  TSoundPlayer FPlayer;
  int FMuteTimeoutMs;
};

// The process-wide sound platform.
ISoundPlatform& SoundPlatform();
// Installs Platform (nullptr: a new TLinuxSound) and returns the one it replaces.
std::shared_ptr<ISoundPlatform> SetSoundPlatform(std::shared_ptr<ISoundPlatform> Platform);
