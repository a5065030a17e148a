// A document window with a caption and frame, built from the framework's
// views as a program would, and a message alert over it, seen on the screen
// of a real X server with openbox. Each view is grabbed from the screen
// with its whole frame and compared with a golden picture in
// tests/data/x11 (a person looks at those); the manager's frame and title
// are kept in the pictures but left out of the comparison.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/widgets/CCustomScrollbar.h"
#include "framework/windows/CMessageAlert.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CScrollPane.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CSizeBar.h"
#include "framework/windows/CWindow.h"
#include "framework/windows/CZoomPane.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "tests/support/RunProgram.h"

namespace {

using namespace Tarvo;

class SolidPane : public CPane {
 public:
  SolidPane(CView* super, const CRectL& frame, std::uint32_t colour, const char* id)
      : CPane(super, frame, 0, kBind_Fixed, CObjID(id)), fColour(colour) {}
  void DrawContents(const CViewRegion& region) override {
    GetPort()->FillRegion(region.GetRegion(), CFillTool(CColor(fColour), 0));
  }

 private:
  std::uint32_t fColour;
};

// 20-pixel squares over the whole content, so that a stale copy left by a
// scroll breaks the pattern.
class CheckerPane : public CScrollPane {
 public:
  using CScrollPane::CScrollPane;
  void DrawContents(const CViewRegion& region) override {
    CSystemPort* port = GetPort();
    port->FillRegion(region.GetRegion(), CFillTool(CColor(0xFFFFFF), 0));
    for (std::int32_t y = fBounds.top; y < fBounds.bottom; y += 20)
      for (std::int32_t x = fBounds.left; x < fBounds.right; x += 20)
        if (((x - fBounds.left) / 20 + (y - fBounds.top) / 20) % 2 == 0)
          port->FillRect(CRectL(x, y, x + 20, y + 20), CFillTool(CColor(0x3060A0), 0));
  }
};

class ZoomChecker : public CZoomPane {
 public:
  ZoomChecker(CView* super, const CRectL& frame)
      : CZoomPane(super, frame, kBind_Scrollable, kView_DrawParts, 400, 300, CObjID(), 0.5, kDefaultZoomMin,
                  kDefaultZoomMax) {}
  void DrawContents(const CViewRegion& region) override {
    CZoomPane::DrawContents(region);
    const CRectL& c = GetContent();
    for (int y = c.top; y < c.bottom; y += 50)
      for (int x = c.left; x < c.right; x += 50) {
        if (((x + y) / 50) % 2 == 0) continue;
        const CRectL cell{x, y, std::min(x + 50, c.right), std::min(y + 50, c.bottom)};
        GetPort()->FillRect(ContentRectToView(cell, &SnapNearest), CFillTool(CColor(0xC06030u), 0));
      }
  }
};

class RunEvent : public CProcessEvent {
 public:
  explicit RunEvent(std::function<void()> run) : fRun(std::move(run)) {}
  void Run() override { fRun(); }

