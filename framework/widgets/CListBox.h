// An owner-drawn, single-column list of text rows, each with an optional
// icon and indent, with disabled rows and separator rows. The cell sheet
// lays the rows out, scrolls, tracks the mouse and the keyboard and keeps
// the selection; the list box adds its items, the row size (the widest
// item by a text line + 2) and the drawing of a row. Rows never become
// hot under the pointer.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/controls/CCellSheet.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CStateImage.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CFont;
class CListBox;

enum : std::uint32_t {
  kListBox_NoOptions = 0,
  kListBox_MultiSelect = 1,
  kListBox_ContiguousSelect = 2,
  kListBox_TrackSelect = 4,
  kListBox_TrackRange = 8,
  kListBox_DeselectOutside = 16,
};

class CListBoxItem : public CCellSheetItem {
 public:
  enum : std::uint32_t { kDisabled = 1, kSeparator = 2 };

  // A separator is always disabled. Texts are localised.
  CListBoxItem(CListBox* owner, std::uint32_t flags, std::uint32_t value);
  CListBoxItem(CListBox* owner, const CString& text, std::uint32_t flags, std::int32_t indent, std::uint32_t value);
  // An icon width below 1 becomes the width of the picture.
  CListBoxItem(CListBox* owner, const CString& text, const CStateImage& icon, std::uint32_t flags, std::int32_t indent,
               std::int32_t iconWidth, std::uint32_t value);
  ~CListBoxItem() override;

  bool IsDisabled() const { return (fFlags & kDisabled) != 0; }
  bool IsSeparator() const { return (fFlags & kSeparator) != 0; }
  const CString& GetText() const { return fText; }
  std::int32_t GetIndent() const { return fIndent; }
  std::int32_t GetIconWidth() const { return fIconWidth; }
  const CStateImage* GetIcon() const { return fIcon.get(); }
  std::uint32_t GetValue() const { return fValue; }
  void SetValue(std::uint32_t value) { fValue = value; }

  // Each resizes the rows to the widest item and redraws the item's row.
  virtual void SetText(const CString& text, bool redraw);
  virtual void SetIcon(const CStateImage& icon, bool redraw);
  virtual void SetIconWidth(std::int32_t width, bool redraw);
  virtual void SetIndent(std::int32_t pixels, bool redraw);
  virtual void RemoveIcon(bool redraw);

  void Draw(std::int32_t index, const CRectL& cellRect, const CRectL& frameRect, CRegion& update, CRegion& margins,
            CRegion& accents) override;
  // The item's own width (a separator's is 0) by the list box's row height.
  void CalcSize(CPointL& size, const CPointL& available) override;

 private:
  void Changed(bool redraw);

  CListBox* fOwner;
  std::uint32_t fFlags;
  CString fText;
  std::unique_ptr<CStateImage> fIcon;
  std::int32_t fIndent = 0;
  std::int32_t fIconWidth = 0;
  std::uint32_t fValue;
};

class CListBox : public CCellSheet {
 public:
  // From "list_options" and its booleans, "view_id", "view_binding",
  // "view_options" (redrawn on activation, never drawn by parts) and
  // "control_font".
  CListBox(CView* super, const CLayoutItem& item);
  CListBox(CView* super, const CRectL& frame, std::uint32_t viewOptions, std::uint32_t binding, CObjID id,
           std::uint32_t listOptions, const CFont* font, const CRectL& insets, const CPointL& cellSize,
           const CPointL& spacing, std::int32_t count);
  ~CListBox() override;

  // The cell sheet options of the list options.
  static std::uint32_t CellOptionsOf(std::uint32_t listOptions);

  // Indexes are 0-based, positions 1-based (0: none).
  virtual std::uint32_t CountItems() const { return static_cast<std::uint32_t>(fItems.size()); }
  virtual CListBoxItem* GetItemAt(std::uint32_t index) const;
  virtual CListBoxItem* GetItemAtPosition(std::uint32_t position) const;
  // 0 also for an item not in the list.
  using CCellSheet::GetItemIndex;
  virtual std::uint32_t GetItemIndex(const CListBoxItem* item) const;
  virtual std::uint32_t GetItemPosition(const CListBoxItem* item) const;
  // The first selected item's position.
  virtual std::uint32_t GetValue() const;
  // Selects that item alone; any other position clears the selection.
  virtual void SetValue(std::uint32_t position, bool notify);
  // The list box owns what it is given.
  virtual void AppendItem(CListBoxItem* item, bool update, bool redraw);
  virtual void PrependItem(CListBoxItem* item, bool update, bool redraw);
  virtual void InsertItem(CListBoxItem* item, std::uint32_t position, bool update, bool redraw);
  virtual void RemoveItem(std::uint32_t position, bool update, bool redraw);
  virtual void RemoveAllItems(bool update, bool redraw);
  virtual void ItemsChanged(bool redraw);
  virtual void RebuildItems(bool redraw) { RebuildCells(redraw); }
  // A subclass adds its items to a fresh list here.
  virtual void FillItems(std::vector<CCellSheetItem*>&) {}
  virtual void UpdateCellWidth();
  virtual void InvalidateItemWidth() { fItemWidth = -1; }
  virtual std::int32_t ComputeItemWidth();
  virtual std::int32_t GetItemWidth();
  virtual std::int32_t GetItemHeight() const;

  void AppendText(const CString& text, bool update, bool redraw);
  void PrependText(const CString& text, bool update, bool redraw);
  void InsertText(const CString& text, std::uint32_t position, bool update, bool redraw);
  const CFont* GetListFont() const { return fFont; }

  // Items added before the view tree was finished stay; an empty list is
  // filled by FillItems.
  void Initialize() override;
  bool HitCellPart(std::int32_t index, std::int32_t dx, std::int32_t dy, std::int32_t& part) override;
  std::int32_t CreateItems() override;

 private:
  void UpdateCellSize();

  const CFont* fFont = nullptr;
  std::int32_t fItemWidth = -1;
};

template <>
class CPaneBuilder<CListBox> : public CPaneBuilder<CCellSheet> {
 public:
  explicit CPaneBuilder(const char* name = "CListBox") : CPaneBuilder<CCellSheet>(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CListBox(super, context.GetItem()); }
};

}  // namespace Tarvo
