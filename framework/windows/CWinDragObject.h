// The data object of a drag started in the program: the drag's hooks
// answer first, then the formats and media the object holds.
#pragma once

#include <vector>

#include "platform/WinOle.h"

namespace Tarvo {

class CDrag;

class CWinDragObject : public KestrinComObject<IDataObject, IID_IDataObject> {
 public:
  explicit CWinDragObject(CDrag* drag) : fDrag(drag) {}
  CWinDragObject(const CWinDragObject&) = delete;
  CWinDragObject& operator=(const CWinDragObject&) = delete;

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  // Offers a format with an empty medium.
  void AddFormat(const FORMATETC& format);
  // The drag goes; later calls get only what the object holds.
  void DetachDrag() { fDrag = nullptr; }

 protected:
  ~CWinDragObject();

 private:
  struct Entry {
    FORMATETC format;
    STGMEDIUM medium;
  };
  // The entry matching a request, or the error for it.
  HRESULT Find(const FORMATETC& format, Entry*& entry);

  CDrag* fDrag;
  std::vector<Entry> fEntries;
};

}  // namespace Tarvo
