/*
 * Builds the bar under the image preview: a zoom panel with its pop-up menu, the file name and
 * three tool buttons. One table supplies both the menu's items and the scales their commands stand
 * for. A zoom command reaches HandleCommand, which passes it to HandleZoomCommand; that drives the
 * preview and then shows the resulting scale in the panel. The panel pointer is filled in by
 * Initialize, and the code that uses it allows for there being no panel.
 */
#include "app/windows/ImagePreviewTool.h"

#include "app/shell/AppIdentifiers.h"
#include "app/windows/ImagePreview.h"
#include "framework/controls/CStaticText.h"
#include "framework/controls/CZoomPanel.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CToolButton.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {

namespace {

constexpr const char* kZoomPanelId = "Project/Control/ZoomPanel";
constexpr const char* kFileNameId = "Project/Control/PreviewFileName";

// A null command is what makes a separator. Fit in View also has scale 0, but it has a command, so
// it becomes a menu item and ScaleOf passes over it.
struct ZoomEntry {
  const char* text;
  const char* command;
  double scale;  // 0: a separator before the next entry
};

// Row order is menu order. The labels are cut to whole percents, so the exact scale comes from the
// last column: 6% zooms to 0.0625 and 66% to two thirds.
constexpr ZoomEntry kZoomEntries[] = {
    {"$$$/Project/Zoom/Popup/6=6%", "Project/Command/pItem_ZoomRatio_6", 0.0625},
    {"$$$/Project/Zoom/Popup/12=12%", "Project/Command/pItem_ZoomRatio_12", 0.125},
    {"$$$/Project/Zoom/Popup/25=25%", "Project/Command/pItem_ZoomRatio_25", 0.25},
    {"$$$/Project/Zoom/Popup/33=33%", "Project/Command/pItem_ZoomRatio_33", 1.0 / 3.0},
    {"$$$/Project/Zoom/Popup/50=50%", "Project/Command/pItem_ZoomRatio_50", 0.5},
    {"$$$/Project/Zoom/Popup/66=66%", "Project/Command/pItem_ZoomRatio_66", 2.0 / 3.0},
    {nullptr, nullptr, 0},
    {"$$$/Project/Zoom/Popup/100=100%", "Project/Command/pItem_ZoomRatio_100", 1.0},
    {nullptr, nullptr, 0},
    {"$$$/Project/Zoom/Popup/200=200%", "Project/Command/pItem_ZoomRatio_200", 2.0},
    {"$$$/Project/Zoom/Popup/300=300%", "Project/Command/pItem_ZoomRatio_300", 3.0},
    {"$$$/Project/Zoom/Popup/400=400%", "Project/Command/pItem_ZoomRatio_400", 4.0},
    {nullptr, nullptr, 0},
    {"$$$/Project/PreviewZoomRatioMenu/FitView=Fit in View", "Project/Command/ZoomRatioFitView", 0},
};

// The application's identifiers, registered in their order before the
// menu takes its own.
Tarvo::CObjID MenuIdOfZoomMenu() {
  RegisterApplicationIdentifiers();
  return MenuId("Project/Menu/PreviewZoomRatio");
}

// Widens byte by byte, which is right for the table's ASCII text but would not decode UTF-8. The
// cast to unsigned char keeps bytes above 127 from being sign-extended. The text must not be null,
// so separators are not passed here.
std::u16string Text16(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(char16_t(static_cast<unsigned char>(*p)));
  return out;
}

Tarvo::CPaneBuilder<ImagePreviewTool, Tarvo::CPaneBuilder<Tarvo::CFramePane>> gImagePreviewToolBuilder(
    "ImagePreviewTool");

}  // namespace

// ------------------------------------------------------------ the menu

PreviewZoomRatioMenu::PreviewZoomRatioMenu() : CMenu(MenuIdOfZoomMenu(), 16) {
  try {
    for (const ZoomEntry& e : kZoomEntries) {
      // Each item joins its owner as it is made.
      if (e.command)
        new Tarvo::CCommandItem(this, Text16(e.text), Tarvo::CKeyCommand(), CommandId(e.command), 0);
      else
        new Tarvo::CSeparatorItem(this);
    }
  } catch (...) {
    // A constructor that throws never has its own destructor run, so the items already added are
    // removed here before the exception goes on.
    RemoveAll();
    throw;
  }
}

