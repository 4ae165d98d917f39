#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sound.h"

// What reached a recording sound output, shared between the test and the player's thread.
class TSoundLog {
 public:
  // "open 2x8000", "drain", "close" in the order they happened.
  std::vector<std::string> Events();
  // The frames written over all streams, and the first samples of them as written.
  std::uint64_t Frames();
  std::vector<std::int16_t> Samples();
  int OpenStreams();
  // Waits (up to five seconds) until Condition holds; Condition runs under the log's lock and
  // gets the log's own fields. False when it never held.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>& Events,
                                          std::uint64_t Frames)>& Condition);
  void Clear();

  // The next Open calls fail, as with no server.
  bool FailOpen = false;

 private:
  friend class TRecordingSoundStream;
  friend class TRecordingSoundOutput;
  void Add(const std::string& Event);
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::string> FEvents;
  std::uint64_t FFrames = 0;
  std::vector<std::int16_t> FSamples;
  int FOpen = 0;
};

// A sound output that records what reaches it instead of playing it.
class TRecordingSoundOutput : public ISoundOutput {
 public:
  explicit TRecordingSoundOutput(std::shared_ptr<TSoundLog> Log) : FLog(std::move(Log)) {}
  std::unique_ptr<ISoundStream> Open(const TSoundFormat& Format) override;

 private:
  std::shared_ptr<TSoundLog> FLog;
};
