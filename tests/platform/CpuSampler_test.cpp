#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/TempEnv.h"
#include "platform/CpuSampler.h"
#include "platform/Exception.h"

namespace fs = std::filesystem;

namespace {

struct TFakeProc {
  TTempDir Dir;
  const fs::path Path = Dir.Path;
  void Write(const std::string& Text) { std::ofstream(Path / "stat") << Text; }
};

// A stat line: busy jiffies spread over user, system and softirq; idle over idle and iowait.
std::string Line(const std::string& Name, std::uint64_t Busy, std::uint64_t Idle) {
  std::uint64_t User = Busy / 2, System = Busy / 4, Soft = Busy - User - System;
  std::uint64_t Io = Idle / 3;
  return Name + " " + std::to_string(User) + " 0 " + std::to_string(System) + " " +
         std::to_string(Idle - Io) + " " + std::to_string(Io) + " 0 " + std::to_string(Soft) +
         " 0 7 0\n";
}

std::vector<double> Usages(TCpuSampler& S) {
  std::vector<double> U;
  for (int I = 0; I < S.Count(); ++I)
    U.push_back(S.Usage(I));
  return U;
}

TEST(CpuSampler, BusyFractionsBetweenSamplesWithTheTotalLast) {
  TFakeProc Proc;
  TCpuSampler S(Proc.Path.string());
  Proc.Write(Line("cpu", 300, 700) + Line("cpu0", 100, 400) + Line("cpu1", 200, 300) +
             "intr 5 6\nctxt 9\n");
  S.Sample();
  // The first sample measures since boot.
  EXPECT_EQ(Usages(S), (std::vector<double>{0.2, 0.4, 0.3}));

  Proc.Write(Line("cpu", 300 + 150, 700 + 250) + Line("cpu0", 100 + 25, 400 + 75) +
             Line("cpu1", 200 + 125, 300 + 175));
  S.Sample();
  // Guest time is inside user time already and is not counted twice.
  EXPECT_EQ(Usages(S), (std::vector<double>{0.25, 125.0 / 300.0, 0.375}));
}

TEST(CpuSampler, SamplesWithNoTimeBetweenGiveZeroNotNaN) {
  TFakeProc Proc;
  TCpuSampler S(Proc.Path.string());
  const std::string Same = Line("cpu", 500, 500) + Line("cpu0", 500, 500);
  Proc.Write(Same);
  S.Sample();
  Proc.Write(Same);
  S.Sample();
  ASSERT_EQ(S.Count(), 2);
  for (double U : Usages(S)) {
    EXPECT_FALSE(std::isnan(U));
    EXPECT_EQ(U, 0.0);
  }
  // Counters that go backwards (a processor reset) give no negative load either.
  Proc.Write(Line("cpu", 100, 100) + Line("cpu0", 100, 100));
  S.Sample();
  for (double U : Usages(S))
    EXPECT_EQ(U, 0.0);
}

TEST(CpuSampler, ProcessorsAreMatchedByName) {
  TFakeProc Proc;
  TCpuSampler S(Proc.Path.string());
  Proc.Write(Line("cpu", 0, 0) + Line("cpu0", 0, 0) + Line("cpu1", 0, 0) + Line("cpu2", 0, 0));
  S.Sample();
  // cpu1 goes off line, cpu3 comes on: cpu3 has no interval yet and is left out.
  Proc.Write(Line("cpu", 100, 100) + Line("cpu0", 10, 90) + Line("cpu2", 90, 10) +
             Line("cpu3", 50, 50));
  S.Sample();
  EXPECT_EQ(Usages(S), (std::vector<double>{0.1, 0.9, 0.5}));
}

TEST(CpuSampler, ErrorsCarryTheSamplersTexts) {
  TFakeProc Proc;
  TCpuSampler Missing((Proc.Path / "none").string());
  try {
    Missing.Sample();
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Unable to read performance data");
  }
  TCpuSampler S(Proc.Path.string());
  Proc.Write("intr 1\ncpuX 1 2 3 4\n");
  try {
    S.Sample();
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Unable to locate the \"Processor\" performance object");
  }
  Proc.Write(Line("cpu", 1, 1));
  S.Sample();
  EXPECT_EQ(S.Count(), 1);
  for (int Bad : {-1, 1}) {
    try {
      S.Usage(Bad);
      ADD_FAILURE();
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "CPU index out of bounds");
    }
  }
}

}  // namespace
