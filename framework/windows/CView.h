// The node of every view tree: geometry in local coordinates (location,
// frame, scroll area, bounds), the owned list of sub-views (index 0 is the
// front-most), option, binding and state bits, tips, and the drawing,
// invalidation and scrolling chain. The root is a CContext; every other
// node is a CPane.
//
// Where an operation's name would collide with a messenger operation of a
// different meaning (the messenger's active, enabled and target flags, its
// activation hooks, the executable's Deactivate), the view's form carries
// "View" in its name; NAMES.md lists them.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CViewRegion.h"
#include "framework/windows/CInputEvents.h"

namespace Tarvo {

class CContext;
class CDrop;
class CExecutable;
class CFillTool;
class CFont;
class CPane;
class CString;
class CSystemPort;
class CTip;
class CWindow;
class CViewTracker;
class CKeyboardMessage;

// View options, as a layout gives them.
enum : std::uint32_t {
  // The options only seed fState in the constructor and are not stored; later changes go through
  // the setters. Visible and enabled are the defaults, so those two options are negative.
  kView_NoOptions = 0,
  kView_Invisible = 1,
  kView_Disabled = 2,
  kView_Target = 4,
  kView_Bullseye = 8,
  // Implies kView_Bullseye and kView_Target, just as kView_Bullseye implies kView_Target.
  kView_TabStop = 16,
  kView_TargetRing = 32,
  kView_ContextClick = 64,
  kView_InvalidOnActivate = 128,
  kView_DrawBuffer = 256,
  kView_DrawParts = 512,
  kView_ChunkyScroll = 1024,
  kView_EntireScroll = 2048,
  kView_BigCoordinates = 4096,
  kView_IgnoreMouseEvents = 8192,
  kView_MultiOnMouseUp = 16384,
  kView_NoFocusOnClick = 32768,
  kView_NoTabNavigate = 65536,
  kView_SupressSurrenders = 131072,
};

// Binding bits and their named combinations.
enum : std::uint32_t {
  // Without centering, sizeable makes edges follow the super's edges: with neither side bound both
  // move, with one side bound only that edge does.
  kBind_XSizeable = 1,
  kBind_YSizeable = 2,
  // Ties the view to the middle of the super's bounds, computed afresh on each change. Left or Top
  // then puts the view's far edge on the middle, Right or Bottom its near edge.
  kBind_XCenter = 4,
  kBind_YCenter = 8,
  kBind_Left = 16,
  kBind_Top = 32,
  kBind_Right = 64,
  kBind_Bottom = 128,
  // Lets the bounds differ in size from the frame on that axis. Without it, bounds and scroll area
  // are forced equal to the frame.
  kBind_XScrollable = 256,
  kBind_YScrollable = 512,
  // Pins choose which edge of the frame, in local coordinates, stays put when its size changes.
  // Left alone and no horizontal pin at all act alike: the right edge takes the whole change.
  kBind_PinLeft = 1024,
  kBind_PinTop = 2048,
  kBind_PinRight = 4096,
  kBind_PinBottom = 8192,
  // Matters only while the contents are smaller than the frame: it says at which side they rest.
  // With neither limit on an axis they are centered.
  kBind_LimitLeft = 16384,
  kBind_LimitTop = 32768,
  kBind_LimitRight = 65536,
  kBind_LimitBottom = 131072,
  // Overrides the pins: the local frame is taken from the view's place in the port.
  kBind_PortCoordinates = 262144,

