#include "framework/windows/CMessageAlert.h"

#include <algorithm>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"
#include "platform/WinIcon.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

constexpr const char* kOk = "Tarvo/Alert/Ok";
constexpr const char* kCancel = "Tarvo/Alert/Cancel";
constexpr const char* kOther = "Tarvo/Alert/Other";
constexpr const char* kOther2 = "Tarvo/Alert/Other2";

struct ButtonSpec {
  const char* text;
  const char* id;
};

// The sets' buttons 1 to 4 (null: absent).
const ButtonSpec kSets[10][4] = {
    {{"$$$/Tarvo/SystemAlert/OK=OK", kOk}, {}, {}, {}},
    {{"$$$/Tarvo/SystemAlert/OK=OK", kOk}, {"$$$/Tarvo/SystemAlert/Cancel=Cancel", kCancel}, {}, {}},
    {{"$$$/Tarvo/SystemAlert/Yes=Yes", kOk}, {"$$$/Tarvo/SystemAlert/No=No", kOther}, {}, {}},
    {{"$$$/Tarvo/SystemAlert/Yes=Yes", kOk},
     {"$$$/Tarvo/SystemAlert/Cancel=Cancel", kCancel},
     {"$$$/Tarvo/SystemAlert/No=No", kOther},
     {}},
    {{"$$$/Tarvo/SystemAlert/Retry=Retry", kOk}, {"$$$/Tarvo/SystemAlert/Cancel=Cancel", kCancel}, {}, {}},
    {{"$$$/Tarvo/SystemAlert/Retry=Retry", kOk},
     {"$$$/Tarvo/SystemAlert/Abort=Abort", kCancel},
     {"$$$/Tarvo/SystemAlert/Ignore=Ignore", kOther},
     {}},
    {{"$$$/Tarvo/SystemAlert/Save=Save", kOk},
     {"$$$/Tarvo/SystemAlert/Cancel=Cancel", kCancel},
     {"$$$/Tarvo/SystemAlert/DontSave=Don^}t Save", kOther},
     {}},
    {{"$$$/Tarvo/SystemAlert/Apply=Apply", kOk}, {"$$$/Tarvo/SystemAlert/DontApply=Don^}t Apply", kOther}, {}, {}},
    {{"$$$/Tarvo/SystemAlert/Apply=Apply", kOk},
     {"$$$/Tarvo/SystemAlert/Cancel=Cancel", kCancel},
     {"$$$/Tarvo/SystemAlert/DontApply=Don^}t Apply", kOther},
     {}},
    {{"$$$/Tarvo/SystemAlert/Yes=Yes", kOk},
     {"$$$/Tarvo/SystemAlert/Cancel=Cancel", kCancel},
     {"$$$/Tarvo/SystemAlert/YesToAll=Yes to All", kOther2},
     {"$$$/Tarvo/SystemAlert/No=No", kOther}},
};

CWindowPlacement AlertPlacement(std::int32_t width, std::int32_t height) {
  return CWindowPlacement(0, CPointL{width, height}, CPointL{-50, -33});
}

CString Localized(const CString& text) {
  CString copy = text;
  copy.Localize();
  return copy;
}

LPCWSTR IconName(std::int32_t icon) {
  switch (icon) {
    case 2: return IDI_QUESTION;
    case 3: return IDI_WARNING;
    case 4: return IDI_ERROR;
    default: return IDI_INFORMATION;
  }
}

}  // namespace

CMessageAlert::CMessageAlert(CMessenger* super, std::int32_t buttonSet, std::int32_t icon, const CString& message,
                             const CString& explanation, const CString& title, CObjID defaultButton, bool showCheckBox,
                             bool checked, bool hasPrompt)
    : CAlert(super, kWin_CanMove | kWin_CanTarget | (hasPrompt ? 0u : std::uint32_t(kWin_CanBullseye)),
             AlertPlacement(icon ? 400 : 364, 118), CObjID()),
      fButtonSet(buttonSet),
      fIcon(icon),
      fMessage(Localized(message)),
      fExplanation(Localized(explanation)),
      fTitle(Localized(title)),
      fDefaultId(defaultButton),
      fCancelId(kCancel),
      fShowCheckBox(showCheckBox),
      fChecked(checked),
      fHasPrompt(hasPrompt) {
  const std::int32_t set = (buttonSet >= 1 && buttonSet <= 9) ? buttonSet : 0;
  for (int i = 0; i < 4; ++i) {
    if (!kSets[set][i].text) continue;
    fButtonText[i] = Localized(kSets[set][i].text);
    fButtonId[i] = CObjID(kSets[set][i].id);
  }
  if (fHasPrompt) fHeight += 32;
  if (fShowCheckBox) fCheckBoxText = Localized("$$$/Tarvo/Alert/DontShowAgain=Don^}t show again");
  if (fShowCheckBox || fIcon) fWidth += 75;
  std::int32_t extra = 0;
  if (fButtonId[1] != CObjID()) extra += 20;
  if (fButtonId[2] != CObjID()) fWidth += 20, extra += 35;
  if (fButtonId[3] != CObjID()) fWidth += 60, extra += 5;
  if (fShowCheckBox) fWidth += extra;
}

