// The main of the benchmarks that need the application object: private settings and run-time
// folders, the offscreen platform unless another is asked for, then the benchmarks.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "kit/TempEnv.h"

int main(int Argc, char** Argv) {
  const TTempDir Config, Runtime;
  setenv("KORVANE_CONFIG_DIR", Config.Path.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", Runtime.Path.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int QtArgc = 1;
  QApplication App(QtArgc, Argv);
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
