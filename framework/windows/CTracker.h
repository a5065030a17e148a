// A tracker follows the mouse from a press until the button is released,
// in a loop of its own. Subclasses override the hooks; while one runs it is
// the process's current tracker and draws its view (feedback goes on top).
#pragma once

#include <cstdint>

#include "framework/draw/CRegion.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CView.h"

namespace Tarvo {

class CContext;
class CKeyboardMessage;
class CSystemPort;
class CWindow;

enum : std::uint32_t {
  kTracker_AutoScrollX = 1,
  kTracker_AutoScrollY = 2,
  kTracker_Keys = 4,
  kTracker_Buttons = 8,
  kTracker_Idle = 16,
  kTracker_Constrain = 32,
};

class CTracker : public CViewDrawDelegate {
 public:
  enum : std::uint32_t {
    kFlag_Tracking = 1,
    kFlag_Started = 2,
    kFlag_Begun = 4,
    kFlag_Captured = 8,
    kFlag_Constrain = 16,
    kFlag_AutoScrollX = 32,
    kFlag_AutoScrollY = 64,
    kFlag_AutoScroll = 128,
    kFlag_Keys = 256,
    kFlag_Buttons = 512,
    kFlag_Idle = 1024,
    kFlag_NaturalEnd = 2048,
    kFlag_Aborted = 4096,
  };

  CTracker(CView* view, std::uint32_t options);
  CTracker(CView* view, std::uint32_t options, const CPointL& autoScrollStep);
  CTracker(std::uint32_t options, CContext* context);
  ~CTracker() override;
  CTracker(const CTracker&) = delete;
  CTracker& operator=(const CTracker&) = delete;

  static CTracker* GetCurrent();

  void SetOptions(std::uint32_t options);
  void SetAutoScroll(bool x, bool y);
  void SetAutoScrollStep(const CPointL& step) { fAutoScrollStep = step; }
  void SetConstrain(bool on);
  void SetWantsKeys(bool on) { SetFlag(kFlag_Keys, on); }
  void SetWantsButtons(bool on) { SetFlag(kFlag_Buttons, on); }
  void SetWantsIdle(bool on) { SetFlag(kFlag_Idle, on); }
  bool IsTracking() const { return (fFlags & kFlag_Tracking) != 0; }
  bool WantsKeys() const;
  bool WantsButtons() const { return (fFlags & kFlag_Buttons) != 0; }
  bool WantsIdle() const { return (fFlags & kFlag_Idle) != 0; }
  bool EndedNaturally() const { return (fFlags & kFlag_NaturalEnd) != 0; }
  bool WasAborted() const { return (fFlags & kFlag_Aborted) != 0; }
  std::uint32_t GetFlags() const { return fFlags; }

  CView* GetView() const { return fView; }
  CContext* GetContext() const { return fContext; }
  const CInputSample& GetStart() const { return fStart; }
  const CInputState& GetCurrentState() const { return fCurrent; }
  const CInputState& GetPrevious() const { return fPrevious; }

  CView* GetDrawView() const override { return fView; }

  virtual bool WantsAutoScroll(const CPointL& point);
  virtual bool CanAutoScroll(const CPointL& screenPoint);
  virtual void OnWillAutoScroll(std::int32_t, std::int32_t) {}
  virtual void OnDidAutoScroll(std::int32_t, std::int32_t) {}
  virtual void OnShiftPoints(std::int32_t, std::int32_t) {}
  virtual void ReleaseMouse();
  virtual bool TrackMove(const CInputState& state);
  virtual bool TrackKey(const CKeyboardMessage& message);
  virtual bool TrackMouseDown(const CInputSample& sample);
  virtual bool TrackIdle(const CTimeStamp& time);
  virtual void Stop();
  virtual void Abort();
  virtual void OnStart() {}
  virtual bool OnBegin() { return true; }
  virtual bool OnContinue(bool, bool) { return true; }
  virtual bool OnKey(const CKeyboardMessage&) { return true; }
  virtual bool OnMouseDown(const CInputSample&) { return true; }
  virtual bool OnIdle(const CTimeStamp&) { return true; }
  virtual void OnFinish(bool) {}
  virtual void OnEnd() {}
  virtual void Track(const CInputSample& sample);

 protected:
  // One pass of the loop: a message taken and dispatched, or a fresh look
  // at the mouse; idle work when nothing changed.
  virtual void TrackOnce();
  CInputState FreshState() const;

  CView* fView = nullptr;
  CContext* fContext = nullptr;
  std::uint32_t fFlags = 0;
  CPointL fAutoScrollStep;
  CInputSample fStart;
  CInputState fCurrent;
  CInputState fPrevious;
  // The port as focused when tracking began: the hooks draw under it.
  CPointL fSavedOrigin{0, 0};
  CRegion fSavedClip;
  // What feedback drawing is clipped to.
  CRegion fViewArea;

 public:
  const CPointL& GetSavedOrigin() const { return fSavedOrigin; }
  const CRegion& GetSavedClip() const { return fSavedClip; }
  const CRegion& GetViewArea() const { return fViewArea; }

 protected:
  // The context's port, or null.
  CSystemPort* GetTrackPort() const;
  // Puts the saved origin and clip back into the port (with a view).
  void RestorePortState();

 private:
  CWindow* fWindow = nullptr;  // the window whose tracker this is
  void SetFlag(std::uint32_t bit, bool on) { fFlags = on ? (fFlags | bit) : (fFlags & ~bit); }
  bool Continue(bool go);
  void Clamp(CPointL& point) const;
  // The scroll an outside point asks for, already clamped; (0, 0) for none.
  CPointL AutoScrollDelta(const CPointL& point) const;
  void Unregister();
  void EndAfterException();
};

}  // namespace Tarvo
