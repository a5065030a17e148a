#include "app/windows/ChooseImageTypeDialog.h"

#include <utility>

#include "app/shell/PendingImageList.h"
#include "framework/controls/CRadioPopup.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

constexpr const char* kTypePopup = "Project/ChooseImageTypeDialog/ImageTypePopup";
constexpr const char* kTypeOkButton = "Project/ChooseImageTypeDialog/OKButton";
constexpr const char* kTypeCancelButton = "Project/ChooseImageTypeDialog/CancelButton";

Tarvo::CWindowBuilder<ChooseImageTypeDialog> gChooseImageTypeDialogBuilder("ChooseImageTypeDialog");

constexpr struct {
  const char* text;
  std::uint32_t kind;
} kTypes[] = {{"DNG", PendingImageList::kDNG}, {"JPEG", PendingImageList::kJPEG}, {"TIFF", PendingImageList::kTIFF}};

ChooseImageTypeDialog::Pending& PendingFiles() {
  static ChooseImageTypeDialog::Pending pending{
      [] { return PendingImageList::Get().Kinds(); },
      [](std::uint32_t kind) { PendingImageList::Get().KeepKind(kind); },
      [] { PendingImageList::Get().Clear(); },
  };
  return pending;
}

}  // namespace

ChooseImageTypeDialog::ChooseImageTypeDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item)
    : CDialog(super, item) {}

void ChooseImageTypeDialog::SetPending(Pending pending) { PendingFiles() = std::move(pending); }

void ChooseImageTypeDialog::Initialize() {
  CDialog::Initialize();
  fPopup = dynamic_cast<Tarvo::CRadioPopup*>(FindSubViewByID(Tarvo::CObjID(kTypePopup), true));
  if (!fPopup) return;
  fPopup->RemoveAllItems(false, false);
  for (const auto& type : kTypes) fPopup->AppendTextItem(Tarvo::CString(type.text), type.kind, true, false, false);
  const std::uint32_t kinds = PendingFiles().kinds ? PendingFiles().kinds() : 0;
  bool selected = false;
  for (std::uint32_t item = 1; item <= 3; ++item) {
    if (kinds & kTypes[item - 1].kind) {
      if (!selected) fPopup->SetValue(item, false);
      selected = true;
    } else {
      fPopup->SetItemEnabled(item, false, false);
    }
  }
  fPopup->RefreshSelection(true);
}

bool ChooseImageTypeDialog::HandleValue(const Tarvo::CValueMessage& message) {
  // The pop-up's choice, mirrored before the message goes on.
  if (fPopup && message.GetID() == Tarvo::CObjID(kTypePopup))
    if (auto* choice = dynamic_cast<const Tarvo::CValMsg<unsigned long>*>(&message))
      fPopup->SetValue(static_cast<std::uint32_t>(choice->GetNew()), true);
  return CDialog::HandleValue(message);
}

void ChooseImageTypeDialog::Accept() {
  // No item (or a text of no kind) means DNG.
  std::uint32_t kind = PendingImageList::kDNG;
  const Tarvo::CString text = fPopup ? fPopup->GetItemText(fPopup->GetValue()) : Tarvo::CString();
  for (const auto& type : kTypes)
    if (text.ToUTF8String() == type.text) kind = type.kind;
  if (PendingFiles().addOfKind) PendingFiles().addOfKind(kind);
  RequestEnd(true);
}

void ChooseImageTypeDialog::Cancel() {
  if (PendingFiles().clear) PendingFiles().clear();
  RequestEnd(true);
}

bool ChooseImageTypeDialog::HandleCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  if (id == Tarvo::CObjID(kTypeOkButton)) {
    Accept();
    return true;
  }
  if (id == Tarvo::CObjID(kTypeCancelButton)) {
    Cancel();
    return true;
  }
  return CDialog::HandleCommand(message);
}

}  // namespace kst