CMessageAlert::~CMessageAlert() {
  EndExecution();
  CWindow::Dispose();
}

CObjID CMessageAlert::Run(CObjID& result, bool* checked) {
  ClearResult();
  if (checked) SetChecked(*checked);
  SetPlacement(AlertPlacement(fWidth, fHeight));
  Execute();
  if (checked) *checked = fChecked;
  result = fResult;
  return fResult;
}

void CMessageAlert::SetChecked(bool on) {
  fChecked = on;
  if (fCheckBox) fCheckBox->SetOn(on);
}

CPushButton* CMessageAlert::GetButton(CObjID id) const {
  for (int i = 0; i < 4; ++i)
    if (fButtons[i] && fButtonId[i] == id) return fButtons[i];
  return nullptr;
}

void CMessageAlert::SetButtonText(CObjID id, const CString& text) {
  for (int i = 0; i < 4; ++i)
    if (fButtonId[i] != CObjID() && fButtonId[i] == id) {
      fButtonText[i] = Localized(text);
      return;
    }
}

void CMessageAlert::SetPromptText(const CString& text) { fPromptText = Localized(text); }

void CMessageAlert::SetCheckBoxText(const CString& text) { fCheckBoxText = Localized(text); }

// ------------------------------------------------------------ content

void CMessageAlert::OnNativeCreated() {
  CAlert::OnNativeCreated();
  BuildContent();
}

void CMessageAlert::OnBegin() {
  CAlert::OnBegin();
  // Typing goes to the prompt (else the default button) as soon as it shows.
  if (CView* first = FirstTabView(); first && first != this) first->TakeTarget(true);
}

void CMessageAlert::BuildContent() {
  const CFont* messageFont = GetFont();
  const CFont* buttonFont = GetFont4();
  const CFont* fieldFont = GetFont3();
  CDrawTools* tools = GetDrawTools(true);
  const CFont* smallFont = tools ? tools->GetUISmallFont() : messageFont;

  bool present[4];
  std::int32_t widths[4] = {0, 0, 0, 0};
  std::int32_t total = 0, count = 0;
  for (int i = 0; i < 4; ++i) {
    present[i] = fButtonId[i] != CObjID() && fButtonText[i].IsNotEmpty();
    if (!present[i]) continue;
    widths[i] =
        std::max<std::int32_t>(80, CPushButton::GetTextPadding() + MeasureTextWidth(buttonFont, fButtonText[i]));
    total += widths[i];
    ++count;
  }
  if (count > 1) total += 16 * (count - 1);
  const bool hasCheckBox = fShowCheckBox && fCheckBoxText.IsNotEmpty();
  const bool hasExplanation = fExplanation.IsNotEmpty();
  const std::int32_t h = CPushButton::GetHeightForFont(buttonFont);

  CRectL b = GetBounds();
  std::int32_t avail = (b.right - 13) - (b.left + 13);
  std::int32_t cw = 0;
  const std::int32_t ch = CCheckButton::GetHeight();
  if (hasCheckBox) {
    cw = CCheckButton::GetTextPadding() + MeasureTextWidth(fieldFont, fCheckBoxText);
    avail -= cw + 16;
  }
  std::int32_t off = 0;
  if (avail < total) {
    // Widened on both sides; an odd shortfall gives one pixel more.
    const std::int32_t g = (total - avail + 1) / 2;
    MoveContentEdgesBy(CRectL{-g, 0, g, 0});
    b = GetBounds();
  } else {
    off = (avail - total) / 2;
  }

  const std::int32_t x0 = b.left + (fIcon ? 88 : 13);
  const std::int32_t y1 = b.bottom - 13 - h - 8 - (fHasPrompt ? 32 : 0);
  const CRectL messageRect =
      hasExplanation ? CRectL{x0, b.top + 13, b.right - 13, b.top + 45} : CRectL{x0, b.top + 13, b.right - 13, y1};
  fMessageView = new CStaticText(this, messageRect, 0, kBind_Sizeable, CObjID(), fMessage);
  fMessageView->SetTextFont(messageFont);
  fMessageView->SetWrap(true);
  if (hasExplanation) {
    fExplanationView = new CStaticText(this, CRectL{x0, b.top + 51, b.right - 13, y1}, 0,
                                       kBind_XSizeable | kBind_Bottom, CObjID(), fExplanation);
    fExplanationView->SetTextFont(smallFont);
    fExplanationView->SetWrap(true);
  }
  if (fHasPrompt) {
    const std::int32_t top = y1 + 10;
    fPromptField = new CEditString(
        this, CRectL{b.left + 13, top, b.right - 13, top + CEditString::GetHeightForLines(fieldFont, 1, true)},
        kView_TabStop, kBind_XSizeable | kBind_Bottom, CObjID("Tarvo/Alert/Prompt"), fieldFont);
    fPromptField->SetText(fPromptText, true);
  }
  if (hasCheckBox) {
    fCheckBox =
        new CCheckButton(this, CRectL{b.left + 13, b.bottom - 13 - ch, b.left + 13 + cw, b.bottom - 13}, 0,
                         kBind_Left | kBind_Bottom, CObjID("Tarvo/Alert/DNSA"), fieldFont, fCheckBoxText, fChecked);
  }
  // Left to right: 1, 3, 4, 2; centred without a check box, right-aligned with one.
  std::int32_t x = (b.right - 13) - total - (hasCheckBox ? 0 : off);
  for (int i : {0, 2, 3, 1}) {
    if (!present[i]) continue;
    fButtons[i] = new CPushButton(this, CRectL{x, b.bottom - 13 - h, x + widths[i], b.bottom - 13}, 0,
                                  kBind_Right | kBind_Bottom, fButtonId[i], buttonFont, fButtonText[i],
                                  fButtonId[i] == fDefaultId, fButtonId[i] == fCancelId);
    x += widths[i] + 16;
  }
  if (fTitle.IsNotEmpty()) SetTitle(fTitle);

  // The text area fits the message: never under 32 pixels (64 with an icon).
  std::int32_t need = fMessageView->GetDefaultSize().y + 2;
  if (fExplanationView) need += fExplanationView->GetDefaultSize().y + 2 + 6;
  if (!fHasPrompt) need = std::max<std::int32_t>(need, 32);
  if (fIcon) need = std::max<std::int32_t>(need, 64);
  ResizeContentBy(0, need - 64);
  if (fExplanationView) {
    CRectL e = fExplanationView->GetFrameInSuper();
    e.top = e.bottom - (fExplanationView->GetDefaultSize().y + 2);
    fExplanationView->SetFrameInSuper(e);
    CRectL m = fMessageView->GetFrameInSuper();
    m.bottom = e.top - 6;
    fMessageView->SetFrameInSuper(m);
  }
}

