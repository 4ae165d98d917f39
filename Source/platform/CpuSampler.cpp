#include "platform/CpuSampler.h"

#include <fstream>
#include <sstream>

#include "platform/Exception.h"

namespace {

bool ParseLine(const std::string& Line, std::string& Name, std::uint64_t& Busy,
               std::uint64_t& Total) {
  std::istringstream In(Line);
  if (!(In >> Name) || Name.compare(0, 3, "cpu") != 0)
    return false;
  for (std::size_t I = 3; I < Name.size(); ++I)
    if (Name[I] < '0' || Name[I] > '9')
      return false;
  // user nice system idle iowait irq softirq steal [guest guest_nice]; guest time is already
  // inside user and nice, so it is not added again. Older kernels give fewer columns.
  std::uint64_t V[8] = {};
  int Read = 0;
  while (Read < 8 && (In >> V[Read]))
    ++Read;
  if (Read < 4)
    return false;
  Busy = V[0] + V[1] + V[2] + V[5] + V[6] + V[7];
  Total = Busy + V[3] + V[4];
  return true;
}

}  // namespace

TCpuSampler::TCpuSampler(std::string ProcRoot) : StatPath(std::move(ProcRoot) + "/stat") {}

void TCpuSampler::Sample() {
  std::ifstream In(StatPath);
  if (!In)
    throw Exception("Unable to read performance data");
  std::vector<TCounters> Now;
  TCounters Sum;
  bool HaveSum = false;
  std::string Line;
  while (std::getline(In, Line)) {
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
  if (In.bad())
    throw Exception("Unable to read performance data");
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
