// A document window with a caption and frame, built from the framework's
// views as a program would, a message alert over it, and documents' windows
// selected and restored by the application, seen on the screen of a real X
// server with openbox. Each view is grabbed from the screen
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/X11Png.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CApplication.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CDialogs.h"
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

namespace x11_captioned_window_test {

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
  explicit X11CaptionedWindow(CProcess* process = new CProcess) : process_(process) {}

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
      for (int k = 0; k < 200 && process_->HasPendingWork(); ++k) process_->Pump(CProcess::kNeverBlock);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // A rectangle of the screen.
  Shot GrabRect(const RECT& r) {
    Shot shot;
    shot.width = r.right - r.left;
    shot.height = r.bottom - r.top;
    shot.client = RECT{0, 0, shot.width, shot.height};
    shot.pixels = x11_test::ScreenPixels(display_, r.left, r.top, shot.width, shot.height);
    if (shot.pixels.empty()) shot.pixels.assign(std::size_t(shot.width) * std::size_t(shot.height), 0);
    return shot;
  }

  // The window with its frame, read from the screen.
  Shot Grab(HWND window) {
    RECT frame{}, inner{};
    POINT corner{0, 0};
    GetWindowRect(window, &frame);
    GetClientRect(window, &inner);
    ClientToScreen(window, &corner);
    Shot shot = GrabRect(frame);
    shot.client = RECT{corner.x - frame.left, corner.y - frame.top, corner.x - frame.left + inner.right,
                       corner.y - frame.top + inner.bottom};
    return shot;
  }

  // Grabs until two grabs a while apart show the same client area (the
  // screen has caught up with the window), at most 5 s; a grab of a screen
  // rectangle compares all of it.
  Shot SteadyGrab(HWND window) {
    return Steady([&] { return Grab(window); });
  }
  Shot SteadyGrab(const RECT& r) {
    return Steady([&] { return GrabRect(r); });
  }
  Shot Steady(const std::function<Shot()>& grab) {
    Settle(300);
    Shot last = grab();
    for (int i = 0; i < 25; ++i) {
      Settle(200);
      Shot next = grab();
      if (next.SameClient(last)) return next;
      last = std::move(next);
    }
    ADD_FAILURE() << "the window kept changing";
    return last;
  }

  static void WritePng(const Shot& shot, const std::filesystem::path& file) {
    EXPECT_TRUE(x11_test::WriteRgb24Png(file, shot.width, shot.height, shot.pixels)) << file;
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

  std::unique_ptr<CProcess> process_;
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
  process_->PostEvent(new RunEvent([&] {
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

// A document shown in a captioned window of one colour.
class ColouredDocument : public CDocument {
 public:
  ColouredDocument(CExecutable* super, const CRectL& frame, std::uint32_t colour, const char* title)
      : CDocument(super, CObjID(), false) {
    CWindowDescription d;
    d.super = this;
    d.kind = kWin_Document;
    d.features = kWin_CanClose | kWin_CanMove | kWin_CanSize | kWin_CanMinimize | kWin_CanMaximize;
    d.placement = CWindowPlacement(kWinState_Normal, frame);
    window = std::make_unique<CWindow>(d);
    window->SetTitle(CString(title));
    new SolidPane(window.get(), CRectL{0, 0, frame.right - frame.left, frame.bottom - frame.top}, colour, "fill");
  }
  ~ColouredDocument() override { window.reset(); }
  CWindow* GetWindow() const override { return window.get(); }
  std::unique_ptr<CWindow> window;
};

// The same screen, with an application object behind the windows.
class X11DocumentWindows : public X11CaptionedWindow {
 protected:
  X11DocumentWindows() : X11CaptionedWindow(new CApplication) {}
  CApplication& App() { return static_cast<CApplication&>(*process_); }
};

TEST_F(X11DocumentWindows, AreSelectedAndRestoredOnScreen) {
  // Colours that read the same whichever way the red and blue bytes go.
  constexpr std::uint32_t kGreen = 0x30A030, kPurple = 0xA030A0;
  ColouredDocument green(&App(), CRectL{60, 60, 360, 300}, kGreen, "Green document");
  ColouredDocument purple(&App(), CRectL{200, 140, 500, 380}, kPurple, "Purple document");
  green.window->BeginExecution();
  Settle(300);
  purple.window->BeginExecution();
  const HWND greenWindow = green.window->GetHandle();
  ASSERT_NE(greenWindow, nullptr);
  ASSERT_NE(purple.window->GetHandle(), nullptr);
  // Both windows with their frames, and a point inside both.
  const RECT both{30, 20, 530, 420};
  auto overlap = [&] {
    const Shot shot = SteadyGrab(both);
    return shot.At(250 - both.left, 220 - both.top);
  };
  EXPECT_EQ(overlap(), kPurple);

  App().SelectDocumentWindow(&green);
  EXPECT_EQ(overlap(), kGreen) << "selected, the green window is in front";
  WritePng(SteadyGrab(both), std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "document_selected.png");

  ShowWindow(greenWindow, SW_MINIMIZE);
  Settle(500);
  ASSERT_TRUE(IsIconic(greenWindow));
  EXPECT_EQ(overlap(), kPurple) << "minimised, the green window is off the screen";
  App().SetCurrentDocument(&purple);
  App().RestoreDocumentWindow();
  Settle(300);
  EXPECT_TRUE(IsIconic(greenWindow)) << "only the current document's window is restored";
  App().SetCurrentDocument(&green);
  App().RestoreDocumentWindow();
  Settle(500);
  EXPECT_FALSE(IsIconic(greenWindow));
  EXPECT_EQ(overlap(), kGreen) << "restored, the green window is back in front";
  WritePng(SteadyGrab(both), std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "document_restored.png");
  green.window->EndExecution();
  purple.window->EndExecution();
}

// An error reported while a document is open: the platform has no message
// box of its own on a screen, so the alert is the framework's, over the
// document and counted among the modal windows while it is up.
TEST_F(X11DocumentWindows, ASystemAlertIsAnAlertWindowOverTheDocument) {
  ColouredDocument green(&App(), CRectL{60, 60, 560, 400}, 0x30A030, "Green document");
  green.window->BeginExecution();
  Settle(500);
  const CString message(CString::FromUTF8("The lens profile could not be saved.")),
      explanation(CString::FromUTF8("The disk is full. Free some space and try again.")),
      title(CString::FromUTF8("Saving “Green document”"));
  const CSystemAlertInfo info{3, 3, 0, message, explanation, title, AlertOk(), green.window->GetHandle()};
  std::int32_t modalCount = -1;
  process_->PostEvent(new RunEvent([&] {
    auto* alert = dynamic_cast<CMessageAlert*>(CWindow::FromHandle(GetActiveWindow()));
    ASSERT_NE(alert, nullptr);
    modalCount = CDesktop::Get(true)->GetModalCount();
    WritePng(SteadyGrab(RECT{40, 20, 1000, 440}),
             std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "system_alert.png");
    alert->GetButton(AlertOther())->Press();
  }));
  EXPECT_EQ(ShowSystemAlert(info), AlertOther());
  EXPECT_GE(modalCount, 1);
  EXPECT_EQ(CDesktop::Get(true)->GetModalCount(), 0);
  green.window->EndExecution();
}

}  // namespace

}  // namespace x11_captioned_window_test
