// The framework's own message box: a modal alert built in code with a
// message, an optional explanation in a smaller font, an optional system
// icon, an optional one-line prompt, an optional "don't show again" check
// box and one to four push buttons from nine standard sets. Run shows it
// centred horizontally a third of the way down the main monitor and
// answers the identifier of the button that ended it.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/windows/CDialogs.h"

namespace Tarvo {

class CCheckButton;
class CEditString;
class CPushButton;
class CStaticText;

class CMessageAlert : public CAlert {
 public:
  // Icons: 0 none, 1 information, 2 question, 3 warning, 4 error (other
  // values: information). Button sets 1 to 9; any other gives OK alone.
  CMessageAlert(CMessenger* super, std::int32_t buttonSet, std::int32_t icon, const CString& message,
                const CString& explanation, const CString& title, CObjID defaultButton, bool showCheckBox, bool checked,
                bool hasPrompt);
  ~CMessageAlert() override;

  // Runs the alert modally; the result is null when no button ended it.
  // A check-box state given is shown on entry and the final one written back.
  virtual CObjID Run(CObjID& result, bool* checked);

  void GetResult(CObjID& id) const { id = fResult; }
  void ClearResult() { fResult = CObjID(); }
  bool IsChecked() const { return fChecked; }
  void SetChecked(bool on);
  CPushButton* GetButton(CObjID id) const;

  void SetButtonText(CObjID id, const CString& text);
  void SetCancelId(CObjID id) { fCancelId = id; }
  void SetPromptText(const CString& text);
  void GetPromptText(CString& text) const { text = fPromptText; }
  void SetCheckBoxText(const CString& text);

  // The content size Run asks for, as the constructor computed it.
  CPointL GetRequestedSize() const { return CPointL{fWidth, fHeight}; }
  const CString& GetButtonText(std::int32_t index) const { return fButtonText[index]; }
  CObjID GetButtonId(std::int32_t index) const { return fButtonId[index]; }
  CStaticText* GetMessageView() const { return fMessageView; }
  CStaticText* GetExplanationView() const { return fExplanationView; }
  CEditString* GetPromptField() const { return fPromptField; }
  CCheckButton* GetCheckBox() const { return fCheckBox; }

  CView* FirstTabView() override;
  void DrawBackground(const CViewRegion& region) override;
  CButtonControl* GetCancelButton() const override;
  void OnNativeCreated() override;
  void OnBegin() override;
  void OnHideForDispose() override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleValue(const CValueMessage& message) override;
  bool HandleMenu(const CMenuMessage& message) override;

 private:
  void BuildContent();
  void DeleteContent();

  [[maybe_unused]] std::int32_t fButtonSet;
  std::int32_t fIcon;
  std::int32_t fWidth = 306;
  std::int32_t fHeight = 118;
  CString fMessage, fExplanation, fTitle, fPromptText;
  CString fButtonText[4];
  CString fCheckBoxText;
  CObjID fButtonId[4];
  CObjID fDefaultId;
  CObjID fCancelId;
  CObjID fResult;
  bool fShowCheckBox;
  bool fChecked;
  bool fHasPrompt;
  CStaticText* fMessageView = nullptr;
  CStaticText* fExplanationView = nullptr;
  CEditString* fPromptField = nullptr;
  CPushButton* fButtons[4] = {nullptr, nullptr, nullptr, nullptr};
  CCheckButton* fCheckBox = nullptr;
};

}  // namespace Tarvo
