// One drag-and-drop event for views: where the pointer is, the keys, what
// the source allows and what the views chose. The same event serves drags
// from other programs (through the window's drop target) and the
// program's own framework drags.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CInputState.h"
#include "platform/WinOle.h"

namespace Tarvo {

class CDrag;

// Effects as views choose them.
enum : std::int32_t {
  kDropEffect_None = 0,
  kDropEffect_Move = 1,
  kDropEffect_Copy = 2,
  kDropEffect_Link = 3,
};

// File kinds FindFileKinds looks for.
enum : std::uint32_t {
  kDropFiles_Files = 1,
  kDropFiles_Virtual = 2,
};

class CDrop {
 public:
  CDrop() = default;
  // A framework drag: no data object, nothing allowed by OLE.
  CDrop(CDrag* drag, const CInputState& state);
  // An OLE event; the drag is the running tracker when that is a CDrag.
  CDrop(IDataObject* data, DWORD keyState, LONG x, LONG y, DWORD allowed);
  virtual ~CDrop();
  CDrop(const CDrop& other);
  CDrop& operator=(const CDrop& other);

  virtual void SetEffect(std::int32_t effect) { fEffect = effect; }
  std::int32_t GetEffect() const { return fEffect; }
  // The preferred effect, then what the keys ask among what is allowed.
  virtual void ChooseEffect(std::int32_t preferred);

  bool MoveAllowed() const { return (fAllowed & DROPEFFECT_MOVE) != 0; }
  bool CopyAllowed() const { return (fAllowed & DROPEFFECT_COPY) != 0; }
  bool LinkAllowed() const { return (fAllowed & DROPEFFECT_LINK) != 0; }
  DWORD GetAllowedEffects() const { return fAllowed; }
  DWORD GetDropEffect() const;

  // Which of `wanted` (kDropFiles_*) the data offers, into `found`.
  bool FindFileKinds(std::uint32_t wanted, std::uint32_t& found) const;
  bool IsAsync() const;

  CDrag* GetDrag() const { return fDrag; }
  const CInputState& GetState() const { return fState; }
  IDataObject* GetData() const { return fData; }
  DWORD GetKeyState() const { return fKeyState; }
  LONG GetX() const { return fX; }
  LONG GetY() const { return fY; }

 private:
  CDrag* fDrag = nullptr;
  CInputState fState;
  std::int32_t fEffect = kDropEffect_None;
  IDataObject* fData = nullptr;
  DWORD fKeyState = 0;
  LONG fX = 0;
  LONG fY = 0;
  DWORD fAllowed = 0;
};

// The clipboard formats of the framework's drag and drop: 0
// "FileGroupDescriptorW", 1 "FileContents", 2 "TargetCLSID", 3 "Performed
// DropEffect"; 0 for another index.
UINT GetDragFormat(int index);

}  // namespace Tarvo