  // These names are sums of the bits above. FixedCenterLeft, 20, is XCenter 4 plus Left 16: the
  // size is kept and the right edge sits on the super's middle. Combine one name for x with one
  // for y.
  kBind_FixedLeft = 16,
  kBind_FixedMidX = 4,
  kBind_FixedRight = 64,
  kBind_FixedTop = 32,
  kBind_FixedMidY = 8,
  kBind_FixedBottom = 128,
  kBind_FixedCenterLeft = 20,
  kBind_FixedCenterTop = 40,
  kBind_FixedCenterRight = 68,
  kBind_FixedCenterBottom = 136,
  kBind_SizeLeft = 17,
  kBind_SizeMidX = 5,
  kBind_SizeRight = 65,
  kBind_SizeTop = 34,
  kBind_SizeMidY = 10,
  kBind_SizeBottom = 130,
  kBind_SizeCenterLeft = 21,
  kBind_SizeCenterTop = 42,
  kBind_SizeCenterRight = 69,
  kBind_SizeCenterBottom = 138,
  // No bits at all: the view keeps its size and its place in the super's coordinates, whatever the
  // super does.
  kBind_Fixed = 0,
  kBind_Sizeable = 3,
  kBind_FixedTopLeft = 48,
  kBind_FixedTopMiddle = 36,
  kBind_FixedTopRight = 96,
  kBind_FixedMiddleLeft = 24,
  kBind_FixedMiddle = 12,
  kBind_FixedMiddleRight = 72,
  kBind_FixedBottomLeft = 144,
  kBind_FixedBottomMiddle = 132,
  kBind_FixedBottomRight = 192,
  // Both pins of an axis together: local edges move exactly as the outer ones do, so the contents
  // do not shift within the super.
  kBind_XNoPin = 5120,
  kBind_YNoPin = 10240,
  kBind_Scrollable = 768,
  kBind_PinTopLeft = 3072,
  kBind_PinTopRight = 6144,
  kBind_PinBottomLeft = 9216,
  kBind_PinBottomRight = 12288,
  kBind_NoPin = 15360,
  kBind_LimitTopLeft = 49152,
  kBind_LimitTopMiddle = 32768,
  kBind_LimitTopRight = 98304,
  kBind_LimitMiddleLeft = 16384,
  kBind_LimitMiddle = 0,
  kBind_LimitMiddleRight = 65536,
  kBind_LimitBottomLeft = 147456,
  kBind_LimitBottomMiddle = 131072,
  kBind_LimitBottomRight = 196608,
  // Scrollable on both axes plus two pins: 3840 is 768 plus 3072.
  kBind_ScrollTopLeft = 3840,
  kBind_ScrollTopRight = 6912,
  kBind_ScrollBottomLeft = 9984,
  kBind_ScrollBottomRight = 13056,
};

// Tip kinds and placements.
enum : std::int32_t {
  // Kinds serve as search keys. FindTip(kTip_Enabled, kTip_General) yields the enabled tip if
  // there is one and a general tip otherwise.
  kTip_General = 1,
  kTip_Enabled = 2,
  kTip_Disabled = 3,
  kTip_GeneralHelp = 10,
  kTip_EnabledHelp = 11,
  kTip_DisabledHelp = 12,
};
// The values overlap with the tip kinds, and AddPlacedTip takes both as plain integers, placement
// first, so swapped arguments still compile.
enum : std::int32_t {
  kTip_PlaceDefault = 0,
  kTip_PlaceAbsoluteCenter = 1,
  kTip_PlaceAbove = 2,
  kTip_PlaceBelow = 3,
  kTip_PlaceLeft = 4,
  kTip_PlaceRight = 5,
};

// Interior kinds a view offers its sub-views (frame panes answer them).
enum : std::int32_t {
  kInterior_FrameInterior = 0,
};

// Whoever takes over the drawing of one view for a while (the current
// tracker does). Each operation by default does what the view would have
// done itself.
class CViewDrawDelegate {
 public:
  virtual ~CViewDrawDelegate() = default;
  // Must not be null when one of the forwarding draw operations runs, since they call straight
  // through it.
  virtual CView* GetDrawView() const = 0;
  virtual void DrawTree(const CViewRegion& region);
  virtual void DrawContents(const CViewRegion& region);
  virtual void DrawBackground(const CViewRegion& region);
  virtual void DrawBoundsBackground(const CViewRegion& region);
  virtual void DrawOutsideBackground(const CViewRegion& region);
  virtual void DrawPane(const CViewRegion& region);
  virtual void DrawPaneFrame(const CViewRegion& region);

