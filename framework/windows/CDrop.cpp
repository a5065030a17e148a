/*
 * Carries one drag event to the views and brings back the effect they choose. Framework drags
 * build it from a tracker state, while OLE events build it from the raw call arguments, which are
 * also turned into an input state so that views read both alike. Each copy holds its own reference
 * to the data object, if there is one.
 */
#include "framework/windows/CDrop.h"

#include <utility>

#include "framework/windows/CDrag.h"

namespace Tarvo {

CDrop::CDrop(CDrag* drag, const CInputState& state) : fDrag(drag), fState(state) {}

CDrop::CDrop(IDataObject* data, DWORD keyState, LONG x, LONG y, DWORD allowed)
    : fDrag(dynamic_cast<CDrag*>(CTracker::GetCurrent())),
      fData(data),
      fKeyState(keyState),
      fX(x),
      fY(y),
      fAllowed(allowed) {
  if (fData) fData->AddRef();
  CKeyModifiers modifiers;
  // Control sets both the control and the command modifier.
  if (keyState & MK_CONTROL) {
    modifiers.SetCtrlKey(true);
    modifiers.SetCommand(true);
  }
  if (keyState & MK_ALT) modifiers.SetOption(true);
  if (keyState & MK_SHIFT) modifiers.SetShift(true);
  fState = CInputState(CPointL{x, y}, modifiers, CTimeStamp::Now());
}

CDrop::~CDrop() {
  if (fData) fData->Release();
}

CDrop::CDrop(const CDrop& other)
    : fDrag(other.fDrag),
      fState(other.fState),
      fEffect(other.fEffect),
      fData(other.fData),
      fKeyState(other.fKeyState),
      fX(other.fX),
      fY(other.fY),
      fAllowed(other.fAllowed) {
  if (fData) fData->AddRef();
}

CDrop& CDrop::operator=(const CDrop& other) {
  // The new reference is taken before the old one is released, so self-assignment cannot destroy
  // the data object.
  if (other.fData) other.fData->AddRef();
  if (fData) fData->Release();
  fDrag = other.fDrag;
  fState = other.fState;
  fEffect = other.fEffect;
  fData = other.fData;
  fKeyState = other.fKeyState;
  fX = other.fX;
  fY = other.fY;
  fAllowed = other.fAllowed;
  return *this;
}

void CDrop::ChooseEffect(std::int32_t preferred) {
  const bool ctrl = (fKeyState & MK_CONTROL) != 0;
  const bool shift = (fKeyState & MK_SHIFT) != 0;
  std::int32_t effect = preferred;
  // Later lines override earlier ones. With everything allowed and no preference, no keys give
  // Move, Control gives Copy, and Control with Shift passes through Move and Copy to end at Link.
  // A framework drag allows nothing here, so its preferred effect stands.
  if (MoveAllowed() && (effect == kDropEffect_None || shift)) effect = kDropEffect_Move;
  if (CopyAllowed() && (ctrl || effect == kDropEffect_None)) effect = kDropEffect_Copy;
  if (LinkAllowed() && ((ctrl && shift) || effect == kDropEffect_None)) effect = kDropEffect_Link;
  SetEffect(effect);
}

DWORD CDrop::GetDropEffect() const {
  switch (fEffect) {
    case kDropEffect_Move: return DROPEFFECT_MOVE;
    case kDropEffect_Copy: return DROPEFFECT_COPY;
    case kDropEffect_Link: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
  }
}

bool CDrop::FindFileKinds(std::uint32_t wanted, std::uint32_t& found) const {
  found = 0;
  wanted &= kDropFiles_Files | kDropFiles_Virtual;
  if (!wanted || !fData) return false;
  IEnumFORMATETC* formats = nullptr;
  if (FAILED(fData->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return false;
  const UINT group = GetDragFormat(0);
  FORMATETC format{};
  // Stops as soon as all wanted kinds are seen, without walking the rest of the list.
  while ((found & wanted) != wanted && formats->Next(1, &format, nullptr) == S_OK) {
    if (format.cfFormat == CF_HDROP) found |= kDropFiles_Files;
    if (group && format.cfFormat == group) found |= kDropFiles_Virtual;
  }
  formats->Release();
  return found != 0;
}

bool CDrop::IsAsync() const {
  if (!fData) return false;
  IDataObjectAsyncCapability* async = nullptr;
  // A data object without this interface counts as synchronous.
  if (FAILED(fData->QueryInterface(IID_IDataObjectAsyncCapability, reinterpret_cast<void**>(&async))) || !async)
    return false;
  BOOL on = FALSE;
  const bool answered = SUCCEEDED(async->GetAsyncMode(&on));
  async->Release();
  return answered && on;
}

UINT GetDragFormat(int index) {
  // Registered once, on the first call; an entry is 0 if its registration failed, so callers test
  // for 0 before comparing.
  static const UINT formats[4] = {
      RegisterClipboardFormatW(u"FileGroupDescriptorW"),
      RegisterClipboardFormatW(u"FileContents"),
      RegisterClipboardFormatW(u"TargetCLSID"),
      RegisterClipboardFormatW(u"Performed DropEffect"),
  };
  return index >= 0 && index < 4 ? formats[index] : 0;
}

}  // namespace Tarvo
