// A view inside another view: linked to its super view (which owns it),
// placed from a layout item or by value, optionally surrounded by a target
// ring while it holds the target, and optionally reached by a keyboard
// equivalent. Every control and layout pane derives from it.
#pragma once

#include <cstdint>

#include "framework/windows/CView.h"

namespace Tarvo {

class CFrameBorder;
class CKeyboardMessage;
class CLayoutItem;

// Refreshing and drawing calls come in families by area: clip, outer and ring. The generic view
// calls land in the outer family, with Refresh going to RefreshOuter, Redraw to UpdateOuterNow and
// DrawNowAll to DrawOuterNow, so a subclass that overrides one of those also changes what callers
// holding a plain CView get.
class CPane : public CView {
 public:
  CPane(CView* super, const CLayoutItem& item);
  CPane(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
        CObjID id);
  CPane(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
        std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id);
  // Options come before binding in these constructors, while the frame constructors of CScalePane
  // take binding first. Both are std::uint32_t, so the compiler accepts them swapped.
  CPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id);
  CPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, std::int32_t boundsWidth,
        std::int32_t boundsHeight, CObjID id);
  CPane(CView* super, std::int32_t index, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
        std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id);
  ~CPane() override;

  virtual void SetSuperView(CView* view);
  virtual void ForgetSuperView(CView* view);
  virtual std::int32_t GetIndexInSuperView() const;
  virtual void GetOuterRegion(CRegion& region) const;
  virtual void GetRingRegion(CRegion& region) const;
  virtual void GetClipRegion(CRegion& region) const;
  virtual void GetVisibleOuterRegion(CRegion& region) const;
  virtual void GetVisibleRingRegion(CRegion& region) const;
  // Zero stands for no key equivalent, so it cannot serve as a key. A subclass that keeps its key
  // elsewhere has to override this and GetKeyEquivalent together, since both read the field
  // directly.
  virtual bool HasKeyEquivalent() const { return fKeyEquivalent != 0; }
  virtual std::int32_t GetKeyEquivalent() const { return fKeyEquivalent; }
  virtual void SetKeyEquivalent(std::int32_t key);
  virtual bool HandleKeyEquivalent(const CKeyboardMessage& message);
  // Off by default, with an empty TrackFromLabel; a pane that answers true has to override that
  // too, or tracking begun from its label does nothing.
  virtual bool AcceptsLabelTracking() const { return false; }
  virtual void TrackFromLabel(const CPointL&, std::int32_t, std::int32_t) {}
  virtual void SetTargetRing(CFrameBorder* border, bool refresh);
  virtual void ShiftPortOrigin();
  virtual void ClipToVisibleOuter();
  virtual void ClipToVisibleRing();
  virtual void RefreshClipRegion(const CRegion& region);
  virtual void RefreshClip();
  virtual void RefreshOuterRegion(const CRegion& region);
  virtual void RefreshOuter();
  virtual void RefreshRingRegion(const CRegion& region);
  virtual void RefreshRing();
  virtual void UpdateClipNow();
  virtual void UpdateOuterNow();
  virtual void UpdateRingNow();
  virtual void DrawOuterRegionNow(const CRegion& region, bool now);
  virtual void DrawOuterNow(bool now);
  virtual void DrawRingRegionNow(const CRegion& region, bool now);
  virtual void DrawRingNow(bool now);
  virtual void DrawPane(const CViewRegion& region);
  virtual void DrawPaneFrame(const CViewRegion& region);
  virtual void DrawUnder(const CViewRegion& region);
  virtual void DrawSuperUnder(const CViewRegion& region);
  virtual void DrawContextUnder(const CViewRegion& region);
  virtual void DrawPaneSelf(const CViewRegion& region);
  virtual void DrawPaneFrameSelf(const CViewRegion& region);
  // Shares DrawUnder with DrawBackground, so an override of DrawUnder changes what lies behind
  // both the pane and its ring.
  virtual void DrawRingBackground(const CViewRegion& region) { DrawUnder(region); }
  // ~CScalePane calls this while it still has a super view. During a destructor a virtual call
  // reaches no further down than the class being destroyed, so an override in a subclass needs a
  // call from that subclass's own destructor.
  virtual void Dispose();
  virtual void GetDefaultOuterRegion(CRegion& region) const { region.SetRect(fFrame); }
  virtual void GetDefaultFrameRegion(CRegion& region) const { region.SetRect(fFrame); }
  // No ring area by default, whereas the outer and frame regions both start as the whole of
  // fFrame.
  virtual void GetDefaultRingRegion(CRegion& region) const { region.MakeEmpty(); }
  // Mouse routing into the pane (CViewInput.cpp): the frame goes to the
  // view's routing, the ring to the ring handlers.
  virtual void MouseMovedIn(const CInputState& state);
  virtual void MouseDownIn(const CInputSample& sample);
  virtual void MouseUpIn(const CInputSample& sample);
  virtual void RingMouseDown(const CInputSample&) {}
  virtual void RingMouseUp(const CInputSample&) {}

  // View overrides.
  CView* GetSuperView() const override { return fSuperView; }
  // Passes the search up to the super view; a pane without one answers null.
  CView* FindDropView(CDrop& drop) override { return fSuperView ? fSuperView->FindDropView(drop) : nullptr; }
  CPointL GetPortOffset() const override;
  void GetFrameRegion(CRegion& region) const override;
  void GetVisibleRegion(CRegion& region) const override;
  CRectL GetSuperBounds() const override;
  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  CFont* GetFont() const override;
  CFont* GetAlternateFont() const override;
  CFont* GetFont3() const override;
  CFont* GetFont4() const override;
  void Refresh() override { RefreshOuter(); }
  void Redraw() override { UpdateOuterNow(); }
  void DrawNowAll(bool now) override { DrawOuterNow(now); }
  void DrawBackground(const CViewRegion& region) override { DrawUnder(region); }
  void OnViewActivate() override;
  void OnViewDeactivate() override;
  CView* NextTabView(CView* from, bool forward) override;

  // Messenger hooks of the target chain.
  void OnBecomeTarget() override;
  void OnResignTarget() override;

  CFrameBorder* GetTargetRing() const { return fTargetRing; }

 private:
  void Attach(CView* super, std::int32_t index);
  // The member pointer selects the drawing step; called through it, a virtual method such as
  // DrawPane still dispatches to the subclass's override.
  void DrawClippedNow(CRegion& r, const CRegion& region, void (CPane::*draw)(const CViewRegion&));

  // Null means the pane hangs in no view: FindDropView then finds nothing and ~CScalePane skips
  // Dispose.
  CView* fSuperView = nullptr;
  CFrameBorder* fTargetRing = nullptr;
  std::int32_t fKeyEquivalent = 0;
};

}  // namespace Tarvo