  // The process-wide one, or null; the tracker sets it while it runs.
  static CViewDrawDelegate* GetCurrent();
  // Replaces the pointer without keeping the old one or taking ownership; the delegate must be
  // removed before it is destroyed.
  static void SetCurrent(CViewDrawDelegate* delegate);
};

// Geometry uses two coordinate systems: fLocation is in the super-view's, while fFrame, fBounds
// and fScrollArea are in the view's own. Scrolling changes how these relate and leaves fLocation
// alone. Because CMessenger is a virtual base, getting from a CMessenger pointer back to a view
// takes a dynamic_cast.
class CView : public virtual CMessenger {
 public:
  // State bits.
  enum : std::uint32_t {
    // The view's own wish, kept while the super is hidden, so the view reappears with its super.
    // It counts as visible only together with kState_SuperVisible.
    kState_Shown = 0x1,
    kState_SuperVisible = 0x2,
    kState_Enabled = 0x4,
    // Belongs to the super-view's state: SetSuperEnabled writes it, and Enable and Disable only
    // read it.
    kState_SuperEnabled = 0x8,
    kState_Active = 0x10,
    kState_Minimized = 0x20,
    kState_Maximized = 0x40,
    kState_Target = 0x80,
    kState_Bullseye = 0x100,
    kState_TabStop = 0x200,
    kState_TargetRing = 0x400,
    kState_InvalidOnActivate = 0x800,
    kState_DrawBuffer = 0x1000,
    kState_DrawParts = 0x2000,
    kState_ChunkyScroll = 0x4000,
    kState_EntireScroll = 0x8000,
    kState_BigCoordinates = 0x10000,
    kState_ContextClick = 0x20000,
    kState_IgnoreMouseEvents = 0x40000,
    kState_MultiOnMouseUp = 0x80000,
    kState_NoFocusOnClick = 0x100000,
    kState_NoTabNavigate = 0x200000,
    kState_SupressSurrenders = 0x400000,
    // Set after Initialize returns, so during that call IsInitialized still answers false.
    kState_Initialized = 0x800000,
    kState_TrackFlag = 0x2000000,
  };

  CView(CMessenger* super, CContext* context, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
        std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id);
  ~CView() override;
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  // Tree.
  virtual void Initialize() {}
  virtual void InitializeAll();
  virtual bool IsInitialized() const { return (fState & kState_Initialized) != 0; }
  // Null marks the root and ends the upward search in FindSuperViewByID.
  virtual CView* GetSuperView() const { return nullptr; }
  // GetSubView and InsertSubView use this as the limit for their indexes, so an override must not
  // report more than the list holds.
  virtual std::int32_t CountSubViews() const { return static_cast<std::int32_t>(fSubViews.size()); }
  virtual CPane* GetSubView(std::int32_t index) const;
  virtual std::int32_t IndexOfSubView(const CView* view) const;
  virtual CView* FindSuperViewByID(CObjID id, bool deep) const;
  virtual CView* FindSubViewByID(CObjID id, bool deep) const;

  // Tips.
  virtual CTip* FindTip(std::int32_t preferredKind, std::int32_t fallbackKind) const;
  // The returned tip still belongs to the view, which deletes it in DeleteTips; a caller may
  // adjust it but must not delete it.
  virtual CTip* AddTip(const CString& text, std::int32_t kind);
  virtual CTip* AddTipInRect(const CString& text, const CRectL& rect, std::int32_t kind);
  virtual CTip* AddPlacedTip(const CString& text, std::int32_t placement, std::int32_t kind);
  virtual void AttachTip(CTip* tip);
  virtual void DeleteTips();

  // Offsets: local + offset = the other space.
  virtual CPointL GetBoundsOffset() const { return CPointL{-fBounds.left, -fBounds.top}; }
  // With the location at 30 and the frame starting at local 200, the offset is -170, so local 200
  // maps to 30 in the super.
  virtual CPointL GetSuperOffset() const { return CPointL{fLocation.x - fFrame.left, fLocation.y - fFrame.top}; }
  virtual CPointL GetPortOffset() const = 0;
  virtual CPointL GetScreenOffset() const;

  // Regions.
  virtual void GetFrameRegion(CRegion& region) const;
  virtual void GetUncoveredFrameRegion(CRegion& region) const;
  virtual void ExcludeSubViews(CRegion& region, const CPane* stop) const;
  // The base version answers with the frame and does not consider clipping by super-views.
  // GetUncoveredRegion builds on it, so an override affects both.
  virtual void GetVisibleRegion(CRegion& region) const;
  virtual void GetUncoveredRegion(CRegion& region) const;

