// COM-style objects and OLE drag and drop of the layer.
//
// Interfaces are C++ abstract classes with Windows' method order, reference
// counted through IUnknown; identifiers and HRESULT values are Windows'.
// Drag and drop runs in process: RegisterDragDrop keeps a target per
// window, and DoDragDrop runs the modal loop over the layer's own input
// (the pointer is captured by a hidden window for the whole drag). Drops
// from other programs arrive through the display backend's bridge, which
// calls the same registered targets. No component classes exist:
// CoCreateInstance answers REGDB_E_CLASSNOTREG, so optional helpers such
// as the drag-image object are simply missing.
#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using CLIPFORMAT = WORD;
using DROPEFFECT = DWORD;

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

extern const IID IID_IUnknown;
extern const IID IID_IDropTarget;
extern const IID IID_IDropSource;
extern const IID IID_IDataObject;
extern const IID IID_IEnumFORMATETC;
extern const IID IID_IStream;
extern const IID IID_IStorage;
extern const IID IID_IDropTargetHelper;
extern const IID IID_IDragSourceHelper;
extern const IID IID_IDataObjectAsyncCapability;
extern const CLSID CLSID_DragDropHelper;

// HRESULT values of COM and OLE.
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002u))
#define E_POINTER (static_cast<HRESULT>(0x80004003u))
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFFu))
#define OLE_E_ADVISENOTSUPPORTED (static_cast<HRESULT>(0x80040003u))
#define DV_E_FORMATETC (static_cast<HRESULT>(0x80040064u))
#define DV_E_DVTARGETDEVICE (static_cast<HRESULT>(0x80040065u))
#define DV_E_TYMED (static_cast<HRESULT>(0x80040069u))
#define DATA_S_SAMEFORMATETC (static_cast<HRESULT>(0x00040130))
#define DRAGDROP_E_NOTREGISTERED (static_cast<HRESULT>(0x80040100u))
#define DRAGDROP_E_ALREADYREGISTERED (static_cast<HRESULT>(0x80040101u))
#define DRAGDROP_E_INVALIDHWND (static_cast<HRESULT>(0x80040102u))
#define DRAGDROP_S_DROP (static_cast<HRESULT>(0x00040100))
#define DRAGDROP_S_CANCEL (static_cast<HRESULT>(0x00040101))
#define DRAGDROP_S_USEDEFAULTCURSORS (static_cast<HRESULT>(0x00040102))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

// OLE's key-state word: the MK_* bits of WinUser.h plus Alt.
#define MK_ALT 0x0020

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4

// Standard clipboard formats used by drag and drop.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_UNICODETEXT 13
#define CF_HDROP 15

#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define TYMED_MFPICT 32
#define TYMED_ENHMF 64

#define DATADIR_GET 1
#define DATADIR_SET 2

struct DVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
};

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Streams and storages are only carried and released here.
struct IStream : IUnknown {
 protected:
  ~IStream() = default;
};
struct IStorage : IUnknown {
 protected:
  ~IStorage() = default;
};

struct STGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HANDLE hMetaFilePict;
    HANDLE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPWSTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

struct STATDATA;
struct IAdviseSink;

struct IEnumSTATDATA : IUnknown {
 protected:
  ~IEnumSTATDATA() = default;
};

struct IEnumFORMATETC : IUnknown {
  virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;

 protected:
  ~IDataObject() = default;
};

struct IDropSource : IUnknown {
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};

struct IDropTarget : IUnknown {
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINT point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

struct SHDRAGIMAGE {
  SIZE sizeDragImage;
  POINT ptOffset;
  HBITMAP hbmpDragImage;
  DWORD crColorKey;  // COLORREF
};

struct IDropTargetHelper : IUnknown {
  virtual HRESULT DragEnter(HWND target, IDataObject* data, POINT* point, DWORD effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT DragOver(POINT* point, DWORD effect) = 0;
  virtual HRESULT Drop(IDataObject* data, POINT* point, DWORD effect) = 0;
  virtual HRESULT Show(BOOL show) = 0;

 protected:
  ~IDropTargetHelper() = default;
};

struct IDragSourceHelper : IUnknown {
  virtual HRESULT InitializeFromBitmap(SHDRAGIMAGE* image, IDataObject* data) = 0;
  virtual HRESULT InitializeFromWindow(HWND window, POINT* point, IDataObject* data) = 0;

