/*
 * Draws the resize grip in a window's corner and turns a press on it into a live resize. Drawing,
 * cursor and press all depend on the filler flag and IsGripActive, so the grip shows just when it
 * reacts. A press sends the begin command to the super, runs a tracker from the installed maker
 * until it returns, then sends the end command. The maker is a single pointer shared by the whole
 * process.
 */
#include "framework/windows/CSizeBox.h"

#include <memory>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CTheme.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutFrameReaders.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

CLiveResizerMaker* gResizerMaker = nullptr;

// The theme's scroll-bar size box, right-aligned.
constexpr int kThemeSizeBoxPart = 10;
constexpr int kThemeSizeBoxRightAlign = 1;

// The grip as three raised diagonal ridges in the lower-right corner.
void DrawGrip(CSystemPort& port, const CRectL& r, CDrawTools& tools) {
  // The ridges reach 4, 8 and 12 pixels in from the right edge. In a box whose right and bottom
  // are 16, the first starts at x 12, y 15 and climbs to x 15, y 12; the tests on width and height
  // cut the ridges short in a smaller box.
  for (std::int32_t ridge = 0; ridge < 3; ++ridge) {
    const std::int32_t reach = 4 + ridge * 4;
    for (std::int32_t i = 0; i < reach && i < r.right - r.left && i < r.bottom - r.top; ++i) {
      const std::int32_t x = r.right - reach + i, y = r.bottom - 1 - i;
      port.FillRect(CRectL(x, y - 1, x + 1, y), *tools.GetHiliteFill());
      port.FillRect(CRectL(x + 1, y - 1, x + 2, y + 1), *tools.GetShadowFill());
    }
  }
}

}  // namespace

CLiveResizerMaker* CLiveResizerMaker::GetInstalled() { return gResizerMaker; }
void CLiveResizerMaker::Install(CLiveResizerMaker* maker) { gResizerMaker = maker; }

CSizeBox::CSizeBox(CView* super, const CLayoutItem& item)
    : CPane(super, item), fSizeLive(ReadSizeLive(item, false)), fSizeFiller(ReadSizeFiller(item, false)) {}

// kView_InvalidOnActivate is added whatever the caller passes, since the grip comes and goes with
// activation.
CSizeBox::CSizeBox(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                   bool sizeLive, bool sizeFiller)
    : CPane(super, frame, options | kView_InvalidOnActivate, binding, id),
      fSizeLive(sizeLive),
      fSizeFiller(sizeFiller) {}

CSizeBox::~CSizeBox() { CPane::Dispose(); }

CObjID CSizeBox::BeginMessageID() { return CObjID("tarvo/message/sizeBoxBegin"); }
CObjID CSizeBox::EndMessageID() { return CObjID("tarvo/message/sizeBoxEnd"); }

void CSizeBox::SetSizeFiller(bool on) {
  if (on == fSizeFiller) return;
  fSizeFiller = on;
  if (IsVisible()) Refresh();
}

bool CSizeBox::IsGripActive() const {
  const CWindow* window = dynamic_cast<const CWindow*>(GetContext());
  if (!window || (window->GetWindowState() & CWindow::kWS_FullScreen)) return false;
  return IsViewActive() && IsEnabled() && IsRestored() && window->IsRestored();
}

void CSizeBox::DrawBackground(const CViewRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL r = fBounds;
  const bool grip = !fSizeFiller && IsGripActive();
  HWND handle = nullptr;
  if (const CWindow* window = GetWindow()) handle = window->GetHandle();
  const CTheme theme(handle, u"SCROLLBAR");
  // The face fill comes first and in every mode, so a grip that is no longer active is painted
  // over.
  port->FillRect(r, *tools->GetFaceFill2());
  if (!grip) return;
  if (theme.IsOpen()) {
    const RECT native{r.left, r.top, r.right, r.bottom};
    theme.DrawBackground(port->GetSystemContext(), kThemeSizeBoxPart, kThemeSizeBoxRightAlign, native, nullptr);
  } else {
    DrawGrip(*port, r, *tools);
  }
}

void CSizeBox::AdjustCursor(const CInputState& state) {
  if (fSizeFiller || !IsGripActive()) return CPane::AdjustCursor(state);
  try {
    GetSystemCursor(kSizeGripCursor).Set();
  } catch (...) {
    GetArrowCursor().Set();  // a module without the cursor keeps the arrow
  }
}

void CSizeBox::PressPrimary(const CInputSample& sample) {
  CWindow* window = dynamic_cast<CWindow*>(GetContext());
  if (fSizeFiller || !window || !IsGripActive()) return;
  if (CMessenger* super = GetSuper()) super->DispatchCommand(CCommandMessage(this, BeginMessageID()));
  // IsGripActive already required this, but the begin command has run other code since, so the
  // state is asked for again before a resizer is made.
  if (IsRestored())
    if (CLiveResizerMaker* maker = CLiveResizerMaker::GetInstalled()) {
      std::unique_ptr<CTracker> resizer(maker->MakeResizer(*window));
      if (resizer) {
        // Later positions reach the tracker in screen coordinates, so the start is converted too,
        // in a copy because the caller's sample is const.
        CInputSample start = sample;
        LocalToScreen(start.position);
        resizer->Track(start);
      }
    }
  if (CMessenger* super = GetSuper()) super->DispatchCommand(CCommandMessage(this, EndMessageID()));
}

void CPaneBuilder<CSizeBox>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Only an unset size is filled in, before the base class works with the item; a width of 20 from
  // the layout stays 20.
  if (item.width == kLayoutUnset) item.width = 16;
  if (item.height == kLayoutUnset) item.height = 16;
  CPaneClassBuilder::AdjustSize(super, context);
}

CPaneBuilder<CSizeBox>& GetSizeBoxBuilder() {
  static CPaneBuilder<CSizeBox> builder("CSizeBox");
  return builder;
}

}  // namespace Tarvo