  // Option bits.
  virtual bool IsDrawBuffered() const { return (fState & kState_DrawBuffer) != 0; }
  virtual bool AcceptsMouse() const { return (fState & kState_IgnoreMouseEvents) == 0; }
  virtual bool IsNoFocusOnClick() const { return (fState & kState_NoFocusOnClick) != 0; }
  virtual bool IsNoTabNavigate() const { return (fState & kState_NoTabNavigate) != 0; }
  virtual bool IsSupressSurrenders() const { return (fState & kState_SupressSurrenders) != 0; }
  virtual bool DrawsSelfFirst() const { return false; }
  // These setters change the bit alone; none of them repaints or calls a hook.
  virtual void SetInvalidOnActivate(bool on) { SetStateBit(kState_InvalidOnActivate, on); }
  virtual void SetDrawBuffer(bool on) { SetStateBit(kState_DrawBuffer, on); }
  virtual void SetDrawParts(bool on) { SetStateBit(kState_DrawParts, on); }
  virtual void SetContextClick(bool on) { SetStateBit(kState_ContextClick, on); }
  virtual void SetIgnoreMouseEvents(bool on) { SetStateBit(kState_IgnoreMouseEvents, on); }
  virtual void SetMultiOnMouseUp(bool on) { SetStateBit(kState_MultiOnMouseUp, on); }
  virtual void SetNoFocusOnClick(bool on) { SetStateBit(kState_NoFocusOnClick, on); }
  virtual void SetNoTabNavigate(bool on) { SetStateBit(kState_NoTabNavigate, on); }
  virtual void SetSupressSurrenders(bool on) { SetStateBit(kState_SupressSurrenders, on); }
  virtual void GetScrollMode(bool& entire, bool& chunky) const;
  virtual void SetScrollMode(bool entire, bool chunky);
  // Neither entire nor chunky is set. The three convenience setters give both flags, so a previous
  // mode never lingers.
  virtual void SetBlitScroll() { SetScrollMode(false, false); }
  virtual void SetChunkyScroll() { SetScrollMode(false, true); }
  virtual void SetEntireScroll() { SetScrollMode(true, false); }

  // Visibility, enabling, activation, window state.
  virtual bool IsVisible() const { return AllBits(kState_Shown | kState_SuperVisible); }
  // Ignores the super-view: true even for a view inside a hidden one. IsVisible tells whether it
  // can really appear.
  virtual bool IsShown() const { return (fState & kState_Shown) != 0; }
  virtual bool IsSuperVisible() const { return (fState & kState_SuperVisible) != 0; }
  virtual void SetSuperVisible(bool on);
  virtual void SetShown(bool on) { on ? Show() : Hide(); }
  virtual void Show();
  virtual void Hide();
  virtual bool IsEnabled() const { return AllBits(kState_Enabled | kState_SuperEnabled); }
  // The own bit only, which stays true under a disabled super-view.
  virtual bool IsEnabledSelf() const { return (fState & kState_Enabled) != 0; }
  virtual bool IsSuperEnabled() const { return (fState & kState_SuperEnabled) != 0; }
  virtual void SetSuperEnabled(bool on);
  virtual void SetViewEnabled(bool on) { on ? Enable() : Disable(); }
  virtual void Enable();
  virtual void Disable();
  virtual bool IsViewActive() const { return (fState & kState_Active) != 0; }
  virtual void SetViewActive(bool on) { on ? ActivateView() : DeactivateView(); }
  virtual void ActivateView();
  virtual void DeactivateView();
  // Has no bit of its own, so a new view starts out as restored.
  virtual bool IsRestored() const { return (fState & (kState_Minimized | kState_Maximized)) == 0; }
  virtual void SetRestored();
  virtual bool IsMinimized() const { return (fState & kState_Minimized) != 0; }
  virtual void SetMinimized();
  virtual bool IsMaximized() const { return (fState & kState_Maximized) != 0; }
  virtual void SetMaximized();

  // Targeting.
  virtual bool IsViewTarget() const { return (fState & kState_Target) != 0; }
  virtual bool IsBullseye() const { return (fState & kState_Bullseye) != 0; }
  virtual bool IsTabStop() const { return (fState & kState_TabStop) != 0; }
  virtual bool IsTabTarget() const;
  virtual bool HasTargetRing() const { return (fState & kState_TargetRing) != 0; }
  virtual void SetTargeting(bool target, bool bullseye, bool tabStop);
  virtual void UpdateTargeting();

