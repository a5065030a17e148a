#include "app/windows/PreviewTools.h"

#include <cmath>
#include <map>

#include "app/windows/ImagePreview.h"
#include "app/windows/PreviewTrackers.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/widgets/CToolButton.h"

namespace kst {

namespace {

constexpr const char* kZoomId = "Project/Tool/Zoom";
constexpr const char* kHandId = "Project/Tool/Hand";
constexpr const char* kRulerId = "Project/Tool/Ruler";
constexpr std::uint32_t kArrow = 25000, kOpenHand = 25005, kClosedHand = 25006, kZoomIn = 25008, kZoomOut = 25009,
                        kZoomPlain = 25010, kNo = 25014, kMenuArrow = 25046, kRulerCursor = 2002;
// Substitutions end within a few hops; this bounds a cycle.
constexpr int kMaxSubstitutions = 4;

using M = Tarvo::CKeyModifiers;
constexpr std::uint32_t kCtrl = M::kControl | M::kCtrlKey;

Tarvo::CTool* Find(const Tarvo::CTool* tool, const char* id) {
  Tarvo::CToolSet* set = tool->GetToolSet();
  return set ? set->FindToolByID(Tarvo::CObjID(id)) : nullptr;
}

void ClearCtrl(Tarvo::CKeyModifiers& modifiers) {
  modifiers.SetControl(false);
  modifiers.SetCtrlKey(false);
}

Tarvo::CPointL AnchorOf(ImagePreview& preview, const Tarvo::CPointL& p) {
  return preview.ViewToContent(p, static_cast<double (*)(double)>(&std::floor));
}

}  // namespace

void SetPreviewCursor(std::uint32_t id) {
  try {
    if (id >= 25000 && id <= 25071) {
      Tarvo::GetSystemCursor(id).Set();
      return;
    }
    // Module cursors outside the framework's range, made once.
    static std::map<std::uint32_t, std::unique_ptr<Tarvo::CSystemCursor>> own;
    auto& slot = own[id];
    if (!slot) slot = std::make_unique<Tarvo::CSystemCursor>(id);
    slot->Set();
  } catch (...) {
    Tarvo::GetArrowCursor().Set();
  }
}

// ------------------------------------------------------------ substitution

Tarvo::CTool* PreviewTool::Resolve(Tarvo::CKeyModifiers& modifiers) {
  Tarvo::CTool* tool = this;
  for (int i = 0; i < kMaxSubstitutions; ++i) {
    auto* preview = dynamic_cast<PreviewTool*>(tool);
    Tarvo::CTool* next = preview ? preview->Substitute(modifiers) : nullptr;
    if (!next || next == tool) break;
    tool = next;
  }
  return tool;
}

void PreviewTool::ToolAdjustCursor(Tarvo::CView* view, const Tarvo::CInputState& state) {
  Tarvo::CInputState event(state);
  Resolve(event.modifiers)->AdjustCursor(view, event);
}

void PreviewTool::ToolAdjustCursor2(Tarvo::CView* view, const Tarvo::CInputState& state) {
  Tarvo::CInputState event(state);
  Resolve(event.modifiers)->AdjustCursor2(view, event);
}

void PreviewTool::ToolPressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) {
  Tarvo::CInputSample event(sample);
  Resolve(event.modifiers)->PressPrimary(view, event);
}

bool PreviewTool::ToolMultiClickPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample, std::uint32_t count) {
  Tarvo::CInputSample event(sample);
  return Resolve(event.modifiers)->MultiClickPrimary(view, event, count);
}

// ------------------------------------------------------------ zoom

ZoomTool::ZoomTool(Tarvo::CToolGroup* group) : PreviewTool(group, "ZoomTool.png", Tarvo::CObjID(kZoomId)) {}

Tarvo::CTool* ZoomTool::Substitute(Tarvo::CKeyModifiers& modifiers) const {
  if (!modifiers.Has(kCtrl)) return nullptr;
  ClearCtrl(modifiers);
  modifiers.SetOption(false);
  return Find(this, kHandId);
}

std::uint32_t ZoomTool::CursorFor(const Tarvo::CView* view, const Tarvo::CKeyModifiers& modifiers) {
  const auto* preview = dynamic_cast<const ImagePreview*>(view);
  if (!preview) return kZoomPlain;
  const double scale = preview->GetScale();
  if (modifiers.Has(M::kOption)) return scale > ImagePreview::kMinScale ? kZoomOut : kZoomPlain;
  return scale < ImagePreview::kMaxScale ? kZoomIn : kZoomPlain;
}

void ZoomTool::AdjustCursor(Tarvo::CView* view, const Tarvo::CInputState& state) {
  SetPreviewCursor(CursorFor(view, state.modifiers));
}

void ZoomTool::AdjustCursor2(Tarvo::CView*, const Tarvo::CInputState&) { SetPreviewCursor(kMenuArrow); }

