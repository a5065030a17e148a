// COM identifiers, media, registered clipboard formats and the table of
// drop targets.
#include "platform/WinOle.h"

#include <algorithm>
#include <map>
#include <new>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinCommDlg.h"
#include "platform/WinGdi.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IEnumFORMATETC = {0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDropTargetHelper = {0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const IID IID_IDragSourceHelper = {0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const IID IID_IDataObjectAsyncCapability = {
    0x3D8B0590, 0xF691, 0x11D2, {0x8E, 0xA9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};
const CLSID CLSID_DragDropHelper = {0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};

namespace {

struct OleState {
  std::mutex mutex;
  std::map<HWND, IDropTarget*> targets;
  std::vector<std::u16string> formatNames;  // index i is format 0xC000 + i
};

OleState& Ole() {
  static OleState* state = new OleState;  // outlives static destructors
  return *state;
}

constexpr UINT kFirstNamedFormat = 0xC000;

char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// Targets of destroyed windows are dropped (their references released
// outside the lock); handles are never reused, so none can be inherited.
std::vector<IDropTarget*> TakeDeadTargetsLocked(OleState& state) {
  std::vector<IDropTarget*> dead;
  for (auto it = state.targets.begin(); it != state.targets.end();) {
    if (!IsWindow(it->first)) {
      dead.push_back(it->second);
      it = state.targets.erase(it);
    } else {
      ++it;
    }
  }
  return dead;
}

void ReleaseAll(const std::vector<IDropTarget*>& targets) {
  for (IDropTarget* t : targets) t->Release();
}

// The shell's plain format enumerator.
class StdFormatList final : public KestrinComObject<IEnumFORMATETC, IID_IEnumFORMATETC> {
 public:
  StdFormatList(std::vector<FORMATETC> formats, ULONG position) : formats_(std::move(formats)), at_(position) {}
  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    if (!out || (!fetched && count != 1)) return E_POINTER;
    ULONG n = 0;
    while (n < count && at_ < formats_.size()) out[n++] = formats_[at_++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    const ULONG left = static_cast<ULONG>(formats_.size()) - at_;
    at_ += std::min(left, count);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC** copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) StdFormatList(formats_, at_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~StdFormatList() = default;
  std::vector<FORMATETC> formats_;
  ULONG at_;
};

}  // namespace

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (count && !formats) return E_INVALIDARG;
  std::vector<FORMATETC> list;
  if (count) list.assign(formats, formats + count);
  *out = new (std::nothrow) StdFormatList(std::move(list), 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CoCreateInstance(REFCLSID, IUnknown* outer, DWORD, REFIID, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return outer ? CLASS_E_NOAGGREGATION : REGDB_E_CLASSNOTREG;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  // Interfaces always lose the reference the medium carries; plain data is
  // freed only when no release object answers for it.
  switch (medium->tymed) {
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (medium->pstg) medium->pstg->Release();
      break;
    case TYMED_HGLOBAL:
      if (medium->hGlobal && !medium->pUnkForRelease) GlobalFree(medium->hGlobal);
      break;
    case TYMED_FILE:
      if (medium->lpszFileName && !medium->pUnkForRelease) CoTaskMemFree(medium->lpszFileName);
      break;
    case TYMED_GDI:
      if (medium->hBitmap && !medium->pUnkForRelease) DeleteObject(medium->hBitmap);
      break;
    default: break;  // metafiles do not exist in the layer
  }
  if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string wanted(name);
  OleState& state = Ole();
  std::lock_guard lock(state.mutex);
  for (size_t i = 0; i < state.formatNames.size(); ++i)
    if (SameName(state.formatNames[i], wanted)) return kFirstNamedFormat + static_cast<UINT>(i);
  if (state.formatNames.size() >= 0x10000 - kFirstNamedFormat) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  state.formatNames.push_back(wanted);
  return kFirstNamedFormat + static_cast<UINT>(state.formatNames.size() - 1);
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int count) {
  if (!name || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  OleState& state = Ole();
  std::lock_guard lock(state.mutex);
  if (format < kFirstNamedFormat || format - kFirstNamedFormat >= state.formatNames.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string& n = state.formatNames[format - kFirstNamedFormat];
  const size_t copied = std::min(n.size(), static_cast<size_t>(count - 1));
  n.copy(name, copied);
  name[copied] = u'\0';
  return static_cast<int>(copied);
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!window || !IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
  OleState& state = Ole();
  std::vector<IDropTarget*> dead;
  HRESULT result = S_OK;
  {
    std::lock_guard lock(state.mutex);
    dead = TakeDeadTargetsLocked(state);
    if (state.targets.count(window)) {
      result = DRAGDROP_E_ALREADYREGISTERED;
    } else {
      target->AddRef();
      state.targets.emplace(window, target);
    }
  }
  ReleaseAll(dead);
  return result;
}

HRESULT RevokeDragDrop(HWND window) {
  if (!window) return DRAGDROP_E_INVALIDHWND;
  OleState& state = Ole();
  IDropTarget* target = nullptr;
  {
    std::lock_guard lock(state.mutex);
    auto it = state.targets.find(window);
    if (it == state.targets.end()) return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    state.targets.erase(it);
  }
  target->Release();
  return S_OK;
}

HWND KestrinDropTargetWindow(HWND window) {
  OleState& state = Ole();
  for (HWND w = window; w; w = GetAncestor(w, GA_PARENT)) {
    if (!IsWindow(w)) return nullptr;
    std::lock_guard lock(state.mutex);
    if (state.targets.count(w)) return w;
  }
  return nullptr;
}

IDropTarget* KestrinFindDropTarget(HWND window) {
  OleState& state = Ole();
  for (HWND w = window; w; w = GetAncestor(w, GA_PARENT)) {
    if (!IsWindow(w)) return nullptr;
    std::lock_guard lock(state.mutex);
    auto it = state.targets.find(w);
    if (it != state.targets.end()) {
      it->second->AddRef();
      return it->second;
    }
  }
  return nullptr;
}

DWORD KestrinDragKeyState() {
  DWORD keys = 0;
  const auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
  if (down(VK_LBUTTON)) keys |= MK_LBUTTON;
  if (down(VK_RBUTTON)) keys |= MK_RBUTTON;
  if (down(VK_MBUTTON)) keys |= MK_MBUTTON;
  if (down(VK_SHIFT)) keys |= MK_SHIFT;
  if (down(VK_CONTROL)) keys |= MK_CONTROL;
  if (down(VK_MENU)) keys |= MK_ALT;
  return keys;
}
