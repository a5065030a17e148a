// Files dropped from another X client: a small drag source written here
// with Xlib speaks the X drag-and-drop protocol to a layer window, answers
// the request for the file list, and reads the target's answers; the
// window's registered drop target must see the full paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinShellDrop.h"
#include "platform/WinUser.h"
#include "platform/detail/Utf.h"
#include "platform/x11/X11Backend.h"

namespace x11_dnd_test {

namespace {

constexpr const char16_t* kClass = u"KestrinX11DndTestClass";

// Records the calls and, at the drop, the files the data names.
class RecordingTarget final : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count is only kept, never acted on: the object lives on the test's stack, so reaching zero
  // must not delete it.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DragEnter(IDataObject* data, DWORD, POINT, DWORD* effect) override {
    calls.push_back("enter");
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Asks only whether a file list is on offer; the list itself is not read until Drop.
    offersFiles = data && data->QueryGetData(&files) == S_OK;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINT, DWORD* effect) override {
    calls.push_back("over");
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD, POINT, DWORD* effect) override {
    calls.push_back("drop");
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&files, &medium) == S_OK) {
      HDROP drop = reinterpret_cast<HDROP>(medium.hGlobal);
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // The first call returns the length without the terminator, so the string gets exactly
        // that size and the second call is told size + 1, its terminator falling on the string's
        // own. A fixed buffer would cut long paths.
        std::u16string name(DragQueryFileW(drop, i, nullptr, 0), u'\0');
        DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        dropped.push_back(kestrin::platform::Utf16ToUtf8(name));
      }
      // GetData hands the medium to the caller, who has to release it; the names are copied out by
      // then.
      ReleaseStgMedium(&medium);
    }
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  // Starts at 1 for the test's own hold, so a return to 1 after RevokeDragDrop shows that the
  // layer gave back every reference it took.
  ULONG refs = 1;
  bool offersFiles = false;
  std::vector<std::string> calls;
  std::vector<std::string> dropped;
};

