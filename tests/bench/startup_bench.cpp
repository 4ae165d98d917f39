// What a user waits for between launching the program and seeing its window: the global
// objects (registries with every prototype, planner, tray, web server object) and the main
// window's start-up sequence with its settings and default project. Offscreen, in temporary
// folders.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop/KorvaneApp.h"
#include "desktop/dialogs/ErrorBox.h"
#include "desktop/mainwindow/MainForm.h"
#include "kit/TempEnv.h"

namespace {

void BM_StartUp(benchmark::State& State) {
  TErrorBoxReporter Reporter;
  Reporter.SetQuiet(true);
  for (auto _ : State) {
    TKorvaneGlobals Globals(Reporter);
    benchmark::DoNotOptimize(Globals.CreateWindows());
    Globals.DestroyWindows();
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

}  // namespace