void ZoomTool::PressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) {
  auto* preview = dynamic_cast<ImagePreview*>(view);
  if (!preview) return;
  if (sample.modifiers.Has(M::kOption)) {
    const Tarvo::CPointL anchor = AnchorOf(*preview, sample.position);
    preview->ZoomOut(&anchor, true);
    return;
  }
  ZoomTracker tracker(preview);
  tracker.Track(sample);
  const Tarvo::CRectL r = tracker.ComputeRect();
  if (!r.IsEmpty() && (r.right - r.left > 4 || r.bottom - r.top > 4)) {
    preview->ZoomToRect(r);
  } else {
    const Tarvo::CPointL anchor = AnchorOf(*preview, sample.position);
    preview->ZoomIn(&anchor, true);
  }
}

bool ZoomTool::MultiClickPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample, std::uint32_t count) {
  auto* preview = dynamic_cast<ImagePreview*>(view);
  if (!preview) return true;
  // The presses of a multi-click arrive as well: one step fewer here.
  for (std::uint32_t i = 1; i < count; ++i) {
    const Tarvo::CPointL anchor = AnchorOf(*preview, sample.position);
    if (sample.modifiers.Has(M::kOption))
      preview->ZoomOut(&anchor, true);
    else
      preview->ZoomIn(&anchor, true);
  }
  return true;
}

// ------------------------------------------------------------ hand

HandTool::HandTool(Tarvo::CToolGroup* group) : PreviewTool(group, "HandTool.png", Tarvo::CObjID(kHandId)) {}

Tarvo::CTool* HandTool::Substitute(Tarvo::CKeyModifiers& modifiers) const {
  if (!modifiers.Has(kCtrl | M::kOption)) return nullptr;
  ClearCtrl(modifiers);
  return Find(this, kZoomId);
}

void HandTool::AdjustCursor(Tarvo::CView*, const Tarvo::CInputState&) { SetPreviewCursor(kOpenHand); }

void HandTool::AdjustCursor2(Tarvo::CView*, const Tarvo::CInputState&) { SetPreviewCursor(kMenuArrow); }

void HandTool::PressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) {
  auto* preview = dynamic_cast<ImagePreview*>(view);
  if (!preview) {
    SetPreviewCursor(kArrow);
    return;
  }
  SetPreviewCursor(kClosedHand);
  PreviewPanner panner(preview);
  panner.Track(sample);
}

// ------------------------------------------------------------ ruler

RulerTool::RulerTool(Tarvo::CToolGroup* group) : PreviewTool(group, "RulerTool.png", Tarvo::CObjID(kRulerId)) {}

Tarvo::CTool* RulerTool::Substitute(Tarvo::CKeyModifiers& modifiers) const {
  if (!modifiers.Has(kCtrl | M::kOption)) return nullptr;
  ClearCtrl(modifiers);
  return Find(this, kZoomId);
}

std::uint32_t RulerTool::CursorFor(const Tarvo::CView* view, const Tarvo::CPointL& position) {
  const auto* preview = dynamic_cast<const ImagePreview*>(view);
  return preview && OnImageRect(preview->GetVisibleImageRect(), position) ? kRulerCursor : kArrow;
}

void RulerTool::AdjustCursor(Tarvo::CView* view, const Tarvo::CInputState& state) {
  SetPreviewCursor(CursorFor(view, state.position));
}

void RulerTool::AdjustCursor2(Tarvo::CView*, const Tarvo::CInputState&) { SetPreviewCursor(kNo); }

void RulerTool::PressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) {
  auto* preview = dynamic_cast<ImagePreview*>(view);
  if (!preview) {
    SetPreviewCursor(kArrow);
    return;
  }
  if (!OnImageRect(preview->GetVisibleImageRect(), sample.position)) return;
  MeasureRuler ruler(preview);
  ruler.Track(sample);
  if (ruler.HasMoved()) preview->ApplyMeasurement(ruler.GetStart(), ruler.GetEnd());
}

// ------------------------------------------------------------ the set

Tools::Tools(Tarvo::CToolSet* set) : CToolGroup(set, Tarvo::CObjID("Project/Tool/MainGroup")) {
  // Members made in order; a failure unwinds those already made.
  fZoom = std::make_unique<ZoomTool>(this);
  fHand = std::make_unique<HandTool>(this);
  fRuler = std::make_unique<RulerTool>(this);
}

Tools::~Tools() {
  fZoom.reset();
  fHand.reset();
  fRuler.reset();
}

ToolSet::ToolSet() : CToolSet(Tarvo::CObjID("Project/Tool/MainSet")), fTools(std::make_unique<Tools>(this)) {}

ToolSet::~ToolSet() { fTools.reset(); }

void ToolSet::SelectToolByID(Tarvo::CObjID id) {
  if (Tarvo::CTool* tool = FindToolByID(id)) SetCurrentTool(tool);
}

void ToolSet::OnToolChanged(Tarvo::CToolGroup*, Tarvo::CTool*, Tarvo::CToolGroup*, Tarvo::CTool*) {
  // The ruler line stays whatever tool is current; the preview redraws it.
  if (fPreview) fPreview->RefreshRegion(Tarvo::CRegion(fPreview->GetVisibleImageRect()));
}

Tarvo::CToolButton* FindToolButton(Tarvo::CView* window, Tarvo::CObjID id, bool deep) {
  return window ? dynamic_cast<Tarvo::CToolButton*>(window->FindSubViewByID(id, deep)) : nullptr;
}

}  // namespace kst