 private:
  std::function<void()> fRun;
};

// A window's frame as the screen shows it, and where its client area lies.
struct Shot {
  int width = 0, height = 0;
  RECT client{};  // within the shot
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  bool SameClient(const Shot& other) const {
    if (width != other.width || height != other.height) return false;
    for (int y = client.top; y < client.bottom; ++y)
      for (int x = client.left; x < client.right; ++x)
        if (At(x, y) != other.At(x, y)) return false;
    return true;
  }
};

class X11CaptionedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(KestrinIsHeadless()) << "the X11 backend did not open DISPLAY=" << std::getenv("DISPLAY");
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    static const bool installed = (InstallWidgets(), true);
    (void)installed;
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // Pumps for a while, so that the window manager's moves and the repaints
  // they cause are done.
  void Settle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      for (int k = 0; k < 200 && process_.HasPendingWork(); ++k) process_.Pump(CProcess::kNeverBlock);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The window with its frame, read from the screen.
  Shot Grab(HWND window) {
    Shot shot;
    RECT frame{}, inner{};
    POINT corner{0, 0};
    GetWindowRect(window, &frame);
    GetClientRect(window, &inner);
    ClientToScreen(window, &corner);
    shot.width = frame.right - frame.left;
    shot.height = frame.bottom - frame.top;
    shot.client = RECT{corner.x - frame.left, corner.y - frame.top, corner.x - frame.left + inner.right,
                       corner.y - frame.top + inner.bottom};
    shot.pixels.assign(std::size_t(shot.width) * std::size_t(shot.height), 0);
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), frame.left, frame.top, static_cast<unsigned>(shot.width),
                  static_cast<unsigned>(shot.height), AllPlanes, ZPixmap);
    if (!image) return shot;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] =
            static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
  }

  // Grabs until two grabs a while apart show the same client area (the
  // screen has caught up with the window), at most 5 s.
  Shot SteadyGrab(HWND window) {
    Settle(300);
    Shot last = Grab(window);
    for (int i = 0; i < 25; ++i) {
      Settle(200);
      Shot next = Grab(window);
      if (next.SameClient(last)) return next;
      last = std::move(next);
    }
    ADD_FAILURE() << "the window kept changing";
    return last;
  }

  static void WritePng(const Shot& shot, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < shot.height; ++y)
      std::memcpy(data + std::size_t(y) * std::size_t(stride), &shot.pixels[std::size_t(y) * std::size_t(shot.width)],
                  std::size_t(shot.width) * 4);
    cairo_surface_mark_dirty(surface);
    EXPECT_EQ(cairo_surface_write_to_png(surface, file.string().c_str()), CAIRO_STATUS_SUCCESS) << file;
    cairo_surface_destroy(surface);
  }

  // Compares the client area with tests/data/x11/<name>.png (written
  // instead when KESTRIN_WRITE_GOLDENS is set); the shot is kept among the
  // build's artifacts for a look.
  static void ExpectMatchesGolden(const Shot& shot, const std::string& name) {
    const std::filesystem::path golden =
        std::filesystem::path(KESTRIN_SOURCE_DIR) / "tests" / "data" / "x11" / (name + ".png");
    WritePng(shot, std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / (name + ".png"));
    if (std::getenv("KESTRIN_WRITE_GOLDENS")) {
      WritePng(shot, golden);
      return;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.string().c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "missing golden " << golden;
    const int width = cairo_image_surface_get_width(expected), height = cairo_image_surface_get_height(expected);
    ASSERT_EQ(width, shot.width) << name;
    ASSERT_EQ(height, shot.height) << name;
    const RECT& c = shot.client;
    const int stride = cairo_image_surface_get_stride(expected);
    const unsigned char* data = cairo_image_surface_get_data(expected);
    int differences = 0, firstX = -1, firstY = -1;
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) {
        std::uint32_t v = 0;
        std::memcpy(&v, data + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4, 4);
        if ((v & 0xFFFFFF) != shot.At(x, y) && differences++ == 0) firstX = x - c.left, firstY = y - c.top;
      }
    cairo_surface_destroy(expected);
    EXPECT_EQ(differences, 0) << name << ": first difference at client (" << firstX << ", " << firstY << ")";
  }

  // The _MOTIF_WM_HINTS of the top-level window of a title.
  std::vector<unsigned long> MotifHints(const std::string& title) {
    const std::string info = kestrin_test::ProgramOutput({"xwininfo", "-name", title});
    const auto at = info.find("Window id: 0x");
    if (at == std::string::npos) return {};
    const ::Window xid = std::strtoul(info.c_str() + at + 11, nullptr, 16);
    const Atom atom = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, xid, atom, 0, 5, False, atom, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);  // format 32 arrives as longs
      values.assign(v, v + count);
    }
    if (data) XFree(data);
    return values;
  }

  CProcess process_;
  Display* display_ = nullptr;
};

