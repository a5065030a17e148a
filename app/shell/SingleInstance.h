// One instance of the program serves the user. A second start finds the
// instance lock taken, hands its command line (with absolute paths) to the
// running instance's window and quits before its engines start; the
// running instance adds the image files it names and comes forward.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct KestrinHandOverListener;

namespace kst {

// What the main window does for a hand-over; it registers itself while it
// exists. Without one, files are still added to the project.
class HandOverTarget {
 public:
  virtual ~HandOverTarget() = default;
  // Shows and activates the main window (before the application brings it
  // to the front).
  virtual void ShowAndActivate() = 0;
  // The image-type question when the files hold several kinds: the kind bit
  // to keep, 0 to add nothing.
  virtual std::uint32_t ChooseImageKind(std::uint32_t kinds) = 0;
  // The image-set pane shows the images just added.
  virtual void RefreshImageSet() = 0;
};
HandOverTarget* GetHandOverTarget();
void SetHandOverTarget(HandOverTarget* target);

class SingleInstance {
 public:
  static constexpr const char16_t* kMutexName = u"Kelbo.Kestrin.App";
  static constexpr const char16_t* kWindowClass = u"Kestrin_WindowClass";
  static constexpr UINT kBringForward = 0x8001;
  static constexpr ULONG_PTR kCommandLineCode = 0x434D444C;  // "CMDL"
  // How long a second start looks for the running instance's window, which
  // may still be starting.
  static constexpr DWORD kSearchMs = 5000;
  // Tests shorten the search; 0 restores kSearchMs.
  static void SetSearchTimeForTesting(DWORD ms);

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this instance is to run: it owns the instance lock, or no
  // lock could be made (it then runs on its own). Otherwise the command
  // line went to the running instance, or the user was told it could not.
  bool Check(const char16_t* commandLine);
  // A start that has no display for windows of its own: its files go to
  // the running instance all the same, whose windows are on a display.
  // 0 when it took them, 1 when it runs but did not answer (said on
  // standard error), -1 when no instance runs.
  static int HandOverWithoutDisplay(const char16_t* commandLine);
  // Starts taking messages of later starts; only the lock's owner does.
  void StartReceiving();
  bool IsReceiving() const { return fListener != nullptr; }
  HWND GetReceiver() const { return fReceiver; }

  // The receiving side: WM_COPYDATA with "CMDL" adds the files (queued while
  // a profile generation or a modal loop runs), then it and 0x8001 bring
  // the main window forward. Answers 0.
  LRESULT Receive(UINT message, WPARAM wParam, LPARAM lParam);
  // Adds what was queued once nothing runs any more; true when it did.
  bool DeliverQueued();
  std::size_t CountQueued() const { return fQueued.size(); }

 private:
  static LRESULT ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  int fLock = -1;
  HWND fReceiver = nullptr;
  KestrinHandOverListener* fListener = nullptr;
  std::vector<std::u16string> fQueued;
};

// The command line a second start hands over: the program path, then every
// argument made absolute against the current folder, in Windows quoting.
std::u16string AbsoluteCommandLine(const char16_t* commandLine);
// The arguments after the program path, as CommandLineToArgvW splits them;
// empty when the split fails.
std::vector<std::u16string> CommandLineArguments(const char16_t* commandLine);

}  // namespace kst
