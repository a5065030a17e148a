// A small movable dialog that a long operation on the UI thread shows while
// it works: a message line, a progress bar and, optionally, Cancel. It runs
// no loop of its own: the caller reports progress step by step and polls
// IsCancelled (or ProcessEvents) between steps. It appears only once its
// delay has passed since it was made, so short operations never flash a
// window; until then the wait cursor may turn instead.
//
// While it runs its owner is disabled and it refuses every command and
// menu item but Cancel (and the application menu): the operation walks
// data that a second command could otherwise change under it.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

class CProgressBar;
class CPushButton;
class CStaticText;

class CProgressDialog : public CWindow {
 public:
  CProgressDialog(CMessenger* owner, const CString& title, const CString& message, double delay, bool waitCursor,
                  bool cancelShown);
  CProgressDialog(CMessenger* owner, std::int32_t kind, const CString& title, const CString& message, double delay,
                  bool waitCursor, bool cancelShown);
  CProgressDialog(const CWindowDescription& description, const CString& title, const CString& message, double delay,
                  bool waitCursor, bool cancelShown);
  ~CProgressDialog() override;

  static CObjID CancelID();

  void SetMessage(const CString& text, bool redraw);
  const CString& GetMessage() const { return fMessage; }
  void SetProgress(double fraction);
  void SetProgress(double current, double total);
  void SetComplete();
  void ResetProgress();
  void SetCancelShown(bool shown);
  bool IsCancelShown() const { return fCancelShown; }
  void BeginProgress();
  void EndProgress();
  bool IsCancelled() const { return fCancelled; }
  // Handles pending events at most every 0.25 s (never waiting for one);
  // false once cancelled.
  bool ProcessEvents(std::uint32_t pumpOptions);

  virtual CProgressBar* GetProgressBar() const { return fBar; }
  // Shows the dialog once its delay has passed; whether the bar exists.
  virtual bool ShowIfDue();

  CStaticText* GetMessageText() const { return fText; }
  CPushButton* GetCancelPushButton() const { return fCancel; }

  void OnNativeCreated() override;
  void OnHideForDispose() override;
  CButtonControl* GetCancelButton() const override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleMenu(const CMenuMessage& message) override;

 private:
  void Init(const CString& title, const CString& message, double delay, bool waitCursor, bool cancelShown);
  void StepWaitCursor();
  void DeleteControls();

  CStaticText* fText = nullptr;
  CProgressBar* fBar = nullptr;
  CPushButton* fCancel = nullptr;
  CString fTitle;
  CString fMessage;
  double fStart = 0.0;
  double fDelay = 0.0;
  bool fWaitCursor = false;
  bool fCancelShown = false;
  bool fCancelled = false;
  double fLastEvents = 0.0;
  double fLastCursor = 0.0;
};

}  // namespace Tarvo