TEST_F(X11CaptionedWindow, ViewsAndAlertDrawAsSeenOnScreen) {
  CWindowDescription d;
  d.kind = kWin_Document;
  d.features = kWin_CanClose | kWin_CanMove | kWin_CanSize | kWin_CanTarget | kWin_HasSizeBox | kWin_CanMaximize;
  d.placement = CWindowPlacement(kWinState_Normal, CRectL{40, 40, 700, 500});
  CWindow window(d);
  window.SetTitle(CString::FromUTF8("Lens profile — Ünïcødé title"));
  new CStaticText(
      &window, CRectL{12, 8, 640, 26}, 0, kBind_Fixed, CObjID(),
      CString::FromUTF8("Static text in the UI font: The quick brown fox jumps over the lazy dog 0123456789 "
                        "äöü ß €"));
  static CFont big(CString::FromUTF8("Sans"), 20, 1, 0);
  auto* heading = new CStaticText(&window, CRectL{12, 28, 640, 56}, 0, kBind_Fixed, CObjID(),
                                  CString::FromUTF8("Bold 20 px heading — Tarvo views"));
  heading->SetTextFont(&big);
  new CPushButton(&window, CRectL{440, 420, 530, 444}, 0, 0, CObjID("ok"), nullptr, "OK", true, false);
  new CPushButton(&window, CRectL{540, 420, 640, 444}, 0, 0, CObjID("cancel"), nullptr, "Cancel", false, true);
  auto* scroller = new CScroller(&window, CRectL(12, 64, 312, 304), 0, kBind_Fixed, CObjID(), CRectL(0),
                                 kScroller_AllControls | kScroller_WellFrame, kFrameEmpty, kScrollbarStyle_Default);
  CRectL r;
  scroller->GetInteriorRect(r, kInterior_ScrollerPane);
  auto* pane = new CheckerPane(scroller, r, kView_Target | kView_Bullseye, kBind_Sizeable | kBind_Scrollable, 600, 500,
                               CObjID("content"));
  auto* zoomScroller = new CScroller(&window, CRectL(330, 64, 640, 304), 0, kBind_Fixed, CObjID(), CRectL(0),
                                     kScroller_AllControls | kScroller_WellFrame, kFrameEmpty, kScrollbarStyle_Default);
  zoomScroller->GetInteriorRect(r, kInterior_ScrollerPane);
  new ZoomChecker(zoomScroller, r);
  new SolidPane(&window, CRectL(12, 316, 212, 408), 0x30A030, "left");
  new SolidPane(&window, CRectL(219, 316, 420, 408), 0x3030A0, "right");
  new CSizeBar(&window, CRectL(212, 316, 219, 408), 0, kBind_Fixed, CObjID(), CObjID("left"), CObjID("right"),
               kSizeBar_Vertical, kSizeBar_SnapRight, 0, 0, 0, false);
  window.BeginExecution();
  const HWND handle = window.GetHandle();
  ASSERT_NE(handle, nullptr);
  Settle(1000);

  // Scrolled after it first showed: the scroll copies what it can, and no
  // stale copy of the content may stay.
  pane->ScrollTo(CPointL{40, 30}, true, false);
  window.UpdateNow();
  ExpectMatchesGolden(SteadyGrab(handle), "captioned_window");

  // The alert over it, with every part it can show.
  CMessageAlert alert(nullptr, 3, 3, CString::FromUTF8("Do you want to save the changes to “Untitled”?"),
                      CString::FromUTF8("Your changes will be lost if you don’t save them. This explanation is long "
                                        "enough to wrap onto a second line of the alert."),
                      CString::FromUTF8("Save changes"), CObjID("Tarvo/Alert/Ok"), true, false, false);
  process_.PostEvent(new RunEvent([&] {
    ExpectMatchesGolden(SteadyGrab(alert.GetHandle()), "captioned_alert");
    // Its frame is to offer a close box alone: the manager is told so in
    // the decorations as well as the functions (openbox draws its buttons
    // whatever it is told, so this is read back rather than seen).
    const std::vector<unsigned long> motif = MotifHints("Save changes");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[0], 3u) << "functions and decorations";
    EXPECT_EQ(motif[1], 4u | 32u) << "move and close";
    EXPECT_EQ(motif[2], 2u | 8u) << "border and title, no menu, minimise or maximise box";
    alert.GetButton(CObjID("Tarvo/Alert/Ok"))->Press();
  }));
  CObjID result;
  alert.Run(result, nullptr);
  EXPECT_EQ(result, CObjID("Tarvo/Alert/Ok"));
  Settle(300);

  // Made larger by the program, then scrolled again.
  MoveWindow(handle, 60, 50, 720, 540, TRUE);
  Settle(500);
  pane->ScrollTo(CPointL{100, 120}, true, false);
  window.UpdateNow();
  ExpectMatchesGolden(SteadyGrab(handle), "captioned_window_resized");
}

}  // namespace
