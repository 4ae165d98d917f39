#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/MyKvActions.h"

// The actions on the sound, the dial-up connections and other programs. None of them touches
// the outcome, and a failed operation is silent: the run goes on with the next action.

// Mutes or unmutes the master volume.
class TKvActionVolume : public TKvActionObject {
 public:
  explicit TKvActionVolume(const TKvContext& Context);

  // True mutes, false unmutes.
  bool Mute = true;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Execute(TKvActionResult& Outcome) override;
};

// Hangs up the dial-up connections. No settings, no editor.
class TKvActionHangUp : public TKvActionObject {
 public:
  explicit TKvActionHangUp(const TKvContext& Context);

  std::unique_ptr<TKvActionObject> Create() const override;
  void Execute(TKvActionResult& Outcome) override;
};

// Plays a wave file.
class TKvActionPlaySound : public TKvActionObject {
 public:
  explicit TKvActionPlaySound(const TKvContext& Context);

  std::string File;
  // Execute returns only once the sound has been heard.
  bool Wait = true;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Execute(TKvActionResult& Outcome) override;
};

// Starts a program from a command line.
class TKvActionRunProgram : public TKvActionObject {
 public:
  explicit TKvActionRunProgram(const TKvContext& Context);

  // Program and arguments; parts holding blanks stand in double quotes.
  std::string Command;
  // Execute returns only once the program has ended.
  bool Wait = true;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Execute(TKvActionResult& Outcome) override;
};

// Opens a file or document with the program the desktop associates with it.
class TKvActionOpenFile : public TKvActionObject {
 public:
  explicit TKvActionOpenFile(const TKvContext& Context);

  std::string FileName;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Execute(TKvActionResult& Outcome) override;
};

// Asks the first window with a title, or a title matching a mask, to close. An invalid mask
// raises the matcher's error out of Execute.
class TKvActionCloseWindow : public TKvActionObject {
 public:
  explicit TKvActionCloseWindow(const TKvContext& Context);

  // A title, or a mask with * and ?.
  std::string WindowTitle;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Execute(TKvActionResult& Outcome) override;
};

// Ends every process whose executable file name matches, without regard to case.
class TKvActionKillProcess : public TKvActionObject {
 public:
  explicit TKvActionKillProcess(const TKvContext& Context);

  std::string ProcessName;

  std::string GetDescription() const override;
  std::unique_ptr<TKvActionObject> Create() const override;
  std::vector<TKvField> Fields() override;
  void Execute(TKvActionResult& Outcome) override;
};