  // Geometry.
  virtual std::uint32_t GetBinding() const { return fBinding; }
  // Stores the bits without any layout. A changed scroll or limit bit takes effect at the next
  // AdjustScrollArea, a changed edge bit at the next resize of the super.
  virtual void SetBinding(std::uint32_t binding) { fBinding = binding; }
  virtual void ResizeSubViews(const CRectL& delta);
  virtual void BoundsChanged(const CRectL& oldBounds);
  // Expects fLocation to be updated already and does not refresh. Use MoveFrameBy, which does
  // both, unless the caller takes care of them as FollowSuperBounds does.
  virtual void ResizeFrameBy(const CRectL& delta);
  virtual void FollowSuperBounds(const CRectL& delta);
  virtual CRectL GetSuperBounds() const = 0;
  virtual CRectL GetFrame() const { return fFrame; }
  // The top left corner stays in place; only the right and bottom edges move.
  virtual void ResizeFrameTo(std::int32_t width, std::int32_t height);
  virtual CRectL GetFrameInSuper() const;
  virtual void SetFrameInSuper(const CRectL& rect);
  virtual void MoveFrameBy(const CRectL& delta);
  virtual CPointL GetMinSize() const { return CPointL{0, 0}; }
  // The largest 32-bit value, which amounts to no limit. The frame setters here do not consult the
  // minimum or maximum, so a caller has to clamp beforehand.
  virtual CPointL GetMaxSize() const { return CPointL{2147483647, 2147483647}; }
  virtual CPointL GetDefaultSize() const { return GetMinSize(); }
  virtual CRectL GetBounds() const { return fBounds; }
  // The rectangle counts only on scrollable axes; on the others the bounds go on matching the
  // frame. The refresh argument repaints only a visible view.
  virtual void SetBounds(const CRectL& rect, bool refresh);
  virtual void SetBoundsAnchored(const CRectL& rect, const CPointL& anchor, double fx, double fy,
                                 RoundingFunction round, bool refresh);
  virtual CRectL GetScrollArea() const { return fScrollArea; }
  virtual void GetInterior(CRectL& rect, std::int32_t kind) const;
  virtual bool IsXScrollable() const { return (fBinding & kBind_XScrollable) != 0; }
  virtual bool IsYScrollable() const { return (fBinding & kBind_YScrollable) != 0; }
  virtual bool HasSmallCoordinates() const { return (fState & kState_BigCoordinates) == 0; }
  // Big: the frame stays fixed and the bounds and scroll area move under it, so local coordinates
  // remain near the frame however large the contents are. Small: the bounds stay and the frame
  // moves over them.
  virtual bool HasBigCoordinates() const { return (fState & kState_BigCoordinates) != 0; }

  // Scrolling.
  virtual void ClampScrollPosition(CPointL& position) const;
  virtual void SetScrollPosition(const CPointL& position);
  virtual void ScrollPositionChanged(const CPointL&, const CPointL&, const CPointL&, const CPointL&) {}
  virtual void ScrollBy(std::int32_t dx, std::int32_t dy, bool notify, bool focused);
  virtual void ScrollTo(const CPointL& position, bool notify, bool focused);
  virtual void ScrollToCenter(const CRectL& rect, bool notify, bool focused);
  virtual void RevealRect(const CRectL& rect, bool notify, bool focused);
  virtual void ScrollIntoView(const CRectL& rect, bool whenPartlyHidden, bool notify, bool focused);
  virtual bool IsOutsideFrame(const CPointL& point) const;

  // Port focus and clipping.
  virtual CPointL GetPortOrigin() const;
  virtual void FocusPort();
  virtual void FocusPortOn(const CView& subView);
  virtual void ClipToVisible();
  virtual void ClipToUncovered();
  virtual void ClipToBounds();
  virtual void GetBackground(CFillTool& fill, CPointL* origin) const;
  virtual void ApplyBackground();

  // Fonts.
  virtual CFont* GetFont() const;
  virtual CFont* GetAlternateFont() const;
  virtual CFont* GetFont3() const;
  virtual CFont* GetFont4() const;

  // Invalidation.
  virtual void ValidateRegion(const CRegion& region);
  virtual void InvalidateRegion(const CRegion& region);
  // Show, Hide, Enable, Disable and MoveFrameBy repaint through this, so one override changes what
  // all of them invalidate.
  virtual void Refresh() { RefreshAll(); }
  virtual void RefreshRegion(const CRegion& region);
  virtual void RefreshAll();
  virtual void RefreshUncoveredRegion(const CRegion& region);
  virtual void RefreshUncovered();

  // Immediate drawing.
  virtual void UpdateRegionNow(const CRegion& region);
  virtual void Redraw() { UpdateNow(); }
  virtual void UpdateNow();
  virtual void UpdateUncoveredNow();
  virtual void DrawNowAll(bool immediately) { DrawAllNow(immediately); }
  virtual void DrawRegionNow(const CRegion& region, bool immediately);
  virtual void DrawAllNow(bool immediately);
  virtual void DrawUncoveredRegionNow(const CRegion& region, bool immediately);
  virtual void DrawUncoveredNow(bool immediately);
  virtual void DrawSelfRegionNow(const CRegion& region);
  virtual void DrawSelfNow();
  virtual void DrawBoundsRegionNow(const CRegion& region, bool immediately);
  virtual void DrawBoundsNow(bool immediately);

