#include "platform/Sound.h"

#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ProcessWide.h"
#include "platform/UniqueFd.h"

namespace {

constexpr int MaxChannels = 32;
constexpr int MaxSampleRate = 384000;
// The stream's target buffer: what a stop can still let through, and what a write waits for.
constexpr pa_usec_t StreamBufferUs = 100000;
// How long a server may take to accept a stream.
constexpr pa_usec_t OpenTimeoutUs = 2000000;
// The player writes this much at a time.
constexpr int BlocksPerSecond = 50;

const char* const ClientName = "Korvane";

bool IsWave(int Channels, int Rate, int Format) {
  const int Major = Format & SF_FORMAT_TYPEMASK;
  return (Major == SF_FORMAT_WAV || Major == SF_FORMAT_WAVEX) && Channels >= 1 &&
         Channels <= MaxChannels && Rate >= 1 && Rate <= MaxSampleRate;
}

bool IsFloat(int Format) {
  const int Sub = Format & SF_FORMAT_SUBMASK;
  return Sub == SF_FORMAT_FLOAT || Sub == SF_FORMAT_DOUBLE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decoding

struct TWaveReader::TImpl {
  SNDFILE* File = nullptr;
  // Outlives File, which reads from it and does not close it.
  TUniqueFd Fd;
  // A memory image and the read position in it.
  std::shared_ptr<const std::string> Image;
  sf_count_t Position = 0;
  SF_VIRTUAL_IO Io{};

  ~TImpl() {
    if (File)
      sf_close(File);
  }

  // Float data is read as floats and scaled here: read as integers, libsndfile would round it
  // unscaled to -1, 0 or 1.
  bool Float = false;
  std::vector<float> FloatBlock;

  static TImpl& Of(void* User) { return *static_cast<TImpl*>(User); }
  static sf_count_t Length(void* User) { return static_cast<sf_count_t>(Of(User).Image->size()); }
  static sf_count_t Seek(sf_count_t Offset, int Whence, void* User) {
    TImpl& I = Of(User);
    const sf_count_t Size = static_cast<sf_count_t>(I.Image->size());
    sf_count_t Target;
    switch (Whence) {
      case SEEK_SET:
        Target = Offset;
        break;
      case SEEK_CUR:
        Target = I.Position + Offset;
        break;
      case SEEK_END:
        Target = Size + Offset;
        break;
      default:
        return -1;
    }
    if (Target < 0)
      return -1;
    I.Position = std::min(Target, Size);
    return I.Position;
  }
  static sf_count_t ReadBytes(void* Ptr, sf_count_t Count, void* User) {
    TImpl& I = Of(User);
    const sf_count_t Size = static_cast<sf_count_t>(I.Image->size());
    const sf_count_t N = std::max<sf_count_t>(0, std::min(Count, Size - I.Position));
    if (N > 0)
      std::memcpy(Ptr, I.Image->data() + I.Position, static_cast<std::size_t>(N));
    I.Position += N;
    return N;
  }
  static sf_count_t WriteBytes(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* User) { return Of(User).Position; }
};

TWaveReader::TWaveReader(std::unique_ptr<TImpl> Impl) : FImpl(std::move(Impl)) {}

TWaveReader::~TWaveReader() = default;

std::unique_ptr<TWaveReader> TWaveReader::Finish(std::unique_ptr<TImpl> Impl, int Channels,
                                                 int Rate, int LibraryFormat) {
  if (!Impl->File || !IsWave(Channels, Rate, LibraryFormat))
    return nullptr;
  Impl->Float = IsFloat(LibraryFormat);
  std::unique_ptr<TWaveReader> Reader(new TWaveReader(std::move(Impl)));
  Reader->FFormat = {Channels, Rate};
  return Reader;
}

std::unique_ptr<TWaveReader> TWaveReader::OpenFile(const std::string& FileName) {
  auto Impl = std::make_unique<TImpl>();
  // Non-blocking, so that a named pipe in place of a file cannot hang the caller.
  Impl->Fd.Reset(open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!Impl->Fd)
    return nullptr;
  struct stat St;
  if (fstat(Impl->Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode))
    return nullptr;
  SF_INFO Info{};
  Impl->File = sf_open_fd(Impl->Fd.Get(), SFM_READ, &Info, SF_FALSE);
  return Finish(std::move(Impl), Info.channels, Info.samplerate, Info.format);
}

std::unique_ptr<TWaveReader> TWaveReader::OpenImage(std::shared_ptr<const std::string> Image) {
  if (!Image)
    return nullptr;
  auto Impl = std::make_unique<TImpl>();
  Impl->Image = std::move(Image);
  Impl->Io = {&TImpl::Length, &TImpl::Seek, &TImpl::ReadBytes, &TImpl::WriteBytes, &TImpl::Tell};
  SF_INFO Info{};
  Impl->File = sf_open_virtual(&Impl->Io, SFM_READ, &Info, Impl.get());
  return Finish(std::move(Impl), Info.channels, Info.samplerate, Info.format);
}

std::size_t TWaveReader::Read(std::int16_t* Buffer, std::size_t Frames) {
  if (Frames == 0)
    return 0;
  if (!FImpl->Float) {
    const sf_count_t N = sf_readf_short(FImpl->File, Buffer, static_cast<sf_count_t>(Frames));
    return N > 0 ? static_cast<std::size_t>(N) : 0;
  }
  const std::size_t Channels = static_cast<std::size_t>(FFormat.Channels);
  FImpl->FloatBlock.resize(Frames * Channels);
  const sf_count_t N =
      sf_readf_float(FImpl->File, FImpl->FloatBlock.data(), static_cast<sf_count_t>(Frames));
  if (N <= 0)
    return 0;
  for (std::size_t I = 0; I < static_cast<std::size_t>(N) * Channels; ++I) {
    // Beyond full scale is clipped, and so is what is no number at all.
    const float V = FImpl->FloatBlock[I];
    const float C = V >= 1.0f ? 1.0f : V > -1.0f ? V : -1.0f;
    Buffer[I] = static_cast<std::int16_t>(std::lrint(C * 32767.0f));
  }
  return static_cast<std::size_t>(N);
}

bool TWaveReader::Rewind() {
  return sf_seek(FImpl->File, 0, SEEK_SET) == 0;
}

// ---------------------------------------------------------------------------------------------
// The server's output

namespace {

// A playback stream on the server's default output, on a threaded main loop of its own. Writes
// wait for the room the server asks to be filled, so a write never holds more than the short
// buffer; Cancel wakes any wait at once.
class TServerStream final : public ISoundStream {
 public:
  ~TServerStream() override {
    if (!Loop)
      return;
    pa_threaded_mainloop_lock(Loop);
    DropDeadline();
    if (Stream) {
      pa_stream_set_state_callback(Stream, nullptr, nullptr);
      pa_stream_set_write_callback(Stream, nullptr, nullptr);
      pa_stream_disconnect(Stream);
      pa_stream_unref(Stream);
    }
    if (Context) {
      pa_context_set_state_callback(Context, nullptr, nullptr);
      pa_context_disconnect(Context);
      pa_context_unref(Context);
    }
    pa_threaded_mainloop_unlock(Loop);
    pa_threaded_mainloop_stop(Loop);
    pa_threaded_mainloop_free(Loop);
  }

  // nullptr when no stream opens.
  static std::unique_ptr<TServerStream> Open(const pa_sample_spec& Spec) {
    std::unique_ptr<TServerStream> S(new TServerStream);
    S->FrameBytes = pa_frame_size(&Spec);
    S->Loop = pa_threaded_mainloop_new();
    if (!S->Loop || pa_threaded_mainloop_start(S->Loop) < 0) {
      if (S->Loop)
        pa_threaded_mainloop_free(S->Loop);
      S->Loop = nullptr;
      return nullptr;
    }
    TLock L(S->Loop);
    pa_mainloop_api* Api = pa_threaded_mainloop_get_api(S->Loop);
    // A server that takes the connection and then never answers must not hold the caller.
    timeval When;
    pa_timeval_add(pa_gettimeofday(&When), OpenTimeoutUs);
    S->Deadline = Api->time_new(
        Api, &When,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* User) {
          auto* Self = static_cast<TServerStream*>(User);
          Self->TimedOut = true;
          pa_threaded_mainloop_signal(Self->Loop, 0);
        },
        S.get());
    S->Context = pa_context_new(Api, ClientName);
    if (!S->Context)
      return nullptr;
    pa_context_set_state_callback(S->Context, &TServerStream::Wake, S.get());
    if (pa_context_connect(S->Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return nullptr;
    for (;;) {
      const pa_context_state_t St = pa_context_get_state(S->Context);
      if (St == PA_CONTEXT_READY)
        break;
      if (!PA_CONTEXT_IS_GOOD(St) || S->TimedOut)
        return nullptr;
      pa_threaded_mainloop_wait(S->Loop);
    }
    S->Stream = pa_stream_new(S->Context, "Sound", &Spec, nullptr);
    if (!S->Stream)
      return nullptr;
    pa_stream_set_state_callback(S->Stream, &TServerStream::Wake, S.get());
    pa_stream_set_write_callback(
        S->Stream,
        [](pa_stream*, size_t, void* User) { TServerStream::Wake<pa_stream>(nullptr, User); },
        S.get());
    pa_buffer_attr Attr;
    Attr.maxlength = static_cast<std::uint32_t>(-1);
    Attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(StreamBufferUs, &Spec));
    Attr.prebuf = static_cast<std::uint32_t>(-1);
    Attr.minreq = static_cast<std::uint32_t>(-1);
    Attr.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(S->Stream, nullptr, &Attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
      return nullptr;
    for (;;) {
      const pa_stream_state_t St = pa_stream_get_state(S->Stream);
      if (St == PA_STREAM_READY)
        break;
      if (!PA_STREAM_IS_GOOD(St) || S->TimedOut)
        return nullptr;
      pa_threaded_mainloop_wait(S->Loop);
    }
    S->DropDeadline();
    return S;
  }

  bool Write(const std::int16_t* Samples, std::size_t Frames) override {
    const char* Data = reinterpret_cast<const char*>(Samples);
    std::size_t Left = Frames * FrameBytes;
    TLock L(Loop);
    while (Left > 0) {
      if (Cancelled || pa_stream_get_state(Stream) != PA_STREAM_READY)
        return false;
      const std::size_t Room = pa_stream_writable_size(Stream);
      if (Room == static_cast<std::size_t>(-1))
        return false;
      if (Room == 0) {
        pa_threaded_mainloop_wait(Loop);
        continue;
      }
      // Whole frames only.
      std::size_t N = std::min(Left, Room);
      N -= N % FrameBytes;
      if (N == 0)
        N = std::min(Left, FrameBytes);
      if (pa_stream_write(Stream, Data, N, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return false;
      Data += N;
      Left -= N;
    }
    return true;
  }

  bool Drain() override {
    TLock L(Loop);
    if (Cancelled)
      return false;
    bool Done = false, Ok = false;
    struct TResult {
      TServerStream* Self;
      bool* Done;
      bool* Ok;
    } Result{this, &Done, &Ok};
    pa_operation* Op = pa_stream_drain(
        Stream,
        [](pa_stream*, int Success, void* User) {
          auto* R = static_cast<TResult*>(User);
          *R->Done = true;
          *R->Ok = Success != 0;
          pa_threaded_mainloop_signal(R->Self->Loop, 0);
        },
        &Result);
    if (!Op)
      return false;
    while (!Done && !Cancelled && pa_operation_get_state(Op) == PA_OPERATION_RUNNING &&
           pa_stream_get_state(Stream) == PA_STREAM_READY)
      pa_threaded_mainloop_wait(Loop);
    if (!Done)
      pa_operation_cancel(Op);
    pa_operation_unref(Op);
    return Ok;
  }

  void Cancel() override {
    TLock L(Loop);
    Cancelled = true;
    pa_threaded_mainloop_signal(Loop, 0);
  }

 private:
  TServerStream() = default;

  struct TLock {
    explicit TLock(pa_threaded_mainloop* M) : M(M) { pa_threaded_mainloop_lock(M); }
    ~TLock() { pa_threaded_mainloop_unlock(M); }
    pa_threaded_mainloop* M;
  };

  // Under the loop's lock.
  void DropDeadline() {
    if (!Deadline)
      return;
    pa_mainloop_api* Api = pa_threaded_mainloop_get_api(Loop);
    Api->time_free(Deadline);
    Deadline = nullptr;
  }

  template <class T>
  static void Wake(T*, void* User) {
    pa_threaded_mainloop_signal(static_cast<TServerStream*>(User)->Loop, 0);
  }

  pa_threaded_mainloop* Loop = nullptr;
  pa_context* Context = nullptr;
  pa_stream* Stream = nullptr;
  std::size_t FrameBytes = 1;
  pa_time_event* Deadline = nullptr;
  bool TimedOut = false;   // under the loop's lock
  bool Cancelled = false;  // under the loop's lock
};

class TServerOutput final : public ISoundOutput {
 public:
  std::unique_ptr<ISoundStream> Open(const TSoundFormat& Format) override {
    pa_sample_spec Spec{};
    Spec.format = PA_SAMPLE_S16NE;
    Spec.rate = static_cast<std::uint32_t>(Format.SampleRate);
    Spec.channels = static_cast<std::uint8_t>(Format.Channels);
    if (Format.Channels < 1 || Format.Channels > MaxChannels || Format.SampleRate < 1 ||
        !pa_sample_spec_valid(&Spec))
      return nullptr;
    return TServerStream::Open(Spec);
  }
};

}  // namespace

std::unique_ptr<ISoundOutput> MakeServerSoundOutput() {
  return std::make_unique<TServerOutput>();
}

// ---------------------------------------------------------------------------------------------
// The player

struct TSoundPlayer::TPlayback {
  std::atomic<bool> Stopping{false};
  std::mutex Lock;
  std::condition_variable Changed;
  bool Finished = false;
  // While the thread still has it, under Lock.
  ISoundStream* Stream = nullptr;
  std::thread Thread;
};

struct TSoundPlayer::TState {
  std::mutex Lock;
  std::shared_ptr<TPlayback> Current;
};

TSoundPlayer::TSoundPlayer(std::unique_ptr<ISoundOutput> Output)
    : FOutput(std::move(Output)), FState(std::make_unique<TState>()) {}

TSoundPlayer::~TSoundPlayer() {
  Stop();
}

void TSoundPlayer::Run(TPlayback& Playback, TWaveReader& Reader, ISoundStream& Stream, bool Loop) {
  const TSoundFormat& F = Reader.Format();
  const std::size_t Block = std::max(1, F.SampleRate / BlocksPerSecond);
  std::vector<std::int16_t> Buffer(Block * static_cast<std::size_t>(F.Channels));
  // A loop over a wave that gives no frame would spin for nothing.
  bool FramesThisPass = false;
  while (!Playback.Stopping) {
    const std::size_t N = Reader.Read(Buffer.data(), Block);
    if (N == 0) {
      if (Loop && FramesThisPass && Reader.Rewind()) {
        FramesThisPass = false;
        continue;
      }
      break;
    }
    FramesThisPass = true;
    if (!Stream.Write(Buffer.data(), N))
      return;
  }
  if (!Playback.Stopping)
    Stream.Drain();
}

bool TSoundPlayer::Play(std::unique_ptr<TWaveReader> Reader, bool Wait, bool Loop) {
  std::shared_ptr<TPlayback> P;
  {
    std::lock_guard<std::mutex> L(FState->Lock);
    StopLocked();
    if (!Reader)
      return false;
    std::unique_ptr<ISoundStream> Stream = FOutput->Open(Reader->Format());
    if (!Stream)
      return false;
    P = std::make_shared<TPlayback>();
    P->Stream = Stream.get();
    TPlayback* Raw = P.get();
    const bool Repeat = Loop && !Wait;
    try {
      P->Thread =
          std::thread([Raw, Repeat, R = std::move(Reader), S = std::move(Stream)]() mutable {
            Run(*Raw, *R, *S, Repeat);
            {
              std::lock_guard<std::mutex> Gone(Raw->Lock);
              Raw->Stream = nullptr;
            }
            // Silent before anyone hears that it has finished.
            S.reset();
            R.reset();
            std::lock_guard<std::mutex> Done(Raw->Lock);
            Raw->Finished = true;
            Raw->Changed.notify_all();
          });
    } catch (const std::system_error&) {
      // No thread to be had: silence, as for any sound that cannot be played.
      return false;
    }
    FState->Current = P;
  }
  if (Wait) {
    std::unique_lock<std::mutex> L(P->Lock);
    P->Changed.wait(L, [&] { return P->Finished; });
  }
  return true;
}

void TSoundPlayer::StopLocked() {
  if (!FState->Current)
    return;
  TPlayback& P = *FState->Current;
  P.Stopping = true;
  {
    // A write that waits for the server would otherwise hold the stop up.
    std::lock_guard<std::mutex> L(P.Lock);
    if (P.Stream)
      P.Stream->Cancel();
  }
  if (FState->Current->Thread.joinable())
    FState->Current->Thread.join();
  FState->Current.reset();
}

void TSoundPlayer::Stop() {
  std::lock_guard<std::mutex> L(FState->Lock);
  StopLocked();
}

bool TSoundPlayer::Playing() {
  std::lock_guard<std::mutex> L(FState->Lock);
  if (!FState->Current)
    return false;
  std::lock_guard<std::mutex> P(FState->Current->Lock);
  return !FState->Current->Finished;
}

// ---------------------------------------------------------------------------------------------
// Mute

namespace {

// One connection to the server on a main loop of its own, given up at a deadline.
class TServerSession {
 public:
  explicit TServerSession(int TimeoutMs)
      : Deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs)),
        Loop(pa_mainloop_new()) {
    if (!Loop)
      return;
    Context = pa_context_new(pa_mainloop_get_api(Loop), ClientName);
    if (!Context)
      return;
    if (pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return;
    Ready = Pump([&] {
              const pa_context_state_t St = pa_context_get_state(Context);
              return St == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(St);
            }) &&
            pa_context_get_state(Context) == PA_CONTEXT_READY;
  }
  ~TServerSession() {
    if (Context) {
      pa_context_disconnect(Context);
      pa_context_unref(Context);
    }
    if (Loop)
      pa_mainloop_free(Loop);
  }

  bool Ok() const { return Ready; }
  pa_context* Get() const { return Context; }

  // Runs the loop until the operation has ended; false at the deadline (the operation is
  // cancelled then, so its callback never sees the caller's state gone).
  bool Complete(pa_operation* Op) {
    if (!Op)
      return false;
    const bool Done = Pump([&] { return pa_operation_get_state(Op) != PA_OPERATION_RUNNING; });
    if (!Done)
      pa_operation_cancel(Op);
    pa_operation_unref(Op);
    return Done;
  }

 private:
  bool Pump(const std::function<bool()>& Finished) {
    while (!Finished()) {
      const auto Left = std::chrono::duration_cast<std::chrono::microseconds>(
                            Deadline - std::chrono::steady_clock::now())
                            .count();
      if (Left <= 0)
        return false;
      const int Us = static_cast<int>(std::min<std::int64_t>(Left, 1000000));
      if (pa_mainloop_prepare(Loop, Us) < 0 || pa_mainloop_poll(Loop) < 0 ||
          pa_mainloop_dispatch(Loop) < 0)
        return false;
    }
    return true;
  }

  std::chrono::steady_clock::time_point Deadline;
  pa_mainloop* Loop = nullptr;
  pa_context* Context = nullptr;
  bool Ready = false;
};

const char* const DefaultSink = "@DEFAULT_SINK@";

struct TSinkMute {
  bool Found = false;
  bool Muted = false;
};

struct TSuccess {
  bool Ok = false;
};

}  // namespace

TMuteChange SetDefaultOutputMute(bool Mute, int TimeoutMs) {
  TServerSession Session(TimeoutMs);
  if (!Session.Ok())
    return TMuteChange::Failed;
  TSinkMute Sink;
  pa_operation* Read = pa_context_get_sink_info_by_name(
      Session.Get(), DefaultSink,
      [](pa_context*, const pa_sink_info* Info, int Eol, void* User) {
        if (Eol == 0 && Info) {
          auto* S = static_cast<TSinkMute*>(User);
          S->Found = true;
          S->Muted = Info->mute != 0;
        }
      },
      &Sink);
  if (!Session.Complete(Read) || !Sink.Found)
    return TMuteChange::Failed;
  if (Sink.Muted == Mute)
    return TMuteChange::AlreadySet;
  TSuccess Set;
  pa_operation* Write = pa_context_set_sink_mute_by_name(
      Session.Get(), DefaultSink, Mute ? 1 : 0,
      [](pa_context*, int Success, void* User) { static_cast<TSuccess*>(User)->Ok = Success != 0; },
      &Set);
  if (!Session.Complete(Write) || !Set.Ok)
    return TMuteChange::Failed;
  return TMuteChange::Changed;
}

// ---------------------------------------------------------------------------------------------
// The platform

TLinuxSound::TLinuxSound(std::unique_ptr<ISoundOutput> Output, int MuteTimeoutMs)
    : FPlayer(std::move(Output)), FMuteTimeoutMs(MuteTimeoutMs) {}

// A new sound ends the old one even when it cannot be played itself: Play stops first.
bool TLinuxSound::PlayFile(const std::string& FileName, bool Wait) {
  return FPlayer.Play(TWaveReader::OpenFile(FileName), Wait, false);
}

bool TLinuxSound::PlayImage(std::shared_ptr<const std::string> Image, bool Wait, bool Loop) {
  return FPlayer.Play(TWaveReader::OpenImage(std::move(Image)), Wait, Loop);
}

bool TLinuxSound::StopSound() {
  FPlayer.Stop();
  return true;
}

TMuteChange TLinuxSound::SetMute(bool Mute) {
  return SetDefaultOutputMute(Mute, FMuteTimeoutMs);
}

ISoundPlatform& SoundPlatform() {
  return TProcessWide<ISoundPlatform, TLinuxSound>::Get();
}

std::shared_ptr<ISoundPlatform> SetSoundPlatform(std::shared_ptr<ISoundPlatform> Platform) {
  return TProcessWide<ISoundPlatform, TLinuxSound>::Install(std::move(Platform));
}
