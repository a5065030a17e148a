// The process object: the top-level executable and the top of the chain of
// command, owner of the process event queue, the last window message and
// the 0.1 s heartbeat, and the hooks through which an application adapts
// the framework. Exactly one exists at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "framework/core/data/CCriticalSection.h"
#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CProcessHooks.h"
#include "framework/core/messaging/CInputState.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "framework/core/process/CExecutable.h"
#include "framework/core/process/CTimer.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CContainer;
class CDirectory;
class CMenuBar;
class CProcessEvent;
class CPumpTracker;

class CProcess : public CExecutable, public CProcessHooks {
 public:
  enum : std::uint32_t { kActiveProcess = 0x1 };
  // Pump options.
  enum : std::uint32_t { kNeverBlock = 0x1, kNoIdle = 0x2, kNoMouseTracking = 0x4 };

  CProcess();
  ~CProcess() override;

  static CProcess* GetProcess();

  // Whether the application is in front (the messenger's own IsActive is
  // about the chain of command).
  virtual bool IsProcessActive() const { return (fProcessFlags & kActiveProcess) != 0; }
  virtual void BringToFront();
  virtual bool HasPendingWork();
  virtual bool Pump(std::uint32_t options);
  // One pass of a modal mouse-tracking loop: mouse, keyboard, paint and
  // timer messages only. Errors are left to the tracker's loop.
  virtual bool TrackPump(CPumpTracker& tracker);

  // The event queue. PostEvent may be called from any thread; the rest on
  // the UI thread only.
  virtual void PostEvent(CProcessEvent* event);
  virtual CProcessEvent* GetTopEvent();
  virtual void RunNextEvent();
  void MessengerGone(CMessenger* messenger) override;
  std::size_t GetEventCount();

  virtual void GetProcessName(CString& name) { name.Clear(); }
  // Hands the tip text of the view under the pointer to the view's window;
  // nothing when the view is shown in no window.
  virtual void ShowTipText(const CString& text, CMessenger* view);
  virtual const char* GetWindowClassName(int kind);
  virtual std::uint32_t GetWindowTag(int kind);
  // The user's preferences folder, ending with '/', made when missing.
  virtual void GetPreferencesFolder(CDirectory& folder);
  void GetPreferencesFolder(CString& folder);
  // A preference as a binary value under HKEY_CURRENT_USER\key or as a
  // whole file in the preferences folder. Never throw: a failed read
  // answers false with empty data, a failed write false.
  virtual bool ReadPreference(const CString& key, const CString& valueName, const CString& fileName, CContainer& data,
                              bool fromRegistry);
  virtual bool WritePreference(const CString& key, const CString& valueName, const CString& fileName, CContainer& data,
                               bool toRegistry);
  virtual void GetProgramFile(CString& file);
  virtual void GetProgramFolder(CString& folder);
  virtual void GetApplicationFile(CString& file) { GetProgramFile(file); }
  virtual void GetApplicationFolder(CString& folder) { GetProgramFolder(folder); }
  virtual CExecutable* GetRootExecutable() { return this; }
  virtual CExecutable* GetFrontExecutable() { return GetRootExecutable(); }
  virtual void RestoreTarget();
  virtual void GetCurrentMessage(MSG& message) const { message = fMessage; }
  virtual void GetCurrentMessageTime(CTimeStamp& time) const;
  virtual void GetCurrentModifiers(CKeyModifiers& modifiers) const;
  virtual bool GetStartupShowCommand(int&) { return false; }
  virtual void TrackMouse(const CInputState&) {}
  virtual void EndHover() {}
  virtual void GetDelay(CTimeStamp& delay, bool flag);
  virtual int UsesFrameworkUIFont() { return 0; }
  // Lets a program change the font the draw tools make for a kind of text;
  // the framework's process keeps it.
  virtual void AdjustFont(int /*kind*/, HFONT& /*font*/) {}
  virtual void UpdateMenus(bool, bool) {}
  virtual bool PreTranslateMessage(MSG&) { return true; }
  // A filter the window layer installs ahead of PreTranslateMessage (the
  // open popups see every press); false swallows the message.
  using MessageFilter = bool (*)(MSG&);
  static void SetMessageFilter(MessageFilter filter);
  // Sees every message the pump takes, before any filter (the tips follow
  // the mouse and give way to keys and buttons this way).
  using MessageObserver = void (*)(const MSG&);
  static void SetMessageObserver(MessageObserver observer);
  // The key commands of the menu bar: a key down refreshes the process's
  // bar for key commands and is offered to its menus; true when a command
  // took it (the pump then neither translates nor dispatches it). A key
  // the system repeats is never a key command.
  virtual bool FilterKeyCommand(MSG& message);
  // The process's menu bar, made by CreateMenuBar on the first call and
  // kept until the process goes; null when it made none.
  CMenuBar* GetMenuBar();
  virtual CMenuBar* CreateMenuBar() { return nullptr; }
  // What the process needs of a menu bar, put in place by the menus'
  // library when it makes one: key commands and deletion.
  struct MenuBarHooks {
    bool (*keyCommand)(CMenuBar& bar, const MSG& message, bool repeat);
    void (*destroy)(CMenuBar* bar);
  };
  static void SetMenuBarHooks(const MenuBarHooks* hooks);
  virtual HWND GetMDIClient() { return nullptr; }
  virtual void GetAccelerator(HACCEL&, HWND&) {}

  void Deactivate() override;
  void Activate(bool flag) override;

  bool HandleCommand(const CCommandMessage& message) override;
  // Return that nobody took in a floating window hands the target back to
  // the window it floats over.
  bool HandleKey(const CKeyboardMessage& message) override;
  // What the quit command does: every running loop ends, and the process.
  void RequestQuit();
  CExecutable* GetExecutable() const override { return const_cast<CProcess*>(this); }

  // CProcessHooks: the process messenger is the process itself.
  CMessenger* GetProcessMessenger() override { return this; }

  CTimer& GetHeartbeat() { return fHeartbeat; }

 protected:
  // Whether the event `top` goes before a waiting window message.
  static bool EventGoesFirst(const CProcessEvent& top, bool waiting, const MSG& message);

 private:
  bool PumpOnce(std::uint32_t options);
  void DeleteMenuBar();
  CInputState InputFromMessage(const MSG& message) const;
  CInputState InputNow() const;

  std::uint32_t fProcessFlags = 0;
  // One first-in-first-out line per priority present, the most urgent
  // first: posting and taking stay cheap however long the queue grows.
  std::map<std::int8_t, std::deque<CProcessEvent*>, std::greater<>> fEvents;
  std::size_t fEventCount = 0;
  CCriticalSection fQueueLock;
  MSG fMessage{};
  CMenuBar* fMenuBar = nullptr;
  bool fMenuBarMade = false;
  CTimer fHeartbeat;
  DWORD fThread = 0;
};

// The process's AdjustFont, when there is a process.
void AdjustFontByProcess(int kind, HFONT& font);

}  // namespace Tarvo
