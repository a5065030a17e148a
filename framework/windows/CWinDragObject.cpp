/*
 * Answers OLE data requests for a drag from a list of entries, each pairing a format with the
 * medium that holds its data. While a drag is attached its hooks are asked first, and the list
 * serves as the fallback in GetData, QueryGetData, SetData and EnumFormatEtc. SetData fills the
 * list and takes over the media, GetData lends them out against a reference, and the destructor
 * releases them.
 */
#include "framework/windows/CWinDragObject.h"

#include <new>

#include "framework/windows/CDrag.h"
#include "framework/windows/CEnumFormatEtc.h"

namespace Tarvo {

CWinDragObject::~CWinDragObject() {
  for (Entry& e : fEntries) ReleaseStgMedium(&e.medium);
}

void CWinDragObject::AddFormat(const FORMATETC& format) {
  Entry e{format, STGMEDIUM{}};
  e.format.ptd = nullptr;  // a target device is not ours to keep
  fEntries.push_back(e);
}

// The returned pointer goes into fEntries, so it holds only until an entry is added.
HRESULT CWinDragObject::Find(const FORMATETC& format, Entry*& entry) {
  entry = nullptr;
  if (format.ptd) return DV_E_DVTARGETDEVICE;
  for (Entry& e : fEntries) {
    if (e.format.cfFormat != format.cfFormat || e.format.dwAspect != format.dwAspect ||
        e.format.lindex != format.lindex)
      continue;
    // tymed is a bit mask, so one shared bit is enough: an entry with TYMED_HGLOBAL (1) meets a
    // request for TYMED_HGLOBAL | TYMED_ISTREAM (5).
    if (!(e.format.tymed & format.tymed)) return DV_E_TYMED;
    entry = &e;
    return S_OK;
  }
  return DV_E_FORMATETC;
}

HRESULT CWinDragObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  if (fDrag && fDrag->GetData(format, medium) == S_OK) return S_OK;
  Entry* e = nullptr;
  if (const HRESULT found = Find(*format, e); found != S_OK) return found;
  // The caller shares the entry's medium: its release frees nothing of
  // ours, only the reference it holds.
  *medium = e->medium;
  // ReleaseStgMedium releases a stream or storage pointer even when pUnkForRelease is set, so the
  // caller needs a reference of its own.
  if (medium->tymed == TYMED_ISTREAM && medium->pstm) medium->pstm->AddRef();
  if (medium->tymed == TYMED_ISTORAGE && medium->pstg) medium->pstg->AddRef();
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->AddRef();
  } else {
    // With a null pUnkForRelease the caller's ReleaseStgMedium would free our data. Naming this
    // object there makes it drop a reference instead, and keeps the object alive until then.
    medium->pUnkForRelease = static_cast<IDataObject*>(this);
    AddRef();
  }
  return S_OK;
}

HRESULT CWinDragObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
  return fDrag ? fDrag->GetDataHere(format, medium) : E_NOTIMPL;
}

HRESULT CWinDragObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  if (fDrag) {
    const HRESULT hooked = fDrag->QueryGetData(format);
    // Success codes other than S_OK count as the hook's answer too; only a failure falls through
    // to the list.
    if (hooked >= 0) return hooked;
  }
  Entry* e = nullptr;
  return Find(*format, e);
}

HRESULT CWinDragObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
  if (fDrag) return fDrag->GetCanonicalFormatEtc(in, out);
  if (in && out) {
    *out = *in;
    out->ptd = nullptr;
  }
  return DATA_S_SAMEFORMATETC;
}

HRESULT CWinDragObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  if (fDrag) {
    const HRESULT hooked = fDrag->SetData(format, medium, release != FALSE);
    if (hooked >= 0) return hooked;
  }
  // Data is taken only together with its ownership; nothing is copied for a caller who wants to
  // keep the medium.
  if (!release) return E_NOTIMPL;
  if (format->ptd) return DV_E_DVTARGETDEVICE;
  Entry* e = nullptr;
  for (Entry& candidate : fEntries)
    if (candidate.format.cfFormat == format->cfFormat && candidate.format.dwAspect == format->dwAspect &&
        candidate.format.lindex == format->lindex)
      e = &candidate;
  if (!e) {
    AddFormat(*format);
    e = &fEntries.back();
  }
  // A medium handed back that shares the old one's data must not lose it.
  const bool sameData = e->medium.tymed == medium->tymed && e->medium.hGlobal == medium->hGlobal;
  if (e->medium.tymed != TYMED_NULL && !sameData) ReleaseStgMedium(&e->medium);
  e->medium = *medium;
  // The entry now offers just the kind of medium it really holds, whatever mask the caller passed.
  e->format.tymed = medium->tymed;
  if (e->medium.pUnkForRelease == static_cast<IDataObject*>(this)) {
    // The object must not hold itself.
    e->medium.pUnkForRelease = nullptr;
    Release();
  }
  return S_OK;
}

HRESULT CWinDragObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
  if (!formats) return E_POINTER;
  *formats = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  if (fDrag) {
    const HRESULT hooked = fDrag->EnumFormatEtc(formats);
    if (hooked >= 0) return hooked;
  }
  try {
    std::vector<FORMATETC> list;
    list.reserve(fEntries.size());
    for (const Entry& e : fEntries) list.push_back(e.format);
    *formats = new CEnumFormatEtc(static_cast<ULONG>(list.size()), list.data());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace Tarvo
