#include <benchmark/benchmark.h>

#include <string>

#include "engine/MyPlanner.h"
#include "kit/FakeContext.h"
#include "kit/FakeItems.h"
#include "system/MyWindowMessages.h"

namespace {

// A monitoring planner with twelve events under ALL, one of them never met, so no check is
// ever satisfied and the run goes on for as long as the benchmark lasts.
struct TMonitoring {
  TMonitoring() {
    Project.Logic = lgAll;
    for (int I = 0; I < 12; ++I) {
      auto Event = std::make_unique<TFakeEvent>(Ctx, World);
      Event->Name = "E" + std::to_string(I);
      World.Conditions[Event->Name] = I != 11;
      Project.Events.push_back(std::move(Event));
    }
    auto Action = std::make_unique<TFakeAction>(Ctx, World);
    Action->Name = "X";
    Project.Actions.push_back(std::move(Action));
    Planner.Start();
    F.Loop.advance(1000);  // the first tick latches eleven events
  }

  TFakeContext F;
  TFakeWorld World;
  TKvContext Ctx{F.Context};
  TFakeProject Project;
  TKvPlanner Planner{Ctx};
  TPlannerRecorder Calls{Planner, Project};
};

// One posted check: count the latches, find the logic unsatisfied, nothing to advance.
void BM_PlannerCheck(benchmark::State& State) {
  TMonitoring M;
  for (auto _ : State) {
    M.F.Loop.PostMessage(M.Planner.WindowHandle(), WM_PLANNERCHECK);
    M.F.Loop.runUntilIdle();
  }
  if (M.Planner.State() != psMonitoring)
    State.SkipWithError("the run ended");
}
BENCHMARK(BM_PlannerCheck);

// One monitoring tick: twelve timers fire, every event checks its condition, and one of them
// changes, so its report is answered by a check.
void BM_TimerTick(benchmark::State& State) {
  TMonitoring M;
  bool Level = true;
  for (auto _ : State) {
    Level = !Level;
    M.World.Conditions["E0"] = Level;
    M.F.Loop.advance(1000);
  }
  if (M.Planner.State() != psMonitoring)
    State.SkipWithError("the run ended");
}
BENCHMARK(BM_TimerTick);

}  // namespace
