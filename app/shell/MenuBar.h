// The application's menu bar: File, Calibration and Help, built in code.
// The File menu carries the recent-projects sub-menu and, when the marker
// file "kelbo_internal_vkst.txt" lies on the user's desktop at start, three
// internal batch items.
#pragma once

#include "framework/controls/CMenu.h"
#include "framework/controls/CMenuBar.h"

namespace kst {

class OpenRecentMenu;

class FileMenu : public Tarvo::CMenu {
 public:
  FileMenu(Tarvo::CMenuBar* bar, bool internalItems);
  ~FileMenu() override;
  FileMenu(const FileMenu&) = delete;
  FileMenu& operator=(const FileMenu&) = delete;

  OpenRecentMenu* GetRecentMenu() const { return fRecent; }
  // Emptying the menu also deletes the recent-projects menu it shows.
  void RemoveAll() override;

 private:
  OpenRecentMenu* fRecent = nullptr;
};

class CalibrationMenu : public Tarvo::CMenu {
 public:
  explicit CalibrationMenu(Tarvo::CMenuBar* bar);
  ~CalibrationMenu() override;
};

class HelpMenu : public Tarvo::CMenu {
 public:
  explicit HelpMenu(Tarvo::CMenuBar* bar);
  ~HelpMenu() override;
};

class MenuBar : public Tarvo::CMenuBar {
 public:
  static constexpr char kMarkerFileName[] = "kelbo_internal_vkst.txt";

  // Looks for the marker file once, here.
  MenuBar();
  ~MenuBar() override;

  // The recent-projects menu, found by its identifier; null when absent.
  OpenRecentMenu* GetRecentMenu() const;

  // Alt+I, and any Alt key while the space bar is held, are the image
  // preview's own gestures while the mouse is over it: they reach neither
  // the menus nor the window (no system menu opens).
  bool HandleKeyCommand(const Tarvo::CKeyboardMessage& message) override;
};

// Whether the marker file lies in the user's desktop folder (a file, not a
// folder of that name).
bool InternalMarkerPresent();

}  // namespace kst
