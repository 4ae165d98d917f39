/*
 * Stands in for a sound device: streams opened here count frames, keep samples and append event
 * texts to a TSoundLog that the output, its streams and the test share. Open logs the "open" entry
 * and a stream's destructor the "close" one, and what a stream does wakes WaitUntil through
 * Changed. The functions here take the log's Lock around their access to its fields, because the
 * player's thread and the test's both reach them.
 */
#include "kit/RecordingSoundOutput.h"

#include <thread>

namespace {
// Enough to compare a few short waves sample by sample; loops only count beyond it.
constexpr std::size_t MaxKeptSamples = 1 << 20;
}  // namespace

class TRecordingSoundStream : public ISoundStream {
 public:
  TRecordingSoundStream(std::shared_ptr<TSoundLog> Log, int Channels)
      : FLog(std::move(Log)), FChannels(Channels) {}
  ~TRecordingSoundStream() override {
    std::lock_guard<std::mutex> L(FLog->Lock);
    --FLog->FOpen;
    FLog->FEvents.push_back("close");
    FLog->Changed.notify_all();
  }
  bool Write(const std::int16_t* Samples, std::size_t Frames) override {
    {
      std::lock_guard<std::mutex> L(FLog->Lock);
      FLog->FFrames += Frames;
      const std::size_t N = Frames * static_cast<std::size_t>(FChannels);
      // The cap spans all streams and limits only the kept samples; FFrames goes on counting. 100
      // frames of 2 channels make N = 200.
      for (std::size_t I = 0; I < N && FLog->FSamples.size() < MaxKeptSamples; ++I)
        FLog->FSamples.push_back(Samples[I]);
      FLog->Changed.notify_all();
    }
    // A real stream takes its time; this one only lets the test's thread in.
    std::this_thread::yield();
    return true;
  }
  bool Drain() override {
    // Add takes Lock itself, so it must not be called with Lock held.
    FLog->Add("drain");
    return true;
  }
  // Nothing here ever waits.
  void Cancel() override {}

 private:
  std::shared_ptr<TSoundLog> FLog;
  int FChannels;
};

std::unique_ptr<ISoundStream> TRecordingSoundOutput::Open(const TSoundFormat& Format) {
  std::lock_guard<std::mutex> L(FLog->Lock);
  if (FLog->FailOpen)
    return nullptr;
  ++FLog->FOpen;
  FLog->FEvents.push_back("open " + std::to_string(Format.Channels) + "x" +
                          std::to_string(Format.SampleRate));
  FLog->Changed.notify_all();
  return std::make_unique<TRecordingSoundStream>(FLog, Format.Channels);
}

void TSoundLog::Add(const std::string& Event) {
  std::lock_guard<std::mutex> L(Lock);
  FEvents.push_back(Event);
  Changed.notify_all();
}

std::vector<std::string> TSoundLog::Events() {
  std::lock_guard<std::mutex> L(Lock);
  return FEvents;
}

std::uint64_t TSoundLog::Frames() {
  std::lock_guard<std::mutex> L(Lock);
  return FFrames;
}

std::vector<std::int16_t> TSoundLog::Samples() {
  std::lock_guard<std::mutex> L(Lock);
  return FSamples;
}

int TSoundLog::OpenStreams() {
  std::lock_guard<std::mutex> L(Lock);
  return FOpen;
}

bool TSoundLog::WaitUntil(
    const std::function<bool(const std::vector<std::string>&, std::uint64_t)>& Condition) {
  std::unique_lock<std::mutex> L(Lock);
  // Condition must not call Events, Frames or Samples: they would lock the same mutex again.
  return Changed.wait_for(L, std::chrono::seconds(5), [&] { return Condition(FEvents, FFrames); });
}

void TSoundLog::Clear() {
  // FOpen is left alone, as each stream still open takes one off it when it closes.
  std::lock_guard<std::mutex> L(Lock);
  FEvents.clear();
  FFrames = 0;
  FSamples.clear();
}
