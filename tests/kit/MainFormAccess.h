#pragma once

// The main window as tests reach it: its controls and menu items by object name, as a user
// finds them on the screen, and TForm_Main::TTestAccess for the few things that no control, key
// or menu item reaches.

#include <gtest/gtest.h>

#include <QObject>

#include <cstddef>
#include <functional>
#include <string>

#include "desktop/mainwindow/MainForm.h"

// The child of Parent (at any depth) with this object name; none, and a failed expectation, when
// there is no such child of that type.
template <class T>
T* Child(const QObject& Parent, const char* Name) {
  T* Found = Parent.findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(Found, nullptr) << Name;
  return Found;
}

struct TForm_Main::TTestAccess {
  TForm_Main& Form;

  // Stand-ins for the boxes and dialogs the window shows; empty is the real thing.
  using TMenuBoxKind = TForm_Main::TMenuBoxKind;
  TMenuDialogs& MenuDialogs() const { return Form.MenuDialogs; }
  std::function<void(TKvMessageKind, const std::string&)>& PlannerMessageBox() const {
    return Form.PlannerMessageBox;
  }

  // What the desktop tells the window and a test cannot make it tell: the title-bar close, a
  // show request of another instance, the sleep and the wake-up, the session manager's save.
  bool UserCloseRequest() const { return Form.UserCloseRequest(); }
  void AppMessage() const { Form.AppMessage(); }
  void PowerBroadcast(bool Sleeping) const { Form.PowerBroadcast(Sleeping); }
  void SessionCommitData() const { Form.SessionCommitData(); }
  // The save that the window's end and the way out make, on its own.
  void SaveState() const { Form.SaveState(); }
  // The protection check that showing the window or the tray menu makes, with its answer.
  bool CheckProtection() const { return Form.CheckProtection(); }

  // The commands as they arrive whatever their buttons show (a modal loop, a second click).
  void BB_StartClick() const { Form.BB_StartClick(); }
  void BB_StopClick() const { Form.BB_StopClick(); }
  void BB_NowClick() const { Form.BB_NowClick(); }
  // One tick of the status timer, without waiting a second for it.
  void Timer_StatusTimer() const { Form.Timer_StatusTimer(); }
  // The posted requests waiting for what runs to return.
  std::size_t QueuedRequestCount() const { return Form.QueuedRequestCount(); }
  std::size_t QueuedActionCount() const { return Form.QueuedActionCount(); }
  const TTrayImages& TrayImages() const { return Form.ImageList_TrayIcons; }
  void ShowMakerAddresses(const TMakerAddresses& Addresses) const {
    Form.ShowMakerAddresses(Addresses);
  }

  // The list routines below the commands, and the set-up a window without its start-up
  // sequence still needs.
  int AddEventItem(const TKvEventObject* Event, int Index) const {
    return Form.AddEventItem(Event, Index);
  }
  int AddActionItem(const TKvActionObject* Action, int Index) const {
    return Form.AddActionItem(Action, Index);
  }
  TKvEventObject* GetEventItem(int Index) const { return Form.GetEventItem(Index); }
  void DeleteEventItem(int Index) const { Form.DeleteEventItem(Index); }
  void DeleteActionItem(int Index) const { Form.DeleteActionItem(Index); }
  void SetListMenusAvailable(bool Available) const { Form.SetListMenusAvailable(Available); }
  void LoadDefaultPreset() const { Form.LoadDefaultPreset(); }
  void SaveDefaultPreset() const { Form.SaveDefaultPreset(); }
  void FillLogicList() const { Form.FillLogicList(); }
};
