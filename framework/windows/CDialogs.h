// The roles windows take: dialogs and alerts (modal windows run by their
// callers), popups (opened next to a view, closed by outside presses,
// Return, Escape and the application's deactivation) and documents (an
// executable that owns windows and becomes the active document while it is
// the target).
#pragma once

#include <cstdint>

#include "framework/windows/CWindow.h"

namespace Tarvo {

class CInputSample;

class CDialog : public CWindow {
 public:
  CDialog(CMessenger* super, const CLayoutItem& item);
  CDialog(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id);
  ~CDialog() override;
  bool HandleMenu(const CMenuMessage& message) override;
};

class CAlert : public CWindow {
 public:
  CAlert(CMessenger* super, const CLayoutItem& item);
  CAlert(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id);
  ~CAlert() override;
};

class CPopup : public CWindow {
 public:
  using Rounding = std::int32_t (*)(double);

  CPopup(CMessenger* super, const CLayoutItem& item);
  CPopup(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id);
  // Opened for `anchor`: commands the popup leaves go to the anchor.
  CPopup(CView* anchor, std::uint32_t features, const CWindowPlacement& placement, CObjID id);
  ~CPopup() override;

  virtual bool PassesOutsidePress() const { return true; }
  virtual CPopup* GetTrackedPopup() { return this; }
  virtual CPointL GetPopupSize() const { return CPointL{100, 100}; }
  // Opens with `origin` at the fraction (fx, fy) of the popup; nothing
  // while it is open.
  virtual void OpenAt(const CPointL& origin, double fx, double fy, Rounding round);
  // Hands the press to the popup; true when it lasted longer than a double
  // click (the caller then closes the popup).
  virtual bool TrackPress(const CInputSample& press);
  virtual bool OpenAndTrack(const CInputSample& press, const CPointL& origin, double fx, double fy, Rounding round);

  CView* GetAnchor() const { return fAnchor; }
  bool IsOpen() const;

  // Runs a view tracker over the popup until the button is released.
  void PressPrimary(const CInputSample& press) override;
  void OnNativeCreated() override;
  void OnBegin() override;
  void OnEnd() override;
  bool HandleKey(const CKeyboardMessage& message) override;

  // The open popups, oldest first.
  static bool AnyOpen() { return sFirst != nullptr; }
  static std::int32_t CountOpen();
  static CPopup* GetTopmost() { return sLast; }
  static bool IsAnchor(const CView* view);
  static CPopup* FromPoint(const CPointL& screenPoint);
  static void HideAll();
  static void ShowHidden();
  static void RequestEndAll();
  static bool CloseAll(bool repaint);
  static bool CloseHidden(bool repaint);
  static bool CloseAbove(CPopup* popup, bool repaint);
  static bool CloseFrom(CPopup* popup, bool repaint);
  // Whether a press on `window` (null: no framework window) at a screen
  // point is delivered; closes the popups it concerns.
  static bool FilterMousePress(CWindow* window, const CPointL& screenPoint);
  // The process's filter of window messages: presses while popups are open.
  static bool FilterMessage(MSG& message);

 private:
  void Append();
  void Remove();
  static void RepaintThreadWindows();

  CPopup* fPrevious = nullptr;
  CPopup* fNext = nullptr;
  CView* fAnchor = nullptr;
  static CPopup* sFirst;
  static CPopup* sLast;
};

class CDocument : public CExecutable {
 public:
  CDocument(CObjID id, bool autoOpen);
  CDocument(CExecutable* super, CObjID id, bool autoOpen);
  ~CDocument() override;

  virtual CWindow* GetWindow() const { return nullptr; }
  HWND GetOwnerHandle() const override;
  CExecutable* GetExecutable() const override { return const_cast<CDocument*>(this); }
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleMenu(const CMenuMessage& message) override;
  void OnBecomeTarget() override;

  // The application's active document, or null.
  static CDocument* GetActiveDocument();
  // Queries on the current target: a text field (edit field or radio
  // popup), and a text field being typed in.
  static bool TargetIsTextField();
  static bool TargetHasTextFlag();
};

}  // namespace Tarvo
