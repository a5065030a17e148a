// Files dropped from other programs through the X drag-and-drop protocol:
// every top-level announces the protocol; a drag over one is handed to the
// drop target registered for the window under the pointer as an
// IDataObject offering CF_HDROP. The file list (text/uri-list) is fetched
// when the drop happens, checked (local files only, bounded sizes) and
// turned into a drop block with full paths; a list that fails the checks
// refuses the drop.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinShellDrop.h"
#include "platform/x11/X11DndProtocol.h"
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {
namespace {

struct DndAtoms {
  Atom aware = 0, enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0;
  Atom selection = 0, typeList = 0, uriList = 0, property = 0, incr = 0;
  XdndActions actions;
};

DndAtoms g_atoms;

// The bigger of the bounds a dropped list and a type list may have.
constexpr long kMaxListLongs = (1 << 20) / 4;
constexpr long kMaxTypes = 256;

// The data of a drag from another program: CF_HDROP while the source
// offers a file list; the block itself once the drop has fetched it.
class XdndData final : public KestrinComObject<IDataObject, IID_IDataObject> {
 public:
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    if (const HRESULT r = QueryGetData(format); r != S_OK) return r;
    if (!block_) return E_UNEXPECTED;  // asked before the drop fetched the list
    // Each caller gets a block of its own to free.
    const SIZE_T size = GlobalSize(block_);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(copy), GlobalLock(block_), size);
    GlobalUnlock(block_);
    GlobalUnlock(copy);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    if (format->ptd) return DV_E_DVTARGETDEVICE;
    if (format->cfFormat != CF_HDROP || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    if (in && out) {
      *out = *in;
      out->ptd = nullptr;
    }
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    const FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &files, out);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  void SetBlock(HGLOBAL block) {
    if (block_) GlobalFree(block_);
    block_ = block;
  }

 private:
  ~XdndData() {
    if (block_) GlobalFree(block_);
  }
  HGLOBAL block_ = nullptr;
};

// The one drag from another program that can be over our windows.
struct Session {
  ::Window source = 0;
  ::Window xwindow = 0;  // our top-level the messages come to
  long version = 0;
  bool offersFiles = false;
  XdndData* data = nullptr;
  IDropTarget* target = nullptr;  // with a reference
  HWND targetWindow = nullptr;
  DWORD allowed = 0;
  DWORD effect = DROPEFFECT_NONE;
  POINT point{};
  bool dropping = false;
};

Session g_session;

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {0};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

void Send(::Window to, Atom type, const long (&l)[5]) {
  Display* d = X11Display();
  if (!d || !to) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

void SendStatus() {
  long l[5];
  EncodeXdndStatus(g_session.xwindow, g_session.effect != DROPEFFECT_NONE,
                   ActionForEffect(g_session.effect, g_atoms.actions), l);
  Send(g_session.source, g_atoms.status, l);
}

void SendFinished(bool accepted, DWORD effect) {
  if (g_session.version < 2) return;
  long l[5];
  EncodeXdndFinished(g_session.xwindow, accepted, ActionForEffect(effect, g_atoms.actions), l);
  Send(g_session.source, g_atoms.finished, l);
}

void LeaveTarget() {
  if (IDropTarget* t = g_session.target) {
    g_session.target = nullptr;
    t->DragLeave();
    t->Release();
  }
  g_session.targetWindow = nullptr;
  g_session.effect = DROPEFFECT_NONE;
}

void EndSession() {
  LeaveTarget();
  if (g_session.data) g_session.data->Release();
  g_session = Session{};
}

// The types the source offers: up to three in the message, else its list.
std::vector<Atom> OfferedTypes(const XdndEnter& enter) {
  std::vector<Atom> types(enter.types.begin(), enter.types.end());
  if (!enter.moreTypes) return types;
  Display* d = X11Display();
  Atom actualType = 0;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(d, enter.source, g_atoms.typeList, 0, kMaxTypes, False, XA_ATOM, &actualType, &actualFormat,
                         &count, &after, &bytes) == Success &&
      bytes) {
    if (actualType == XA_ATOM && actualFormat == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(bytes);  // format 32 arrives as longs
      types.assign(atoms, atoms + count);
    }
    XFree(bytes);
  }
  return types;
}

// The window under a root point within the top-level the drag is over.
HWND WindowUnder(HWND top, POINT point) {
  HWND under = WindowFromPoint(point);
  if (under && GetAncestor(under, GA_ROOT) == top) return under;
  return top;
}

void OnEnter(const XClientMessageEvent& e) {
  XdndEnter enter;
  if (!DecodeXdndEnter(e.data.l, enter)) return;
  EndSession();
  g_session.source = enter.source;
  g_session.xwindow = e.window;
  g_session.version = enter.version;
  for (Atom t : OfferedTypes(enter))
    if (t == g_atoms.uriList) g_session.offersFiles = true;
  if (g_session.offersFiles) g_session.data = new XdndData;
}

void OnPosition(const XClientMessageEvent& e) {
  XdndPosition position;
  if (!DecodeXdndPosition(e.data.l, position) || position.source != g_session.source || g_session.dropping) return;
  g_session.point = POINT{position.rootX, position.rootY};
  g_session.allowed = EffectsForAction(position.action, g_atoms.actions);
  HWND top = X11HwndOf(e.window);
  IDropTarget* target = nullptr;
  HWND under = nullptr;
  if (top && g_session.offersFiles) {
    under = WindowUnder(top, g_session.point);
    target = KestrinFindDropTarget(under);
  }
  // The pointer is held by the source: the left button is down.
  const DWORD keys = MK_LBUTTON;
  DWORD effect = g_session.allowed;
  if (target && target == g_session.target) {
    target->Release();
    if (FAILED(target->DragOver(keys, g_session.point, &effect))) effect = DROPEFFECT_NONE;
  } else {
    LeaveTarget();
    if (target) {
      g_session.target = target;
      g_session.targetWindow = under;
      if (FAILED(target->DragEnter(g_session.data, keys, g_session.point, &effect))) effect = DROPEFFECT_NONE;
    } else {
      effect = DROPEFFECT_NONE;
    }
  }
  g_session.effect = effect & g_session.allowed;
  SendStatus();
}

void OnLeave(const XClientMessageEvent& e) {
  if (DecodeXdndLeave(e.data.l) != g_session.source) return;
  EndSession();
}

void OnDrop(const XClientMessageEvent& e) {
  XdndDrop drop;
  if (!DecodeXdndDrop(e.data.l, drop) || drop.source != g_session.source) return;
  if (!g_session.target || g_session.effect == DROPEFFECT_NONE || !g_session.data) {
    SendFinished(false, DROPEFFECT_NONE);
    EndSession();
    return;
  }
  g_session.dropping = true;
  XConvertSelection(X11Display(), g_atoms.selection, g_atoms.uriList, g_atoms.property, g_session.xwindow,
                    drop.time ? drop.time : CurrentTime);
  XFlush(X11Display());
}

// The dropped list, read and removed from our window; empty with an error
// when it is missing, of another type or too big.
std::string ReadList(::Window window, Atom property, std::string& error) {
  Display* d = X11Display();
  Atom actualType = 0;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  std::string text;
  if (XGetWindowProperty(d, window, property, 0, kMaxListLongs, True, AnyPropertyType, &actualType, &actualFormat,
                         &count, &after, &bytes) != Success) {
    error = "the file list could not be read";
    return text;
  }
  if (actualType == g_atoms.incr)
    error = "the file list is too big";  // sent in pieces: far beyond the bound
  else if (actualFormat != 8 || !bytes)
    error = "the file list has the wrong format";
  else if (after > 0)
    error = "the file list is too big";
  else
    text.assign(reinterpret_cast<const char*>(bytes), count);
  if (bytes) XFree(bytes);
  return text;
}

bool OnSelection(const XSelectionEvent& e) {
  if (!g_session.dropping || e.requestor != g_session.xwindow || e.selection != g_atoms.selection) return false;
  std::string error;
  std::string text;
  if (e.property == 0)
    error = "the source gave no file list";
  else
    text = ReadList(e.requestor, e.property, error);
  UriListResult list;
  if (error.empty()) {
    list = ParseUriList(text, HostName());
    error = list.error;
  }
  HGLOBAL block = nullptr;
  if (error.empty()) {
    POINT client = g_session.point;
    if (g_session.targetWindow) ScreenToClient(g_session.targetWindow, &client);
    block = KestrinCreateDropFiles(list.paths, client, FALSE);
    if (!block) error = "the file list could not be kept";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "kestrin: a drop from another program was refused: %s\n", error.c_str());
    SendFinished(false, DROPEFFECT_NONE);
    EndSession();
    return true;
  }
  g_session.data->SetBlock(block);
  IDropTarget* target = g_session.target;
  g_session.target = nullptr;
  DWORD effect = g_session.allowed;
  if (FAILED(target->Drop(g_session.data, 0, g_session.point, &effect))) effect = DROPEFFECT_NONE;
  target->Release();
  effect &= g_session.allowed;
  SendFinished(effect != DROPEFFECT_NONE, effect);
  EndSession();
  return true;
}