std::string PercentEncoded(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that the shift and the table index stay in range above
  // 0x7F. A space becomes %20 and the two UTF-8 bytes of an e acute become %C3%A9; slashes stay,
  // as they separate the path's parts.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Plays the drag source over its own connection to the server, so the layer meets it as it would a
// foreign client. Both ends run in this one thread, which is why waiting is done in RunUntil by
// serving them in turn.
class X11Dnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run script starts a server: a backend that did not open is a failure.
    ASSERT_FALSE(KestrinIsHeadless()) << "the X11 backend did not open DISPLAY=" << std::getenv("DISPLAY");
    source_ = XOpenDisplay(nullptr);
    ASSERT_NE(source_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    // The order here has to match the names in Atom_, which finds an atom by its position.
    for (const char* name : {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
                             "XdndSelection", "XdndActionCopy", "text/uri-list"})
      atoms_.push_back(XInternAtom(source_, name, False));
    // Never mapped: it only gives the source an address for the target's answers and an owner for
    // the selection.
    sourceWindow_ = XCreateSimpleWindow(source_, DefaultRootWindow(source_), 0, 0, 1, 1, 0, 0, 0);
    // Owning XdndSelection is what makes the server send the target's request for the file list to
    // this connection.
    XSetSelectionOwner(source_, Atom_("XdndSelection"), sourceWindow_, CurrentTime);
    XFlush(source_);
  }
  void TearDown() override {
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    Pump();
    if (source_) XCloseDisplay(source_);
  }

  Atom Atom_(const char* name) const {
    static const char* names[] = {"XdndAware",    "XdndEnter",     "XdndPosition",   "XdndStatus",   "XdndDrop",
                                  "XdndFinished", "XdndSelection", "XdndActionCopy", "text/uri-list"};
    // Bounded by the atoms actually interned, so before SetUp has filled them the answer is 0, as
    // it is for an unknown name.
    for (size_t i = 0; i < atoms_.size(); ++i)
      if (std::string(names[i]) == name) return atoms_[i];
    return 0;
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void SendToTarget(::Window target, const char* type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = Atom_(type);
    // With format 32 Xlib keeps each item in a long, even where a long has 64 bits.
    e.xclient.format = 32;
    const long l[5] = {l0, l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
    // An empty event mask sends the event to the client that created the window, here the layer.
    XSendEvent(source_, target, False, NoEventMask, &e);
    // Xlib buffers requests, and without the flush the layer could wait for a message that never
    // left.
    XFlush(source_);
  }

  // Runs the layer and the source side by side until `wanted` arrives at
  // the source (or 5 s pass); the file list request is answered with `list`.
  bool RunUntil(const char* wanted, const std::string& list, XClientMessageEvent& got) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      // XNextEvent blocks on an empty queue, which would also stop the layer's pumping, so it is
      // called only while events are pending.
      while (XPending(source_)) {
        XEvent e;
        XNextEvent(source_, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = r.requestor;
          reply.xselection.selection = r.selection;
          reply.xselection.target = r.target;
          reply.xselection.time = r.time;
          // A zero property is the protocol's refusal; it is replaced only once the list has been
          // written for a text/uri-list request. The requestor is answered either way, so it is
          // not left waiting.
          reply.xselection.property = 0;
          if (r.target == Atom_("text/uri-list") && r.property) {
            XChangeProperty(source_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            reply.xselection.property = r.property;
          }
          XSendEvent(source_, r.requestor, False, NoEventMask, &reply);
          XFlush(source_);
        } else if (e.type == ClientMessage && e.xclient.message_type == Atom_(wanted)) {
          // Client messages of other types are read and dropped, so callers must wait for the
          // answers in the order they come. Later events stay queued for the next call.
          got = e.xclient;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  Display* source_ = nullptr;
  ::Window sourceWindow_ = 0;
  std::vector<Atom> atoms_;
  std::vector<HWND> created_;
};

TEST_F(X11Dnd, FilesFromAnotherClientReachTheDropTarget) {
  // A real file whose full path is longer than 260 units, with a space and
  // non-ASCII letters in it.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestrin dnd " + std::to_string(getpid()));
  std::filesystem::create_directories(folder / std::string(200, 'd'));
  const std::string file = (folder / std::string(200, 'd') / "r\xc3\xa9glage 1.jpg").string();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  struct Case {
    const char* name;
    std::string list;
    bool accepted;
    // Two positions are sent for each case: the first shows up as "enter", the second as "over". A
    // list that yields no local file ends in "leave" instead of "drop".
    std::vector<std::string> calls;
    std::vector<std::string> dropped;
  };
  // The first list opens with a comment line, which must not count as a file. The others fail on a
  // foreign host name and on an escape whose digits are not hexadecimal.
  const std::vector<Case> cases = {
      {"a local file", "# dragged\r\nfile://" + PercentEncoded(file) + "\r\n", true, {"enter", "over", "drop"}, {file}},
      {"another machine's file",
       "file://elsewhere.example" + PercentEncoded(file) + "\r\n",
       false,
       {"enter", "over", "leave"},
       {}},
      {"a bad escape", "file:///tmp/%zz\r\n", false, {"enter", "over", "leave"}, {}},
  };

  HWND window = CreateWindowExW(0, kClass, u"Kestrin drop target", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  created_.push_back(window);
  RecordingTarget target;
  ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
  const ::Window xwindow = kestrin::x11::X11WindowOf(window);
  ASSERT_NE(xwindow, 0u);
  Pump();

  // The window announces the protocol's version 5.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  ASSERT_EQ(XGetWindowProperty(source_, xwindow, Atom_("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                               &after, &bytes),
            Success);
  ASSERT_NE(bytes, nullptr);
  // Xlib returns format 32 properties as an array of long, hence the cast.
  EXPECT_EQ(*reinterpret_cast<long*>(bytes), 5);
  XFree(bytes);

  // A point inside the window, in root coordinates.
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  // The server does the conversion, so the point is right wherever the window really stands.
  XTranslateCoordinates(source_, xwindow, DefaultRootWindow(source_), 40, 30, &rootX, &rootY, &child);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.calls.clear();
    target.dropped.clear();
    // The version sits in the top byte, 5 << 24 being 0x05000000. The low bit is clear, which says
    // that the types, here just one, are all in the message itself.
    SendToTarget(xwindow, "XdndEnter", static_cast<long>(sourceWindow_), 5L << 24,
                 static_cast<long>(Atom_("text/uri-list")), 0, 0);
    // The root point is packed with x in the high 16 bits: 140, 130 becomes 140 * 65536 + 130 =
    // 9175170.
    SendToTarget(xwindow, "XdndPosition", static_cast<long>(sourceWindow_), 0, (long(rootX) << 16) | rootY, CurrentTime,
                 static_cast<long>(Atom_("XdndActionCopy")));
    XClientMessageEvent status{};
    ASSERT_TRUE(RunUntil("XdndStatus", c.list, status)) << "no XdndStatus came back";
    EXPECT_EQ(static_cast<::Window>(status.data.l[0]), xwindow);
    // Bit 0 means the target would take the drop. It is expected for the refused lists too, so
    // their refusal shows only in XdndFinished.
    EXPECT_EQ(status.data.l[1] & 1, 1);
    EXPECT_EQ(static_cast<Atom>(status.data.l[4]), Atom_("XdndActionCopy"));
    // A second position over the same window is a move within it.
    SendToTarget(xwindow, "XdndPosition", static_cast<long>(sourceWindow_), 0, (long(rootX + 5) << 16) | rootY,
                 CurrentTime, static_cast<long>(Atom_("XdndActionCopy")));
    ASSERT_TRUE(RunUntil("XdndStatus", c.list, status));
    SendToTarget(xwindow, "XdndDrop", static_cast<long>(sourceWindow_), 0, CurrentTime, 0, 0);
    XClientMessageEvent finished{};
    ASSERT_TRUE(RunUntil("XdndFinished", c.list, finished)) << "no XdndFinished came back";
    // Bit 0 reports whether the drop was taken, and the action must be zero when it was not.
    EXPECT_EQ(finished.data.l[1] & 1, c.accepted ? 1 : 0);
    EXPECT_EQ(static_cast<Atom>(finished.data.l[2]), c.accepted ? Atom_("XdndActionCopy") : Atom(0));
    EXPECT_TRUE(target.offersFiles);
    EXPECT_EQ(target.calls, c.calls);
    EXPECT_EQ(target.dropped, c.dropped);
  }
  EXPECT_EQ(RevokeDragDrop(window), S_OK);
  EXPECT_EQ(target.refs, 1u);
  std::filesystem::remove_all(folder);
}

}  // namespace

}  // namespace x11_dnd_test
