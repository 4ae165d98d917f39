// Loading a large preset: the INI document, the reader that makes the items, saving it back,
// and the whole way into the main window's lists with the window shown and painted. The
// preset holds every event and action type in turn, each with its default settings; the
// argument is the number of items, half of them events.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desktop/KorvaneApp.h"
#include "desktop/mainwindow/MainForm.h"
#include "desktop/mainwindow/MyTrayIcon.h"
#include "engine/MyKvActions.h"
#include "engine/MyKvEvents.h"
#include "engine/MyPresets.h"
#include "kit/FakeContext.h"
#include "kit/MainFormAccess.h"
#include "kit/NullTray.h"
#include "kit/TempEnv.h"

namespace fs = std::filesystem;

namespace {

// The preset text of Count items over the types of both registries.
std::string PresetText(const TKvEvents& EventTypes, const TKvActions& ActionTypes, int Count) {
  std::string Text = "[General]\r\nLogic=1\r\n\r\n";
  for (int I = 0; I < Count; ++I) {
    const TKvItemObject* Type = nullptr;
    std::string Section;
    if (I % 2 == 0) {
      Type = EventTypes[static_cast<std::size_t>(I / 2) % EventTypes.size()].get();
      Section = "Event" + std::to_string(I / 2 + 1);
    } else {
      Type = ActionTypes[static_cast<std::size_t>(I / 2) % ActionTypes.size()].get();
      Section = "Action" + std::to_string(I / 2 + 1);
    }
    Text += "[" + Section + "]\r\nID=" + Type->ID + "\r\nConfig=" + Type->GetConfigString() +
            "\r\n\r\n";
  }
  return Text;
}

// The engine's side: the registries on the fake platform.
struct TEngine {
  TEngine() {
    RegisterEventTypes(EventTypes, Ctx);
    RegisterActionTypes(ActionTypes, Ctx);
  }
  TFakeContext F;
  TKvContext Ctx{F.Context};
  TKvEvents EventTypes;
  TKvActions ActionTypes;
};

void BM_IniParse(benchmark::State& State) {
  TEngine E;
  const std::string Text =
      PresetText(E.EventTypes, E.ActionTypes, static_cast<int>(State.range(0)));
  for (auto _ : State) {
    TIniFile Ini(Text);
    benchmark::DoNotOptimize(Ini.GetSections().size());
  }
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_IniParse)->Arg(1000)->Arg(4000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// The most a preset file may hold, in the shapes that cost the reader most: nothing but
// sections, or one section of nothing but keys.
void BM_IniParseLimit(benchmark::State& State) {
  const std::string Line = State.range(0) == 0 ? "[E]\r\n" : "k=v\r\n";
  std::string Text = "[General]\r\n";
  while (Text.size() + Line.size() <= MaxPresetFileSize)
    Text += Line;
  for (auto _ : State) {
    TIniFile Ini(Text);
    benchmark::DoNotOptimize(Ini.GetSections().size());
  }
}
BENCHMARK(BM_IniParseLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadPreset(benchmark::State& State) {
  TEngine E;
  const TIniFile Ini(PresetText(E.EventTypes, E.ActionTypes, static_cast<int>(State.range(0))));
  for (auto _ : State) {
    TKvLogic Logic;
    TKvEvents Events;
    TKvActions Actions;
    ReadPreset(Ini, E.EventTypes, E.ActionTypes, Logic, Events, Actions);
    benchmark::DoNotOptimize(Events.size() + Actions.size());
  }
}
BENCHMARK(BM_ReadPreset)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);

void BM_WritePreset(benchmark::State& State) {
  TEngine E;
  TKvLogic Logic;
  TKvEvents Events;
  TKvActions Actions;
  ReadPreset(TIniFile(PresetText(E.EventTypes, E.ActionTypes, static_cast<int>(State.range(0)))),
             E.EventTypes, E.ActionTypes, Logic, Events, Actions);
  for (auto _ : State) {
    TIniFile Ini;
    WritePreset(Ini, Logic, Events, Actions);
    benchmark::DoNotOptimize(Ini.GetText().size());
  }
}
BENCHMARK(BM_WritePreset)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);

// The whole way: read the file, make the items, fill both lists of the shown main window,
// and paint it.
void BM_MainWindowLoadPreset(benchmark::State& State) {
  TRecordingReporter Reporter;
  TKorvaneGlobalsOptions Options;
  Options.TrayBackend = std::make_unique<TNullTray>();
  TKorvaneGlobals Globals(Reporter, std::move(Options));
  Globals.Form_Main = std::make_unique<TForm_Main>(Globals);
  TForm_Main& Main = *Globals.Form_Main;
  // The lists as the start-up sequence leaves them, without the rest of it.
  TForm_Main::TTestAccess{Main}.FillLogicList();
  Main.show();
  QCoreApplication::processEvents();

  const TTempDir Dir;
  const std::string File = (Dir.Path / "Big.kvp").string();
  std::ofstream(File, std::ios::binary)
      << PresetText(Globals.EventTypes, Globals.ActionTypes, static_cast<int>(State.range(0)));
  for (auto _ : State) {
    Main.Presets().LoadPreset(File);
    QCoreApplication::processEvents();
  }
  const auto Rows = [&Main](const char* List) {
    return Main.findChild<QTreeWidget*>(List)->topLevelItemCount();
  };
  if (Rows("LV_Events") + Rows("LV_Actions") != State.range(0))
    State.SkipWithError("the preset did not load whole");
  if (!Reporter.Reports.empty())
    State.SkipWithError("an error was reported");
  fs::remove_all(fs::path(File).parent_path());
  Globals.Form_Main.reset();
}
BENCHMARK(BM_MainWindowLoadPreset)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