  // The drawing chain.
  virtual void Draw(const CViewRegion& region);
  virtual void DrawSelf(const CViewRegion& region);
  virtual void DrawInParts(const CViewRegion& region);
  virtual void DrawWhole(const CViewRegion& region);
  virtual void DrawBoundsPart(const CViewRegion& region);
  virtual void DrawOutsidePart(const CViewRegion& region);
  virtual void DrawTree(const CViewRegion& region);
  virtual void DrawContents(const CViewRegion& region);
  virtual void DrawBackground(const CViewRegion& region);
  virtual void DrawBoundsBackground(const CViewRegion& region);
  virtual void DrawOutsideBackground(const CViewRegion& region);

  // Scroll hooks.
  virtual void WillScroll(std::int32_t, std::int32_t) {}
  virtual void BroadcastWillScroll(std::int32_t dx, std::int32_t dy);
  virtual bool DidScroll(std::int32_t, std::int32_t) { return false; }
  virtual bool BroadcastDidScroll(std::int32_t dx, std::int32_t dy);
  virtual void AfterScroll(std::int32_t, std::int32_t) {}
  virtual void AdjustScrollRegion(CRegion&, std::int32_t, std::int32_t) {}

  // Tracking.
  virtual void SetTrackFlag() { fState |= kState_TrackFlag; }

  // Drag and drop (CDrop): the view that takes drops here, then enter,
  // move (which sets the effect; 0 refuses), whether the drag may go once
  // no view takes it, leave and drop.
  virtual CView* FindDropView(CDrop&) { return nullptr; }
  virtual void DropHook1(CDrop&) {}
  virtual void DropHook2(CDrop&) {}
  virtual bool DropHook3(CDrop&) { return true; }
  virtual void DropHook4(CDrop&) {}
  virtual void DropHook5(CDrop&) {}