 protected:
  ~IDragSourceHelper() = default;
};

struct IBindCtx;
// Reference counting and QueryInterface for an object that answers one
// interface besides IUnknown; it deletes itself with its last reference.
template <class Interface, const IID& kInterfaceId>
class KestrinComObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kInterfaceId)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  KestrinComObject() = default;
  virtual ~KestrinComObject() = default;

 private:
  ULONG refs_ = 1;
};

struct IDataObjectAsyncCapability : IUnknown {
  virtual HRESULT SetAsyncMode(BOOL doOpAsync) = 0;
  virtual HRESULT GetAsyncMode(BOOL* isOpAsync) = 0;
  virtual HRESULT StartOperation(IBindCtx* reserved) = 0;
  virtual HRESULT InOperation(BOOL* inAsyncOp) = 0;
  virtual HRESULT EndOperation(HRESULT result, IBindCtx* reserved, DWORD effects) = 0;

 protected:
  ~IDataObjectAsyncCapability() = default;
};

// No component classes are registered: the answer is REGDB_E_CLASSNOTREG
// (CLASS_E_NOAGGREGATION with an outer object, E_POINTER without `object`)
// and *object is null.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Frees what a medium holds: a stream or storage is released; without a
// release object a global block is freed, a file name freed (the file is
// left in place) or a GDI object deleted; a release object is released.
// The medium is zeroed. A null medium is ignored.
void ReleaseStgMedium(STGMEDIUM* medium);

// Named clipboard formats: the same name (ignoring case) gives the same
// number in 0xC000..0xFFFF for the life of the process; 0 with
// ERROR_INVALID_PARAMETER for a null or empty name and ERROR_NOT_ENOUGH_MEMORY
// once the range is used up.
UINT RegisterClipboardFormatW(LPCWSTR name);
// The registered name of a format, truncated to `count` - 1 units; 0 for
// a standard or unknown format.
int GetClipboardFormatNameW(UINT format, LPWSTR name, int count);

// The clipboard. One thread at a time has it open (OpenClipboard fails
// with ERROR_ACCESS_DENIED while another has); reading and writing need it
// open (ERROR_CLIPBOARD_NOT_OPEN). SetClipboardData takes the global block
// (delayed rendering, a null block, is not supported); GetClipboardData
// gives a block the clipboard keeps. CF_TEXT (the ANSI code page) and
// CF_UNICODETEXT stand in for each other. On a display the text is the
// display's clipboard, shared with other programs: what the program puts
// there is offered when the clipboard closes, and another program's text
// is read when asked for.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The window that emptied the clipboard last, while its content is the
// program's own; null otherwise.
HWND GetClipboardOwner();

// The target of a window: E_INVALIDARG for a null target,
// DRAGDROP_E_INVALIDHWND for a window that does not exist and
// DRAGDROP_E_ALREADYREGISTERED for a second target. The layer holds a
// reference until RevokeDragDrop or the window's destruction.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
// DRAGDROP_E_INVALIDHWND for a null window, DRAGDROP_E_NOTREGISTERED when
// the window has no target.
HRESULT RevokeDragDrop(HWND window);

// The modal drag: DRAGDROP_S_DROP (effect: what the target's Drop chose,
// within `allowed`; DROPEFFECT_NONE when the button went up over no target
// or one that refused), DRAGDROP_S_CANCEL (Escape, or the source said so;
// effect DROPEFFECT_NONE), E_INVALIDARG for a null argument, or the error
// the source answered. Targets are found from the window under the pointer
// up through its parents. A WM_QUIT taken during the drag cancels it and
// is posted again.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect);

// An enumerator over a copy of `count` formats (E_INVALIDARG for a null
// list with a count, E_POINTER without `out`).
HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** out);

// ------------------------------------------------------ the layer's own
// The registered target of `window` or its nearest ancestor that has one,
// with a reference added (null when none). The display bridge delivers
// outside drops through it.
IDropTarget* KestrinFindDropTarget(HWND window);
// The window whose target that is (for DragEnter's ancestor walk).
HWND KestrinDropTargetWindow(HWND window);
// The key-state word of the calling thread's input: buttons, Shift,
// Control and Alt as MK_* bits.
DWORD KestrinDragKeyState();
