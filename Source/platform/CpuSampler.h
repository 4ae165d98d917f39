#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Processor load from the counters of <proc root>/stat. The instances are the processors in the
// order the file lists them, followed by the total over all of them last. Each instance's usage
// is the busy fraction (0 to 1) of its time between the two most recent samples; before the
// first sample the counters count as zero, so the first usage is the load since boot.
//
// One sampler serves the whole process; whoever samples holds Mutex() for the whole sample and
// the reads that follow, so two callers never interleave.
class TCpuSampler {
 public:
  explicit TCpuSampler(std::string ProcRoot = "/proc");

  std::mutex& Mutex() { return Lock; }

  // Raises "Unable to read performance data" when the file cannot be read and
  // "Unable to locate the "Processor" performance object" when it holds no processor line.
  void Sample();
  // Instances of the latest sample (processors seen in both samples, then the total).
  int Count() const { return static_cast<int>(Usages.size()); }
  // Raises "CPU index out of bounds" outside 0 to Count() - 1.
  double Usage(int Index) const;

 private:
  struct TCounters {
    std::string Name;
    std::uint64_t Busy = 0;
    std::uint64_t Total = 0;
  };

  std::string StatPath;
  std::mutex Lock;
  bool HaveSample = false;
  std::vector<TCounters> Previous;
  std::vector<double> Usages;
};