void CMessageAlert::DeleteContent() {
  delete fCheckBox;
  fCheckBox = nullptr;
  for (CPushButton*& button : fButtons) {
    delete button;
    button = nullptr;
  }
  delete fPromptField;
  fPromptField = nullptr;
  delete fExplanationView;
  fExplanationView = nullptr;
  delete fMessageView;
  fMessageView = nullptr;
}

void CMessageAlert::OnHideForDispose() {
  CAlert::OnHideForDispose();
  DeleteContent();
}

void CMessageAlert::DrawBackground(const CViewRegion& region) {
  CAlert::DrawBackground(region);
  if (!fIcon) return;
  HICON icon = LoadIconW(nullptr, IconName(fIcon));
  if (!icon) return;
  int width = 0, height = 0;
  ICONINFO info{};
  if (GetIconInfo(icon, &info)) {
    BITMAP bitmap{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
      width = bitmap.bmWidth;
      height = bitmap.bmHeight;
    } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap)) {
      width = bitmap.bmWidth;
      height = bitmap.bmHeight / 2;
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  const CRectL b = GetBounds();
  if (CSystemPort* port = GetPort())
    if (HDC dc = port->GetSystemContext())
      DrawIconEx(dc, b.left + 26, b.top + 26, icon, width, height, 0, nullptr, DI_NORMAL);
  DestroyIcon(icon);
}

// ------------------------------------------------------------ keys and messages

CView* CMessageAlert::FirstTabView() {
  if (fPromptField) return fPromptField;
  if (CPushButton* button = GetButton(fDefaultId)) return button;
  return CAlert::FirstTabView();
}

CButtonControl* CMessageAlert::GetCancelButton() const {
  if (CButtonControl* own = CAlert::GetCancelButton()) return own;
  if (fCancelId != CObjID() && fButtons[1] && fButtonId[1] != fDefaultId) return fButtons[1];
  return nullptr;
}

bool CMessageAlert::HandleCommand(const CCommandMessage& message) {
  const CObjID id = message.GetID();
  for (const CObjID& button : fButtonId)
    if (id != CObjID() && button == id) {
      fResult = id;
      // Only the alert's run ends; its owner goes on.
      SetEndRequested(true);
      return true;
    }
  return CAlert::HandleCommand(message);
}

bool CMessageAlert::HandleValue(const CValueMessage& message) {
  if (message.GetID() == CObjID("Tarvo/Alert/Prompt")) {
    if (fPromptField) fPromptText = fPromptField->GetText();
    return true;
  }
  if (message.GetID() == CObjID("Tarvo/Alert/DNSA")) {
    if (const auto* value = dynamic_cast<const CValMsg<EButtonValue>*>(&message)) {
      const bool ticked = value->GetTyped() == EButtonValue::kOn;
      if (ticked != fChecked) fChecked = ticked;
      return true;
    }
  }
  return CAlert::HandleValue(message);
}

bool CMessageAlert::HandleMenu(const CMenuMessage& message) {
  if (fHasPrompt && message.GetID() == CObjID("tarvo/menu/edit")) return true;
  return CAlert::HandleMenu(message);
}

}  // namespace Tarvo
