#include "framework/windows/CSheet.h"

#include <algorithm>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kSheetDefaultBinding = kBind_Sizeable | kBind_Scrollable | kBind_LimitTopLeft;

std::uint32_t SheetOptions(std::uint32_t options) { return (options | kView_InvalidOnActivate) & ~kView_DrawParts; }

// Moves `r` inside `frame`, keeping its size where it fits.
CRectL ClampInside(CRectL r, const CRectL& frame) {
  if (r.right > frame.right) r.Offset(frame.right - r.right, 0);
  if (r.left < frame.left) r.Offset(frame.left - r.left, 0);
  if (r.bottom > frame.bottom) r.Offset(0, frame.bottom - r.bottom);
  if (r.top < frame.top) r.Offset(0, frame.top - r.top);
  r.right = std::min(r.right, frame.right);
  r.bottom = std::min(r.bottom, frame.bottom);
  return r;
}

}  // namespace

// ------------------------------------------------------------ edit field

CSheetEditField::CSheetEditField(CView* super, const CRectL& frame, CObjID id, std::int32_t fieldArg1,
                                 std::int32_t fieldArg2)
    : CEditString(super, frame, CRectL(1, 1, 1, 1), kView_Target | kView_Bullseye, kBind_Fixed, id, 0, nullptr, 0, 0),
      fArg1(fieldArg1),
      fArg2(fieldArg2) {}

CSheetEditField::~CSheetEditField() { CSystemControlPane::Dispose(); }

// ------------------------------------------------------------ sheet

CSheet::CSheet(CView* super, const CLayoutItem& item)
    : CScrollPane(super, item, GetLayoutInterior(item, super),
                  ReadViewOptions(item, kView_ContextClick, kView_InvalidOnActivate, kView_DrawParts),
                  ReadViewBinding(item, kSheetDefaultBinding, 0, 0), ReadViewBoundsWidth(item, 0),
                  ReadViewBoundsHeight(item, 0), ReadViewID(item, CObjID())) {}

CSheet::CSheet(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
               std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id)
    : CScrollPane(super, item, frame, SheetOptions(options), binding, boundsWidth, boundsHeight, id) {}

CSheet::CSheet(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
               std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id)
    : CScrollPane(super, frame, SheetOptions(options), binding, boundsWidth, boundsHeight, id) {}

CSheet::~CSheet() { CSheet::Dispose(); }

CObjID CSheet::EditFieldID() { return CObjID("Tarvo/Sheet/EditField"); }

void CSheet::Dispose() {
  EndEdit();
  DeleteEditor();
  CScrollPane::Dispose();
}

void CSheet::DeleteEditor() {
  CSheetEditField* editor = fEditor;
  fEditor = nullptr;
  delete editor;  // its disposal takes it out of the sub-views
}

CSheetEditField* CSheet::GetActiveEditor() const {
  return fEditor && fEditor->IsVisible() && fEditor->IsEnabled() ? fEditor : nullptr;
}

CSheetEditField* CSheet::BeginEdit(const CRectL& rect, std::int32_t fieldArg1, const std::u16string& text,
                                   std::int32_t fieldArg2, bool takeTarget) {
  EndEdit();
  DeleteEditor();
  fEditor = CreateEditor(rect, fieldArg1, fieldArg2);
  if (!fEditor) return nullptr;
  fEditor->Enable();
  fEditor->SetText(text, false);
  fEditor->Show();
  UpdateNow();
  if (takeTarget) {
    fEditor->BecomeTarget(true);
    fEditor->SetText(fEditor->GetText(), true);
  }
  return fEditor;
}

void CSheet::EndEdit() {
  if (!fEditor) return;
  fEditor->Hide();
  fEditor->Disable();
}

CSheetEditField* CSheet::CreateEditor(const CRectL& rect, std::int32_t fieldArg1, std::int32_t fieldArg2) {
  const CRectL grown(rect.left - 1, rect.top, rect.right + 1, rect.bottom + 1);
  return new CSheetEditField(this, ClampInside(grown, fFrame), EditFieldID(), fieldArg1, fieldArg2);
}

bool CSheet::HandleEditKey(const CKeyboardMessage& message) {
  CSheetEditField* editor = fEditor;
  if (!editor || !editor->IsVisible() || !editor->IsEnabled() || !editor->IsViewActive()) return false;
  if (!message.IsReturnKey()) return false;
  if (!(editor->GetFlags() & CMessenger::kEnabled)) return false;
  editor->PassTargetUp(true);
  EndEdit();
  return true;
}

void CSheet::ResizeFrameBy(const CRectL& delta) {
  CScrollPane::ResizeFrameBy(delta);
  if (fEditor) EndEdit();
}

void CSheet::WillScroll(std::int32_t dx, std::int32_t dy) {
  CScrollPane::WillScroll(dx, dy);
  if (fEditor) EndEdit();
}

void CSheet::OnViewDeactivate() {
  CScrollPane::OnViewDeactivate();
  EndEdit();
}

void CSheet::OnResignTarget() {
  CScrollPane::OnResignTarget();
  // Handing the target down to the edit field is how an edit takes it; the
  // edit ends only when the target goes elsewhere.
  if (fEditor && GetSubTarget() == fEditor) return;
  EndEdit();
}

bool CSheet::HandleMenu(const CMenuMessage& message) {
  return HandleSheetMenu(message) || CScrollPane::HandleMenu(message);
}

bool CSheet::HandleCommand(const CCommandMessage& message) {
  return HandleSheetCommand(message) || CScrollPane::HandleCommand(message);
}

bool CSheet::HandleValue(const CValueMessage& message) {
  return HandleSheetValue(message) || CScrollPane::HandleValue(message);
}

CPaneBuilder<CSheet>& GetSheetBuilder() {
  static CPaneBuilder<CSheet> builder("CSheet");
  return builder;
}

}  // namespace Tarvo