  // View input (CViewInput.cpp): hit testing, hover, tips and help, presses
  // and releases with click counting, the wheel and Tab navigation.
  virtual CView* FindViewAt(const CPointL& point);
  virtual void MouseMoved(const CInputState& state);
  virtual void MouseOver(const CInputState& state);
  virtual void MouseEnter(const CPointL&) {}
  virtual void MouseHover(const CInputState&) {}
  virtual void MouseHook3(const CPointL&) {}
  virtual void MouseLeave() {}
  virtual void AdjustCursor(const CInputState& state);
  virtual void AdjustCursor2(const CInputState& state);
  virtual void UpdateTip(const CInputState& state);
  virtual void GetTipRect(const CTip* tip, CRectL& rect) const;
  virtual void TipHook(CTip*, CString&) {}
  virtual void UpdateHelp(const CInputState& state);
  virtual void HelpHook(CTip*, CString&) {}
  virtual void MouseDown(const CInputSample& sample);
  // MouseDown's and MouseUp's common way through the sub-views.
  void RouteButton(const CInputSample& sample, bool down);
  virtual void Click(const CInputSample& sample);
  virtual void PressPrimary(const CInputSample&) {}
  virtual void PressContext(const CInputSample&) {}
  virtual void PressTertiary(const CInputSample&) {}
  virtual void PressBackward(const CInputSample&) {}
  virtual void PressForward(const CInputSample&) {}
  virtual void MouseUp(const CInputSample& sample);
  virtual void Release(const CInputSample& sample);
  virtual void ReleasePrimary(const CInputSample&) {}
  virtual void ReleaseContext(const CInputSample&) {}
  virtual void ReleaseTertiary(const CInputSample&) {}
  virtual void ReleaseBackward(const CInputSample&) {}
  virtual void ReleaseForward(const CInputSample&) {}
  virtual bool MultiClickPrimary(const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickContext(const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickTertiary(const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickBackward(const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickForward(const CInputSample&, std::uint32_t) { return false; }
  virtual void RestartClickCount();
  virtual void StartClickCount(const CInputSample& sample);
  virtual bool WaitMouse(const CInputSample& sample, const CPointL& distance);
  virtual bool HandleWheel(const CInputState& state, std::int32_t axis, std::int32_t lines);
  virtual bool Wheel(const CInputState&, std::int32_t, std::int32_t) { return false; }
  virtual bool HandleInput2(const CInputState& state, std::int32_t value);
  virtual bool Input2(const CInputState&, std::int32_t) { return false; }
  virtual CView* GetFirstTabView() { return FirstTabView(); }
  virtual CView* FirstTabView();
  virtual CView* LastTabView();
  virtual CView* NextTabView(CView* from, bool forward);
  virtual void TakeTab(bool forward);
  virtual bool TabToFirst(bool forward);
  bool HandleKey(const CKeyboardMessage& message) override;
  // Clears the hover view when it is this one.
  void ForgetHover();

  // View-tracker hooks: a CViewTracker's hooks call these.
  virtual void TrackStart(CViewTracker*) {}
  // Like the matching hooks of CTracker, those that return a bool answer true unless overridden.
  virtual bool TrackBegin(CViewTracker*) { return true; }
  virtual bool TrackContinue(CViewTracker*, bool, bool) { return true; }
  virtual bool TrackKey(CViewTracker*, const CKeyboardMessage&) { return true; }
  virtual bool TrackMouseDown(CViewTracker*, const CInputSample&) { return true; }
  virtual bool TrackIdle(CViewTracker*, const CTimeStamp&) { return true; }
  virtual void TrackFinish(CViewTracker*, bool) {}
  virtual void TrackEnd(CViewTracker*) {}

  // Sub-view list.
  virtual void ResetView();
  // AddSubView and PrependSubView end up here, so overriding this one catches every insertion made
  // through them.
  virtual void InsertSubView(std::int32_t index, CPane* pane);
  // Detaches without deleting. RemoveAllSubViews loops until the list is empty, so an override
  // must still take the pane out or that loop never ends.
  virtual void RemoveSubView(CPane* pane);
  virtual void AdjustScrollArea();

  // State hooks.
  virtual void OnShow() {}
  virtual void OnHide() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnViewActivate() {}
  virtual void OnViewDeactivate() {}
  virtual void OnRestored() {}
  virtual void OnMinimized() {}
  virtual void OnMaximized() {}

  // Messenger.
  CMessenger* FindSubByID(CObjID id) override { return FindChild(id); }
  CExecutable* GetExecutable() const override;

  // Non-virtual members.
  CContext* GetContext() const { return fContext; }
  CSystemPort* GetPort() const { return fPort; }
  // Changes this view alone; sub-views keep the port they have. With a null port ApplyBackground
  // does nothing.
  void SetPort(CSystemPort* port) { fPort = port; }
  CWindow* GetWindow() const;
  bool HasSubViews() const { return !fSubViews.empty(); }
  // Adds behind all the others, as a higher index lies further back; PrependSubView puts the pane
  // in front.
  void AddSubView(CPane* pane) { InsertSubView(CountSubViews(), pane); }
  void PrependSubView(CPane* pane) { InsertSubView(0, pane); }
  void RemoveAllSubViews();
  void DeleteAllSubViews();
  CMessenger* FindChild(CObjID id) const;
  std::uint32_t GetState() const { return fState; }
  const CPointL& GetLocation() const { return fLocation; }
  CTip* GetTips() const { return fTips; }

  // The four edge getters all go through this and the virtual GetInterior, so one override keeps
  // them in agreement.
  void GetInteriorRect(CRectL& rect, std::int32_t kind) const;
  std::int32_t GetInteriorLeft(std::int32_t kind) const;
  std::int32_t GetInteriorTop(std::int32_t kind) const;
  std::int32_t GetInteriorRight(std::int32_t kind) const;
  std::int32_t GetInteriorBottom(std::int32_t kind) const;

  // The distance from the scroll area's start to the frame's, which works for both coordinate
  // modes: area 0..400 with the frame at 300..400 gives 300, and so does area -300..100 with the
  // frame at 0..100.
  CPointL GetScrollPosition() const { return CPointL{fFrame.left - fScrollArea.left, fFrame.top - fScrollArea.top}; }
  std::int32_t GetScrollX() const { return GetScrollPosition().x; }
  std::int32_t GetScrollY() const { return GetScrollPosition().y; }
  // The furthest scroll position: an area of 400 under a frame of 100 gives 300. After
  // AdjustScrollArea it is not negative, and it is zero on an axis that does not scroll.
  CPointL GetScrollRange() const {
    return CPointL{(fScrollArea.right - fScrollArea.left) - (fFrame.right - fFrame.left),
                   (fScrollArea.bottom - fScrollArea.top) - (fFrame.bottom - fFrame.top)};
  }
  std::int32_t GetScrollRangeX() const { return GetScrollRange().x; }
  std::int32_t GetScrollRangeY() const { return GetScrollRange().y; }
  CPointL GetFrameSize() const { return CPointL{fFrame.right - fFrame.left, fFrame.bottom - fFrame.top}; }
  std::int32_t GetFrameWidth() const { return fFrame.right - fFrame.left; }
  std::int32_t GetFrameHeight() const { return fFrame.bottom - fFrame.top; }

  // Coordinate conversions, in place; each asks the virtual offset.
#define TARVO_VIEW_CONVERSIONS(Space, OffsetOf)                                     \
  void LocalTo##Space(CPointL& p) const { Shift(p, OffsetOf(), 1); }                \
  void LocalTo##Space##Rect(CRectL& r) const { Shift(r, OffsetOf(), 1); }           \
  void LocalTo##Space##Region(CRegion& region) const { region.Offset(OffsetOf()); } \
  void Space##ToLocal(CPointL& p) const { Shift(p, OffsetOf(), -1); }               \
  void Space##ToLocalRect(CRectL& r) const { Shift(r, OffsetOf(), -1); }            \
  void Space##ToLocalRegion(CRegion& region) const { region.OffsetBack(OffsetOf()); }
  // Each line makes six members, such as LocalToSuper, LocalToSuperRect and SuperToLocalRegion.
  // They ask the virtual offset on every call, so results must not be kept across a scroll or
  // move. Both directions use the same offset, so converting there and back restores the value.
  TARVO_VIEW_CONVERSIONS(Bounds, GetBoundsOffset)
  TARVO_VIEW_CONVERSIONS(Super, GetSuperOffset)
  TARVO_VIEW_CONVERSIONS(Port, GetPortOffset)
  TARVO_VIEW_CONVERSIONS(Screen, GetScreenOffset)
#undef TARVO_VIEW_CONVERSIONS

  // The four process-wide view pointers that the destructor clears.
  static CView* GetHoverView();
  // Only stores the pointer: neither MouseLeave on the old view nor MouseEnter on the new one is
  // called from here.
  static void SetHoverView(CView* view);
  static CView* GetDragTargetView();
  static void SetDragTargetView(CView* view);
  static CView* GetLastClickView();
  static void SetLastClickView(CView* view);

 protected:
  // The view's drawing delegate when the current one belongs to this view.
  CViewDrawDelegate* OwnDrawDelegate() const;
  // Accepts a mask of several bits. It does not update targeting, so callers that touch targeting,
  // visibility or enabling bits must call UpdateTargeting themselves.
  void SetStateBit(std::uint32_t bit, bool on) { fState = on ? (fState | bit) : (fState & ~bit); }
  bool AllBits(std::uint32_t bits) const { return (fState & bits) == bits; }
  // Draws `area` (local) now with Draw or DrawSelf, focused and clipped.
  void DrawAreaNow(const CRegion& area, bool self);
  static CRectL Intersection(const CRectL& a, const CRectL& b);
  // The sign is 1 to leave local coordinates and -1 to return to them.
  static void Shift(CPointL& p, const CPointL& by, int sign) {
    p.x += sign * by.x;
    p.y += sign * by.y;
  }
  static void Shift(CRectL& r, const CPointL& by, int sign) { r.Offset(sign * by.x, sign * by.y); }

  CContext* fContext = nullptr;
  // The context seen as a port, set in the constructor and replaceable through SetPort; null when
  // there is no context.
  CSystemPort* fPort = nullptr;
  // Where the frame's top left corner lies in the super-view's coordinates. Whoever moves the
  // frame must change this before calling ResizeFrameBy.
  CPointL fLocation;
  // The visible window onto the contents, in local coordinates. It starts at (0, 0) but need not
  // stay there: with small coordinates, scrolling shifts it.
  CRectL fFrame;
  // The range within which the frame may move: the bounds, or an area of the frame's size placed
  // by the limit bits where the bounds are smaller. It is derived, so recompute it with
  // AdjustScrollArea after changing the frame, bounds or binding.
  CRectL fScrollArea;
  // The extent of the contents, and the rectangle whose edge changes the sub-views follow.
  CRectL fBounds;
  // Owning pointers: the destructor deletes whatever is still listed. Take a pane out with
  // RemoveSubView to keep it alive.
  std::vector<CPane*> fSubViews;
  std::uint32_t fState = 0;
  std::uint32_t fBinding = 0;
  // Head of a singly linked list that this view owns, newest tip first; null when there are none.
  CTip* fTips = nullptr;

 private:
  // Handles one axis through references, so both follow the same rules; AdjustScrollArea calls it
  // once for each.
  void AdjustScrollAreaAxis(bool horizontal);
  void MoveCoordinates(std::int32_t dx, std::int32_t dy);
};

}  // namespace Tarvo
