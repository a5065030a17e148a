// A drag that starts in the program: a tracker that waits for the pointer
// to move past a threshold, then runs either a system drag (other windows
// and programs see the data object) or a framework drag that draws an
// outline on the screen and sends the drop events to views itself.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/draw/CRegion.h"
#include "framework/windows/CTracker.h"
#include "platform/WinOle.h"

namespace Tarvo {

class CDesktopPort;
class CWinDragObject;

// Options of a drag (also its flag bits).
enum : std::uint32_t {
  kDrag_Ole = 1,
  kDrag_Option2 = 2,
  kDrag_Move = 4,
  kDrag_Copy = 8,
  kDrag_Link = 16,
  kDrag_Option32 = 32,
  kDrag_Started = 64,
};

// What an ended drag did.
enum : std::int32_t {
  kDragResult_None = 0,
  kDragResult_Move = 1,
  kDragResult_Copy = 2,
  kDragResult_Link = 3,
  kDragResult_Other = 4,
};

class CDrag : public CTracker {
 public:
  CDrag(CView* source, std::uint32_t options);
  ~CDrag() override;

  // Keeps an image for the next system drag; the bitmap then belongs to
  // the drag.
  void SetDragImage(const SHDRAGIMAGE& image);
  // Offers each format (with an empty medium) in the data object.
  void AddFormats(std::uint32_t count, const FORMATETC* formats);
  CWinDragObject* GetDataObject();

  void OnStart() override;
  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnFinish(bool aborted) override;
  void OnEnd() override;

  virtual void SetOutline(const CRegion& region);
  virtual void SetMoveAllowed(bool on) { SetDragFlag(kDrag_Move, on); }
  virtual void SetCopyAllowed(bool on) { SetDragFlag(kDrag_Copy, on); }
  virtual void SetLinkAllowed(bool on) { SetDragFlag(kDrag_Link, on); }
  // Runs the drag; true when it started.
  virtual bool Drag(const CInputSample& start, const CPointL& threshold);
  virtual bool WasDropped() const { return fDropped; }
  virtual std::int32_t GetResultEffect() const { return fResultEffect; }
  virtual void ShowOutline();
  virtual void HideOutline();
  virtual void DrawOutline(const CPointL& point);
  virtual void EraseOutline(const CPointL& point) { DrawOutline(point); }
  virtual void MoveOutline(const CPointL& from, const CPointL& to);
  virtual void OnDropRefused() {}
  virtual void OnDropToRecycleBin() {}
  virtual void DragStep();
  virtual void RunOleDrag();
  virtual HRESULT QueryContinueDrag(bool escapePressed, DWORD keyState);
  virtual HRESULT GiveFeedback(DWORD effect);
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium);
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium);
  virtual HRESULT QueryGetData(FORMATETC* format);
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, bool release);
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out);
  virtual HRESULT EnumFormatEtc(IEnumFORMATETC** out);

  std::uint32_t GetDragFlags() const { return fDragFlags; }
  CView* GetSourceView() const { return fSourceView; }
  CView* GetTargetView() const { return fTargetView; }
  const CRegion& GetOutline() const { return fOutline; }
  std::int32_t GetOutlineCount() const { return fOutlineCount; }
  DWORD GetPerformedEffect() const { return fPerformedEffect; }
  // What the last system drag's loop answered (S_OK before any).
  HRESULT GetLastDragResult() const { return fLastDragResult; }
  CDesktopPort* GetDesktopPort() const { return fDesktopPort.get(); }

 private:
  void SetDragFlag(std::uint32_t bit, bool on) { fDragFlags = on ? (fDragFlags | bit) : (fDragFlags & ~bit); }
  bool IsOle() const { return (fDragFlags & kDrag_Ole) != 0; }

  CView* fSourceView;
  CView* fTargetView = nullptr;
  std::unique_ptr<CDesktopPort> fDesktopPort;
  std::uint32_t fDragFlags;
  CRegion fOutline;
  CPointL fThreshold{0, 0};
  std::int32_t fOutlineCount = 0;
  bool fDropped = false;
  std::int32_t fResultEffect = kDragResult_None;
  DWORD fPerformedEffect = 0;
  SHDRAGIMAGE fDragImage{};
  CWinDragObject* fDataObject = nullptr;
  HRESULT fLastDragResult = S_OK;
};

}  // namespace Tarvo