// Drop targets run program code; nothing of it may escape into the event
// dispatch, so a failure ends the drag as refused.
template <class F>
bool Guarded(F&& handler) {
  try {
    return handler();
  } catch (...) {
    std::fprintf(stderr, "kestrin: a drop target failed; the drop from another program is refused\n");
    try {
      if (g_session.source) SendFinished(false, DROPEFFECT_NONE);
      EndSession();
    } catch (...) {
      g_session = Session{};  // give up the references rather than throw again
    }
    return true;
  }
}

}  // namespace

void X11DndOpened(Display* display) {
  g_atoms.aware = XInternAtom(display, "XdndAware", False);
  g_atoms.enter = XInternAtom(display, "XdndEnter", False);
  g_atoms.position = XInternAtom(display, "XdndPosition", False);
  g_atoms.status = XInternAtom(display, "XdndStatus", False);
  g_atoms.leave = XInternAtom(display, "XdndLeave", False);
  g_atoms.drop = XInternAtom(display, "XdndDrop", False);
  g_atoms.finished = XInternAtom(display, "XdndFinished", False);
  g_atoms.selection = XInternAtom(display, "XdndSelection", False);
  g_atoms.typeList = XInternAtom(display, "XdndTypeList", False);
  g_atoms.uriList = XInternAtom(display, "text/uri-list", False);
  g_atoms.property = XInternAtom(display, "KESTRIN_DROPPED_FILES", False);
  g_atoms.incr = XInternAtom(display, "INCR", False);
  g_atoms.actions.copy = XInternAtom(display, "XdndActionCopy", False);
  g_atoms.actions.move = XInternAtom(display, "XdndActionMove", False);
  g_atoms.actions.link = XInternAtom(display, "XdndActionLink", False);
}

void X11DndWindowCreated(HWND, ::Window xwindow) {
  const Atom version = kXdndVersion;
  XChangeProperty(X11Display(), xwindow, g_atoms.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
}

void X11DndWindowDestroyed(HWND, ::Window xwindow) {
  if (g_session.xwindow != xwindow) return;
  Guarded([] {
    if (g_session.dropping) SendFinished(false, DROPEFFECT_NONE);
    EndSession();
    return true;
  });
}

bool X11DndOnClientMessage(XClientMessageEvent& event) {
  if (event.format != 32 || !g_atoms.enter) return false;
  const Atom type = event.message_type;
  return Guarded([&] {
    if (type == g_atoms.enter)
      OnEnter(event);
    else if (type == g_atoms.position)
      OnPosition(event);
    else if (type == g_atoms.leave)
      OnLeave(event);
    else if (type == g_atoms.drop)
      OnDrop(event);
    else
      return false;
    return true;
  });
}

bool X11DndOnSelectionNotify(XSelectionEvent& event) {
  return Guarded([&] { return OnSelection(event); });
}

bool X11DndOnSelectionRequest(XSelectionRequestEvent&) { return false; }

}  // namespace kestrin::x11