PreviewZoomRatioMenu::~PreviewZoomRatioMenu() = default;

bool PreviewZoomRatioMenu::IsZoomCommand(Tarvo::CObjID id) {
  RegisterApplicationIdentifiers();
  // The qualifier matters: without it the name would find this member and call itself for ever.
  return kst::IsZoomCommand(id);
}

Tarvo::CObjID PreviewZoomRatioMenu::FitViewCommand() {
  RegisterApplicationIdentifiers();
  return LastZoomCommand();
}

// Gives 1.0 for an id without a scale of its own, Fit in View included, so callers must sort that
// command out first. It does not register the identifiers itself; in HandleZoomCommand the earlier
// FitViewCommand call has done so.
double PreviewZoomRatioMenu::ScaleOf(Tarvo::CObjID id) {
  for (const ZoomEntry& e : kZoomEntries)
    if (e.command && e.scale > 0 && CommandId(e.command) == id) return e.scale;
  return 1.0;
}

// ------------------------------------------------------------ the tool bar

ImagePreviewTool::ImagePreviewTool(Tarvo::CView* super, const Tarvo::CLayoutItem& item)
    : CFramePane(super, item), fZoomMenu(std::make_unique<PreviewZoomRatioMenu>()) {}

ImagePreviewTool::ImagePreviewTool(Tarvo::CView* super, const Tarvo::CRectL& frame)
    : CFramePane(super, frame, Tarvo::CRectL(0, 0, 0, 0), Tarvo::kView_Target | Tarvo::kView_Bullseye,
                 Tarvo::kBind_XSizeable | Tarvo::kBind_FixedBottom, Tarvo::CObjID("Project/Control/ImagePreviewTool"),
                 0),
      fZoomMenu(std::make_unique<PreviewZoomRatioMenu>()) {
  // Sub-views sit in the pane's own coordinates.
  const Tarvo::CRectL b = GetBounds();
  const int32_t h = frame.bottom - frame.top, w = frame.right - frame.left;
  const int32_t zw = Tarvo::GetZoomPanelWidth(false), zh = Tarvo::GetZoomPanelHeight(false);
  const int32_t zy = b.top + (h - zh) / 2;
  new Tarvo::CZoomPanel(this, Tarvo::CRectL(b.left + 4, zy, b.left + 4 + zw, zy + zh), Tarvo::kView_Target, 0,
                        Tarvo::CObjID(kZoomPanelId), false);
  // The three tool buttons at the right, the file name between.
  constexpr int32_t kButton = 24;
  const int32_t by = b.top + (h - kButton) / 2;
  // Laid out from the right edge: in a bar 400 wide the buttons start at 324, 348 and 372 and end
  // at 396, leaving a margin of 4, and the name stops at 320.
  int32_t bx = b.left + w - 4 - 3 * kButton;
  const int32_t nameRight = bx - 4;
  for (const char* tool : {"Project/Tool/Zoom", "Project/Tool/Hand", "Project/Tool/Ruler"}) {
    new Tarvo::CToolButton(this, Tarvo::CRectL(bx, by, bx + kButton, by + kButton), Tarvo::kView_Target, 0,
                           Tarvo::CObjID(tool), Tarvo::CObjID("Project/Tool/MainSet"), Tarvo::CObjID(tool));
    bx += kButton;
  }
  auto* name = new Tarvo::CStaticText(this, Tarvo::CRectL(b.left + zw + 12, b.top, nameRight, b.top + h), 0, 0,
                                      Tarvo::CObjID(kFileNameId), Tarvo::CString(""));
  name->SetAlignment(Tarvo::kAlign_Center, Tarvo::kAlign_Center);
}

ImagePreviewTool::~ImagePreviewTool() {
  // The menu is a member, destroyed as soon as this body ends and before the CFramePane part, so
  // the panel has to let go of it first.
  if (fZoomPanel) fZoomPanel->SetMenu(nullptr);
}

