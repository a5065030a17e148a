/*
 * Shows a picture with three static texts over it as a modal popup, which ShowAboutWindow runs
 * from the stack until a handler calls RequestEnd. The picture is loaded in the constructor, while
 * the texts are made once the native window exists and deleted when it is hidden for disposal. The
 * window owns the texts through plain pointers, so DeleteTexts runs wherever they might be
 * replaced or left behind.
 */
#include "app/shell/AboutWindow.h"

#include "app/shell/Application.h"
#include "framework/controls/CStaticText.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CViewRegion.h"
#include "framework/windows/CInputEvents.h"
#include "platform/WinUser.h"

namespace kst {

namespace {

constexpr std::uint16_t kAboutPicture = 2001;

Tarvo::CWindowDescription AboutDescription(Tarvo::CMessenger* owner) {
  Tarvo::CWindowDescription d;
  d.super = owner;
  d.kind = Tarvo::kWin_PlainToolPopup;
  d.features = Tarvo::kWin_NoFeatures;
  // A negative position is a percentage of the monitor.
  d.placement =
      Tarvo::CWindowPlacement(0, Tarvo::CPointL{AboutWindow::kWidth, AboutWindow::kHeight}, Tarvo::CPointL{-49, -33});
  return d;
}

Tarvo::CString AboutText(const char* text) {
  Tarvo::CString copy(text);
  copy.Localize();
  return copy;
}

}  // namespace

AboutWindow::AboutWindow(Tarvo::CMessenger* owner) : Tarvo::CWindow(AboutDescription(owner)) {
  fPicture.Load(kAboutPicture);
}

// Execution is ended and the window disposed of in this body, while virtual calls still reach this
// class's overrides; from the base destructor they no longer would. DeleteTexts then frees
// whatever texts are left.
AboutWindow::~AboutWindow() {
  EndExecution();
  Dispose();
  DeleteTexts();
}

// Clearing each pointer after its delete makes a repeated call harmless, and the getters return
// null instead of a dangling text.
void AboutWindow::DeleteTexts() {
  delete fVersion;
  fVersion = nullptr;
  delete fNotice;
  fNotice = nullptr;
  delete fCredits;
  fCredits = nullptr;
}

void AboutWindow::OnNativeCreated() {
  Tarvo::CWindow::OnNativeCreated();
  // If the native window is created again for the same object, the former texts go first:
  // assigning over the pointers would leak them.
  DeleteTexts();
  SetTitle(AboutText("$$$/Project/About/Title=Kelbo Kestrin"));
  const Tarvo::CRectL b = GetBounds();
  Tarvo::CDrawTools* tools = Tarvo::GetDrawTools(true);
  const Tarvo::CFont* font = tools ? tools->GetUISmallFont() : nullptr;
  auto make = [&](const Tarvo::CRectL& frame, const char* text, bool wrap) {
    auto* pane = new Tarvo::CStaticText(this, frame, 0, 0, Tarvo::CObjID(), AboutText(text));
    if (font) pane->SetTextFont(font);
    pane->SetWrap(wrap);
    return pane;
  };
  // The frames are measured up from the bottom edge: with bounds of 0, 0, 627, 455 this line runs
  // from 105 to 610 across and from 95 to 115 down.
  fVersion = make(Tarvo::CRectL(b.left + 105, b.bottom - 360, b.right - 17, b.bottom - 340),
                  "$$$/Project/About/Version=Version 1.0.0", false);
  fCredits = make(Tarvo::CRectL(b.left + 105, b.bottom - 320, b.right - 17, b.bottom - 240),
                  "$$$/Project/About/Contributor=Made by Ilsa Vantongeren, Marek Oduya,^n"
                  "Tomasz Brevik, Aino Kalderhaug,^nPerrin Asamoah and Lucas Otterby,^n"
                  "with thanks to every photographer who printed a chart for us.",
                  true);
  fNotice = make(Tarvo::CRectL(b.left + 105, b.bottom - 60, b.right - 17, b.bottom - 10),
                 "$$$/Project/About/Notice=^C 2026 Kelbo Systems Incorporated. All rights reserved. Kelbo and "
                 "Kestrin are trademarks of Kelbo Systems Incorporated. Lens profiles you make with this program "
                 "are yours.",
                 true);
}

void AboutWindow::OnHideForDispose() {
  Tarvo::CWindow::OnHideForDispose();
  DeleteTexts();
}

void AboutWindow::BeginExecution() {
  Tarvo::CWindow::BeginExecution();
  // X11 activates a new window only later, and a redraw that finds the
  // window inactive closes it: take the activation at once.
  if (HWND handle = GetHandle()) SetForegroundWindow(handle);
  Activate(true);
}

void AboutWindow::Draw(const Tarvo::CViewRegion& region) {
  if (!IsShownActive()) {
    RequestEnd(true);
    return;
  }
  Tarvo::CWindow::Draw(region);
}

// Below the texts: the picture covers the whole window.
void AboutWindow::DrawContents(const Tarvo::CViewRegion&) {
  // With the window's origin at 0, 0 the rectangle of 655 by 484 overhangs the 627 by 455 window
  // by 14 at the left and right, 5 at the top and 24 at the bottom.
  if (Tarvo::CSystemPort* port = GetPort()) port->DrawPicture(fPicture, Tarvo::CRectL(-14, -5, 641, 479));
}

void AboutWindow::MouseDown(const Tarvo::CInputSample& sample) {
  RequestEnd(true);
  Tarvo::CWindow::MouseDown(sample);
}

void AboutWindow::Click(const Tarvo::CInputSample&) { RequestEnd(true); }

bool AboutWindow::HandleKey(const Tarvo::CKeyboardMessage& message) {
  // Other keys, and these two while the window is not active, visible and enabled, go on to the
  // base class.
  if (IsShownActive() && (message.IsReturnKey() || message.IsEscapeKey())) {
    RequestEnd(true);
    return true;
  }
  return Tarvo::CWindow::HandleKey(message);
}

void ShowAboutWindow() {
  Application* app = GetApplication();
  AboutWindow window(app);
  window.Execute();
}

}  // namespace kst
