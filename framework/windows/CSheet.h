// A scroll pane that can edit one piece of its contents in place: it owns
// at most one edit field placed over a cell, and ends the edit whenever its
// frame changes, it scrolls, it is deactivated or it stops being the
// target. List and cell sheets derive from it and override its hooks.
#pragma once

#include <cstdint>
#include <string>

#include "framework/controls/CTextPanes.h"
#include "framework/windows/CScrollPane.h"

namespace Tarvo {

class CCommandMessage;
class CMenuMessage;
class CValueMessage;

// The sheet's one-line edit field, over a cell; it tells which field of
// the cell it edits.
class CSheetEditField : public CEditString {
 public:
  CSheetEditField(CView* super, const CRectL& frame, CObjID id, std::int32_t fieldArg1, std::int32_t fieldArg2);
  ~CSheetEditField() override;

  std::int32_t GetFieldArg1() const { return fArg1; }
  std::int32_t GetFieldArg2() const { return fArg2; }

 private:
  std::int32_t fArg1 = 0;
  std::int32_t fArg2 = 0;
};

class CSheet : public CScrollPane {
 public:
  CSheet(CView* super, const CLayoutItem& item);
  CSheet(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
         std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id);
  CSheet(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, std::int32_t boundsWidth,
         std::int32_t boundsHeight, CObjID id);
  ~CSheet() override;

  static CObjID EditFieldID();

  virtual std::int32_t GetSheetValue() const { return fSheetValue; }
  virtual void SetSheetValue(std::int32_t value) { fSheetValue = value; }
  virtual CSheetEditField* GetActiveEditor() const;
  virtual bool IsEditing() const { return GetActiveEditor() != nullptr; }
  virtual CSheetEditField* BeginEdit(const CRectL& rect, std::int32_t fieldArg1, const std::u16string& text,
                                     std::int32_t fieldArg2, bool takeTarget);
  virtual void EndEdit();
  virtual bool HandleSheetMenu(const CMenuMessage&) { return false; }
  virtual bool HandleSheetCommand(const CCommandMessage&) { return false; }
  virtual bool HandleSheetValue(const CValueMessage&) { return false; }
  virtual bool HandleEditKey(const CKeyboardMessage& message);
  virtual CSheetEditField* CreateEditor(const CRectL& rect, std::int32_t fieldArg1, std::int32_t fieldArg2);

  CSheetEditField* GetEditor() const { return fEditor; }

  // Pane, view and messenger overrides.
  void Dispose() override;
  void ResizeFrameBy(const CRectL& delta) override;
  void WillScroll(std::int32_t dx, std::int32_t dy) override;
  void OnViewDeactivate() override;
  void OnResignTarget() override;
  bool HandleMenu(const CMenuMessage& message) override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleValue(const CValueMessage& message) override;

 private:
  void DeleteEditor();

  std::int32_t fSheetValue = 0;
  CSheetEditField* fEditor = nullptr;
};

template <>
class CPaneBuilder<CSheet> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CSheet") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CSheet(super, context.GetItem()); }
};

CPaneBuilder<CSheet>& GetSheetBuilder();

}  // namespace Tarvo