void ImagePreviewTool::Initialize() {
  CFramePane::Initialize();
  // Found by id because the sub-views may come from a layout item as well as from the frame
  // constructor.
  fZoomPanel = FindZoomPanel(this, Tarvo::CObjID(kZoomPanelId), true);
  if (fZoomPanel) fZoomPanel->SetMenu(fZoomMenu.get());
  // In a narrow preview the file's name gives its width to the tools.
  fRow.Take(*this, {{FindSubViewByID(Tarvo::CObjID(kFileNameId), false), 24}});
  fRow.Fit(*this);
}

void ImagePreviewTool::ResizeSubViews(const Tarvo::CRectL& delta) {
  CFramePane::ResizeSubViews(delta);
  fRow.Fit(*this);
}

void ImagePreviewTool::SetFileName(const std::string& name) {
  // Without a text view of this id the name is dropped, and GetFileName then returns an empty
  // string.
  auto* text = dynamic_cast<Tarvo::CStaticText*>(FindSubViewByID(Tarvo::CObjID(kFileNameId), true));
  if (!text) return;
  // A "$$$/" file name is a name, not a key to localise.
  text->SetText(Tarvo::CString::FromUTF8(name.rfind("$$$/", 0) == 0 ? " " + name : name));
  text->RefreshAll();
}

std::string ImagePreviewTool::GetFileName() const {
  auto* text = dynamic_cast<Tarvo::CStaticText*>(FindSubViewByID(Tarvo::CObjID(kFileNameId), true));
  return text ? text->GetText().ToUTF8String() : std::string();
}

void ImagePreviewTool::ShowScale(double scale) {
  if (fZoomPanel) fZoomPanel->SetZoom(scale);
}

void ImagePreviewTool::SetToolsEnabled(bool on) {
  // An unchanged state returns early and so causes no redraw.
  if (on == IsEnabledSelf()) return;
  SetViewEnabled(on);
  RefreshAll();
}

void ImagePreviewTool::HandleZoomCommand(Tarvo::CObjID id) {
  if (!fPreview) return;
  // Fit in View is tested before the other zoom commands because ScaleOf would turn it into 100%.
  if (id == PreviewZoomRatioMenu::FitViewCommand())
    fPreview->SetFitInView(true, nullptr);
  else if (PreviewZoomRatioMenu::IsZoomCommand(id))
    fPreview->ZoomTo(PreviewZoomRatioMenu::ScaleOf(id), nullptr, true);
  else if (id == Tarvo::CZoomPanel::IncButtonID())
    fPreview->ZoomIn(nullptr, true);
  else if (id == Tarvo::CZoomPanel::DecButtonID())
    fPreview->ZoomOut(nullptr, true);
  // Reads the scale back from the preview instead of reusing the requested one, since fitting and
  // stepping settle it there.
  ShowScale(fPreview->GetScale());
}

bool ImagePreviewTool::HandleCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  // This test must cover the commands HandleZoomCommand acts on, so a new one goes in both places.
  // A match counts as handled even when no preview is set.
  if (PreviewZoomRatioMenu::IsZoomCommand(id) || id == Tarvo::CZoomPanel::IncButtonID() ||
      id == Tarvo::CZoomPanel::DecButtonID()) {
    HandleZoomCommand(id);
    return true;
  }
  return CFramePane::HandleCommand(message);
}

bool ImagePreviewTool::HandleMenu(const Tarvo::CMenuMessage& message) {
  // Every zoom item is enabled while the tool bar is; the message goes on.
  if (PreviewZoomRatioMenu::IsZoomCommand(message.GetID()) && message.GetItem())
    message.GetItem()->SetEnabled(true, message.GetMenu(), std::uint32_t(message.GetPosition()));
  return CFramePane::HandleMenu(message);
}

// Returns null for a null view, for an id that is not found and for a view that is not a zoom
// panel.
Tarvo::CZoomPanel* FindZoomPanel(Tarvo::CView* view, Tarvo::CObjID id, bool deep) {
  return view ? dynamic_cast<Tarvo::CZoomPanel*>(view->FindSubViewByID(id, deep)) : nullptr;
}

}  // namespace kst
