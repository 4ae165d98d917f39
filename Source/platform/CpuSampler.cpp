#include "platform/CpuSampler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/Exception.h"
#include "platform/UniqueFd.h"

namespace {

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r';
}

// One "cpu" or "cpuN" line of /proc/stat: its name, its busy time and its whole time.
bool ParseLine(std::string_view Line, std::string& Name, std::uint64_t& Busy,
               std::uint64_t& Total) {
  std::size_t At = 0;
  while (At < Line.size() && IsBlank(Line[At]))
    ++At;
  std::size_t End = At;
  while (End < Line.size() && !IsBlank(Line[End]))
    ++End;
  const std::string_view Word = Line.substr(At, End - At);
  if (!Word.starts_with("cpu"))
    return false;
  for (std::size_t I = 3; I < Word.size(); ++I)
    if (Word[I] < '0' || Word[I] > '9')
      return false;
  // user nice system idle iowait irq softirq steal [guest guest_nice]; guest time is already
  // inside user and nice, so it is not added again. Older kernels give fewer columns.
  std::uint64_t V[8] = {};
  int Read = 0;
  At = End;
  while (Read < 8) {
    while (At < Line.size() && IsBlank(Line[At]))
      ++At;
    const auto [Next, Error] =
        std::from_chars(Line.data() + At, Line.data() + Line.size(), V[Read]);
    if (Error != std::errc())
      break;
    At = static_cast<std::size_t>(Next - Line.data());
    ++Read;
  }
  if (Read < 4)
    return false;
  Name = Word;
  Busy = V[0] + V[1] + V[2] + V[5] + V[6] + V[7];
  Total = Busy + V[3] + V[4];
  return true;
}

// The whole file in one buffer, read without a stream: it is read every second.
bool ReadWhole(const std::string& Path, std::string& Text) {
  TUniqueFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!Fd)
    return false;
  Text.clear();
  char Chunk[8192];
  for (;;) {
    const ssize_t N = read(Fd.Get(), Chunk, sizeof Chunk);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      return false;
    if (N == 0)
      return true;
    Text.append(Chunk, static_cast<std::size_t>(N));
  }
}

}  // namespace

TCpuSampler::TCpuSampler(std::string ProcRoot) : StatPath(std::move(ProcRoot) + "/stat") {}

void TCpuSampler::Sample() {
  std::string Text;
  if (!ReadWhole(StatPath, Text))
    throw Exception("Unable to read performance data");
  std::vector<TCounters> Now;
  TCounters Sum;
  bool HaveSum = false;
  std::string_view Rest = Text;
  while (!Rest.empty()) {
    const std::size_t Break = Rest.find('\n');
    const std::string_view Line = Rest.substr(0, Break);
    Rest.remove_prefix(Break == std::string_view::npos ? Rest.size() : Break + 1);
    TCounters C;
    if (!ParseLine(Line, C.Name, C.Busy, C.Total))
      continue;
    if (C.Name == "cpu") {
      Sum = C;
      HaveSum = true;
    } else {
      Now.push_back(C);
    }
  }
  // The total goes last, so that leaving out the last instance drops it and never a processor.
  if (HaveSum)
    Now.push_back(Sum);
  if (Now.empty())
    throw Exception("Unable to locate the \"Processor\" performance object");

  std::vector<double> Fresh;
  for (const auto& C : Now) {
    TCounters Before;
    Before.Name = C.Name;
    if (HaveSample) {
      // Matched by name, so a processor going off or on line mixes nothing up; one seen only
      // now has no interval yet and is left out of this sample.
      bool Found = false;
      for (const auto& P : Previous)
        if (P.Name == C.Name) {
          Before = P;
          Found = true;
          break;
        }
      if (!Found)
        continue;
    }
    std::uint64_t Busy = C.Busy > Before.Busy ? C.Busy - Before.Busy : 0;
    std::uint64_t Total = C.Total > Before.Total ? C.Total - Before.Total : 0;
    // Two samples within one tick have no time between them: that is no load, not 0/0.
    double U = Total == 0 ? 0.0 : static_cast<double>(Busy) / static_cast<double>(Total);
    Fresh.push_back(U > 1.0 ? 1.0 : U);
  }
  Previous = std::move(Now);
  HaveSample = true;
  Usages = std::move(Fresh);
}

double TCpuSampler::Usage(int Index) const {
  if (Index < 0 || Index >= Count())
    throw Exception("CPU index out of bounds");
  return Usages[static_cast<std::size_t>(Index)];
}
