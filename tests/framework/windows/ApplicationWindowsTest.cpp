// The application object's window operations through real framework
// windows: documents become current and are forgotten, a document's window
// is brought to the front and restored from the task bar, the owner handle
// comes from the main window or the current document's window (and a
// modal window nobody owns is owned by it), tip texts
// go to the window that shows the view, Return that
// nobody took in a floating window goes back to the window it floats over,
// and native alerts count among the desktop's modal windows and, on a
// screen, are the framework's own alert windows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CApplication.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CMessageAlert.h"
#include "framework/windows/CWindowDesktopHost.h"
#include "platform/WinUser.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo::test {
namespace {

CWindowDescription Describe(CMessenger* super, std::int32_t kind, const CRectL& frame) {
  CWindowDescription d;
  d.super = super;
  d.kind = kind;
  d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove | kWin_CanSize | kWin_CanMinimize | kWin_CanMaximize;
  d.placement = CWindowPlacement(kWinState_Normal, frame);
  return d;
}

class TestApplication : public CApplication {
 public:
  void CurrentDocumentChanged(CExecutable* now, CExecutable* old) override { changes.emplace_back(now, old); }
  CExecutable* CreateMainWindow() override {
    return makesMainWindow ? new CWindow(Describe(this, kWin_Document, CRectL{500, 20, 700, 200})) : nullptr;
  }
  void UpdateMenus(bool, bool) override { ++menuUpdates; }
  std::vector<std::pair<CExecutable*, CExecutable*>> changes;
  bool makesMainWindow = false;
  int menuUpdates = 0;
};

// A document shown in one window of its own.
class WindowDocument : public CDocument {
 public:
  explicit WindowDocument(CExecutable* super, const CRectL& frame = CRectL{20, 20, 320, 220})
      : CDocument(super, CObjID(), false) {
    window = std::make_unique<CWindow>(Describe(this, kWin_Document, frame));
  }
  ~WindowDocument() override { window.reset(); }
  CWindow* GetWindow() const override { return window.get(); }
  std::unique_ptr<CWindow> window;
};

// The frontmost top-level window.
HWND Front(HWND any) { return GetWindow(any, GW_HWNDFIRST); }

// A pane that can hold the target.
class TargetPane : public CPane {
 public:
  TargetPane(CView* super, const CRectL& frame)
      : CPane(super, frame, kView_Target | kView_Bullseye, kBind_Fixed, CObjID()) {}
};

class ApplicationWindowsTest : public HeadlessTest {};

TEST_F(ApplicationWindowsTest, DocumentsBecomeCurrentAndLendTheirWindow) {
  TestApplication app;
  EXPECT_EQ(app.GetOwnerHandle(), nullptr);
  auto document = std::make_unique<WindowDocument>(&app);
  WindowDocument* d = document.get();
  // No native window yet: the question goes nowhere rather than in circles
  // between the document and the application.
  ASSERT_TRUE(d->TakeTarget(true));
  EXPECT_EQ(app.GetCurrentDocument(), d);
  EXPECT_EQ(d->GetOwnerHandle(), nullptr);
  EXPECT_EQ(app.GetOwnerHandle(), nullptr);

  d->window->BeginExecution();
  // The target chain of the window's views passes through the document.
  auto* pane = new TargetPane(d->window.get(), CRectL{10, 10, 100, 40});
  EXPECT_TRUE(pane->TakeTarget(true));
  EXPECT_TRUE(d->IsInTargetChain());
  const HWND window = d->window->GetHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(d->GetOwnerHandle(), window);
  EXPECT_EQ(app.GetOwnerHandle(), window);

  // The main window goes before the current document.
  app.makesMainWindow = true;
  app.BeginExecution();
  auto* main = dynamic_cast<CWindow*>(app.GetMainWindow());
  ASSERT_NE(main, nullptr);
  ASSERT_NE(main->GetHandle(), nullptr);
  EXPECT_EQ(app.GetOwnerHandle(), main->GetHandle());
  app.EndExecution();
  EXPECT_EQ(app.GetMainWindow(), nullptr);

  // Deleted, it is forgotten.
  using Change = std::pair<CExecutable*, CExecutable*>;
  const std::vector<Change> changes{{d, nullptr}, {nullptr, d}};
  document.reset();
  EXPECT_EQ(app.GetCurrentDocument(), nullptr);
  EXPECT_EQ(app.changes, changes);
}

// An application whose main window lives in a document, as the program's
// does, rather than being the one CreateMainWindow made.
class DocumentMainApplication : public TestApplication {
 public:
  CExecutable* GetMainWindow() const override { return main; }
  CExecutable* main = nullptr;
};

TEST_F(ApplicationWindowsTest, AModalWindowNobodyOwnsBelongsToTheMainWindow) {
  DocumentMainApplication app;
  WindowDocument document(&app);
  document.window->BeginExecution();
  app.main = document.window.get();
  const HWND main = document.window->GetHandle();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(app.GetOwnerHandle(), main);
  // A dialog and an alert made without a super are owned by it, so that
  // the window manager keeps them above it; a document window is not.
  for (const std::int32_t kind : {kWin_Dialog, kWin_Alert, kWin_Document}) {
    SCOPED_TRACE(kind);
    CWindow window(Describe(nullptr, kind, CRectL{40, 40, 240, 160}));
    window.BeginExecution();
    ASSERT_NE(window.GetHandle(), nullptr);
    EXPECT_EQ(GetWindow(window.GetHandle(), GW_OWNER), kind == kWin_Document ? nullptr : main);
    window.EndExecution();
  }
}

TEST_F(ApplicationWindowsTest, TheDocumentWindowComesToTheFrontAndBackFromTheTaskBar) {
  TestApplication app;
  WindowDocument document(&app), other(&app, CRectL{60, 60, 360, 260});
  CDocument windowless(&app, CObjID(), false);
  document.window->BeginExecution();
  other.window->BeginExecution();
  const HWND mine = document.window->GetHandle(), theirs = other.window->GetHandle();
  Pump();
  ASSERT_EQ(Front(mine), theirs);

  // Selecting brings the window up; a document without a window, or none,
  // changes nothing.
  app.SelectDocumentWindow(&windowless);
  app.SelectDocumentWindow(nullptr);
  Pump();
  EXPECT_EQ(Front(mine), theirs);
  app.SelectDocumentWindow(&document);
  Pump();
  EXPECT_EQ(Front(mine), mine);
  EXPECT_TRUE(document.window->IsViewActive());

  // Restoring shows the current document's window normally when it is
  // minimised, and only then.
  const struct {
    const char* name;
    int show;            // how the window is before
    CDocument* current;  // the current document
    bool iconicAfter, zoomedAfter;
  } cases[] = {
      {"minimised and current", SW_MINIMIZE, &document, false, false},
      {"minimised, another document current", SW_MINIMIZE, &other, true, false},
      {"minimised, no current document", SW_MINIMIZE, nullptr, true, false},
      {"maximised stays so", SW_MAXIMIZE, &document, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowWindow(mine, SW_SHOWNORMAL);
    ShowWindow(mine, c.show);
    Pump();
    app.SetCurrentDocument(c.current);
    app.RestoreDocumentWindow();
    Pump();
    EXPECT_EQ(IsIconic(mine) != FALSE, c.iconicAfter);
    EXPECT_EQ(IsZoomed(mine) != FALSE, c.zoomedAfter);
    EXPECT_TRUE(IsWindowVisible(mine));
  }

  // The application in front: its owner window, the current document's,
  // comes back from the task bar.
  ShowWindow(mine, SW_MINIMIZE);
  app.SetCurrentDocument(&document);
  app.BringToFront();
  Pump();
  EXPECT_FALSE(IsIconic(mine));
}

// A window that keeps the tip texts it is handed.
class TipWindow : public CWindow {
 public:
  TipWindow() : CWindow(Describe(nullptr, kWin_Document, CRectL{20, 20, 220, 120})) {}
  void ShowTipText(const CString& text) override { tips.push_back(text.ToUTF8String()); }
  std::vector<std::string> tips;
};

TEST_F(ApplicationWindowsTest, TipTextsGoToTheViewsWindow) {
  TestApplication app;
  TipWindow window;
  auto* pane = new SolidPane(&window, CRectL{10, 10, 60, 40}, 0x808080);
  SolidPane loose(nullptr, CRectL{0, 0, 10, 10}, 0x808080);
  app.ShowTipText(CString("Focal length"), pane);
  app.ShowTipText(CString("Nowhere"), &loose);
  app.ShowTipText(CString("Nobody"), nullptr);
  app.ShowTipText(CString("Itself"), &window);
  EXPECT_EQ(window.tips, (std::vector<std::string>{"Focal length", "Itself"}));
}

TEST_F(ApplicationWindowsTest, ReturnNobodyTookInAFloatingWindowGoesBackToItsOwner) {
  TestApplication app;
  CWindow owner(Describe(&app, kWin_Document, CRectL{20, 20, 320, 220}));
  CWindow palette(Describe(&owner, kWin_Palette, CRectL{340, 20, 440, 120}));
  CWindow cover(Describe(&app, kWin_Document, CRectL{40, 40, 340, 240}));
  auto* inOwner = new TargetPane(&owner, CRectL{10, 10, 100, 40});
  auto* inPalette = new TargetPane(&palette, CRectL{10, 10, 60, 40});
  owner.BeginExecution();
  palette.BeginExecution();
  cover.BeginExecution();
  Pump();
  ASSERT_TRUE(palette.GetWindowState() & CWindow::kWS_Floating);
  ASSERT_EQ(palette.GetOwnerWindow(), &owner);

  const struct {
    const char* name;
    CPane* target;
    CWindow* keyWindow;
    bool handled;  // and the target left the window, and its owner came up
  } cases[] = {
      {"in the palette", inPalette, &palette, true},
      {"in an ordinary window", inOwner, &owner, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The owner active (its palette with it) under a window that was
    // raised without taking the activation.
    SetActiveWindow(owner.GetHandle());
    SetWindowPos(cover.GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Pump();
    ASSERT_EQ(Front(owner.GetHandle()), cover.GetHandle());
    ASSERT_TRUE(c.target->TakeTarget(true));
    const bool handled = c.keyWindow->TranslateKeyMessage(CNativeMessage{WM_KEYDOWN, VK_RETURN, 0x1C0001}, true);
    Pump();
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(CMessenger::GetCurrentTarget() != c.target, c.handled);
    EXPECT_FALSE(c.target->IsInTargetChain() && c.handled);
    EXPECT_EQ(Front(cover.GetHandle()) != cover.GetHandle(), c.handled);
  }
  palette.EndExecution();
  owner.EndExecution();
  cover.EndExecution();
}

// Records the desktop's modal count while its box is up.
class CountingHost : public CHeadlessDesktopHost {
 public:
  int ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) override {
    const CDesktop* desktop = CDesktop::Get(false);
    countsDuringBox.push_back(desktop ? desktop->GetModalCount() : -1);
    return CHeadlessDesktopHost::ShowMessageBox(owner, text, title, style);
  }
  std::vector<std::int32_t> countsDuringBox;
};

TEST_F(ApplicationWindowsTest, NativeAlertsCountAmongTheModalWindows) {
  CountingHost recording;
  SetDesktopHost(&recording);
  TestApplication app;
  // The first window puts the windowing layer's host over the one in place.
  TestWindow window(10, 10, 100, 80);
  ASSERT_EQ(&GetDesktopHost(), &GetWindowDesktopHost());
  EXPECT_EQ(&GetWindowDesktopHost().GetInner(), &recording);
  GetDesktopService().Reset();
  CDesktop* desktop = CDesktop::Get(true);
  ASSERT_NE(desktop, nullptr);
  ASSERT_EQ(desktop->GetModalCount(), 0);

  const CString message("Disk full"), none;
  const CSystemAlertInfo info{0, 4, 0, message, none, none, CObjID(), nullptr};
  EXPECT_EQ(ShowSystemAlert(info), AlertOk());
  EXPECT_EQ(app.menuUpdates, 2) << "on the first modal window and after the last";
  EXPECT_EQ(desktop->GetModalCount(), 0);

  // Over a modal window the alert counts too, and the menus stay as they
  // are on both sides of it.
  TestWindow modal(200, 10, 100, 80);
  modal.CreateNative();
  modal.SetModal(true);
  modal.Show();
  const int updates = app.menuUpdates;
  ShowSystemAlert(info);
  EXPECT_EQ(app.menuUpdates, updates);
  modal.Hide();
  EXPECT_EQ(recording.countsDuringBox, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(recording.GetBoxes().size(), 2u);
  EXPECT_EQ(recording.GetModalDepth(), 0);

  // The application's activation reaches the desktop.
  app.Deactivate();
  EXPECT_FALSE(desktop->IsApplicationActive());
  app.Activate(true);
  EXPECT_TRUE(desktop->IsApplicationActive());
  SetDesktopHost(nullptr);
}

// The message alert in front, once its loop runs.
CMessageAlert* FrontAlert() { return dynamic_cast<CMessageAlert*>(CWindow::FromHandle(GetActiveWindow())); }

void Key(UINT key) {
  KestrinHeadlessKey(key, TRUE);
  KestrinHeadlessKey(key, FALSE);
}

TEST_F(ApplicationWindowsTest, OnAScreenMessageBoxesAreAlertWindows) {
  TestApplication app;
  TestWindow window(10, 10, 100, 80);
  CWindowDesktopHost& host = GetWindowDesktopHost();
  host.SetUsesAlertWindows(true);
  struct Restore {
    ~Restore() { GetWindowDesktopHost().SetUsesAlertWindows(false); }
  } restore;
  const CObjID ok = AlertOk(), cancel = AlertCancel(), other = AlertOther();
  const struct {
    const char* name;
    UINT style;
    std::function<void(CMessageAlert&)> act;
    int answer;
  } cases[] = {
      {"OK", MB_OK, [](CMessageAlert&) { Key(VK_RETURN); }, IDOK},
      {"Escape cancels", MB_OKCANCEL | MB_ICONINFORMATION, [](CMessageAlert&) { Key(VK_ESCAPE); }, IDCANCEL},
      {"the second button as the default", MB_YESNO | MB_DEFBUTTON2, [](CMessageAlert&) { Key(VK_RETURN); }, IDNO},
      {"No", MB_YESNOCANCEL | MB_ICONQUESTION, [&](CMessageAlert& a) { a.GetButton(other)->Press(); }, IDNO},
      {"Abort", MB_ABORTRETRYIGNORE | MB_ICONERROR, [&](CMessageAlert& a) { a.GetButton(cancel)->Press(); }, IDABORT},
      {"Retry", MB_RETRYCANCEL | MB_ICONWARNING, [&](CMessageAlert& a) { a.GetButton(ok)->Press(); }, IDRETRY},
      {"closed by the application's end", MB_OKCANCEL, [](CMessageAlert& a) { a.SetEndRequested(true); }, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t modalCount = -1;
    std::string message, explanation;
    app.PostEvent(new FunctionEvent([&] {
      CMessageAlert* alert = FrontAlert();
      ASSERT_NE(alert, nullptr);
      modalCount = CDesktop::Get(true)->GetModalCount();
      message = alert->GetMessageView()->GetText().ToUTF8String();
      explanation = alert->GetExplanationView()->GetText().ToUTF8String();
      c.act(*alert);
    }));
    EXPECT_EQ(GetDesktopHost().ShowMessageBox(window.GetHandle(), CString("Disk full\n\nFree some space."),
                                              CString("Saving"), c.style),
              c.answer);
    EXPECT_GE(modalCount, 1);
    EXPECT_EQ(message, "Disk full");
    EXPECT_EQ(explanation, "Free some space.");
  }
  EXPECT_EQ(CDesktop::Get(true)->GetModalCount(), 0);
  // A style no alert has buttons for goes to the host below.
  GetHeadlessDesktopHost().Reset();
  EXPECT_EQ(GetDesktopHost().ShowMessageBox(nullptr, CString("?"), CString(), MB_CANCELTRYCONTINUE), IDOK);
  EXPECT_EQ(GetHeadlessDesktopHost().GetBoxes().size(), 1u);
}

}  // namespace
}  // namespace Tarvo::test
