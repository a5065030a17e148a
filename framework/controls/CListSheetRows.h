// The rows of a list sheet: leaf rows, rows with children and the sheet's
// invisible root. Rows keep the tree (children built on first need), cache
// their own size and each node's children extent behind validity bits that
// are cleared upwards as far as the first collapsed node, work out where
// every revealed row lies, draw the rows meeting a band and find the row
// under a point. They draw nothing themselves: concrete lists subclass
// them (CalcSize, DrawContent, BuildChildren and the click and message
// hooks).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/drawing/CRect.h"
#include "framework/draw/CRegion.h"
#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CCommandMessage;
class CKeyboardMessage;
class CListSheet;
class CListSheetNode;
class CListSheetRoot;
class CMenu;
class CMenuMessage;
class CSystemCursor;
class CValueMessage;
class CInputSample;

class CListSheetSlot {
 public:
  enum : std::uint32_t {
    kFlag_SizeValid = 1,
    kFlag_ChildrenExtentValid = 2,
    kFlag_ChildrenBuilt = 4,
    kFlag_Expanded = 8,
    kFlag_Selected = 16,
  };

  explicit CListSheetSlot(CListSheetNode* parent) : fParent(parent) {}
  virtual ~CListSheetSlot() = default;
  CListSheetSlot(const CListSheetSlot&) = delete;
  CListSheetSlot& operator=(const CListSheetSlot&) = delete;

  virtual CListSheetNode* AsNode() { return nullptr; }
  virtual const CListSheetNode* AsNode() const { return nullptr; }
  virtual CListSheetRoot* AsRoot() { return nullptr; }
  virtual const CListSheetRoot* AsRoot() const { return nullptr; }
  CListSheetNode* GetParent() const { return fParent; }
  virtual CListSheet* GetSheet() const;
  virtual CListSheetRoot* GetRoot();
  // The row above (deep: the last revealed row of an expanded previous
  // sibling; orParent: the parent for a first child).
  virtual CListSheetSlot* GetPrevious(bool deep, bool orParent);
  // The row below (deep: a first child; climb: the parent's next).
  virtual CListSheetSlot* GetNext(bool deep, bool climb);
  virtual bool IsSelected() const { return (fFlags & kFlag_Selected) != 0; }
  virtual void SetSelected(bool on);
  virtual void InvalidateSize();
  // True when the size changed.
  virtual bool UpdateSize();
  virtual CPointL GetSize();
  virtual CPointL GetChildrenSize() { return CPointL{0, 0}; }
  virtual CPointL GetExtent() { return GetSize(); }
  // This row's top in the sheet's content; false (0) when not placed.
  virtual bool GetTop(std::int32_t* y);
  virtual bool GetRowRect(CListSheet& sheet, CRectL& rect);
  virtual bool GetExtentRect(CListSheet& sheet, CRectL& rect);
  virtual bool IsRevealed() const;
  virtual void Reveal();
  virtual void Redraw(bool now);
  virtual void DrawContent(CListSheet& sheet, CRegion& region, const CRectL& rect, std::int32_t depth);
  // Draws the row with its top at `y` into the band [top, bottom) and
  // takes its rectangle out of the region.
  virtual void Draw(CListSheet& sheet, CRegion& region, std::int32_t top, std::int32_t bottom, std::int32_t y,
                    std::int32_t depth);
  // `y`: this row's top on entry, the found row's top on return.
  virtual CListSheetSlot* FindRow(const CPointL& point, std::int32_t& y);
  // The part of the row at (x, y) from its left edge and top; false when
  // the row takes no part in hover tracking.
  virtual bool HitPart(std::int32_t x, std::int32_t y, std::int32_t& part);
  virtual CMenu* GetContextMenu(CListSheet& sheet, bool& selectFirst);
  virtual void GetContextMenuPlacement(CListSheet& sheet, CPointL& point, double& hAlign, double& vAlign);
  virtual CSystemCursor* AdjustCursor(CListSheet& sheet, const CPointL& point, std::int32_t x, std::int32_t y);
  virtual void OnMouseDown(CListSheet& sheet, const CInputSample& event, std::int32_t x, std::int32_t y);
  virtual void OnSecondaryMouseDown(CListSheet& sheet, const CInputSample& event, std::int32_t x, std::int32_t y);
  virtual bool OnMultiClick(CListSheet& sheet, const CInputSample& event, std::uint32_t count, std::int32_t x,
                            std::int32_t y);
  virtual bool HandleMenu(const CMenuMessage&) { return false; }
  virtual bool HandleCommand(const CCommandMessage&) { return false; }
  virtual bool HandleValue(const CValueMessage&) { return false; }
  virtual bool HandleKeyboard(const CKeyboardMessage&) { return false; }
  virtual CPointL CalcSize() = 0;

  std::uint32_t GetFlags() const { return fFlags; }

 protected:
  void SetFlag(std::uint32_t flag, bool on) { fFlags = on ? fFlags | flag : fFlags & ~flag; }
  bool HasFlag(std::uint32_t flag) const { return (fFlags & flag) != 0; }

 private:
  CListSheetNode* const fParent;
  std::uint32_t fFlags = 0;
  // 32 bits: a tall row (a large preview) must not wrap round and overlap.
  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
};

class CListSheetNode : public CListSheetSlot {
 public:
  explicit CListSheetNode(CListSheetNode* parent) : CListSheetSlot(parent) {}
  ~CListSheetNode() override;

  CListSheetNode* AsNode() override { return this; }
  const CListSheetNode* AsNode() const override { return this; }

  virtual bool SelectsChildren() const { return false; }
  virtual bool IsExpanded() const { return HasFlag(kFlag_Expanded); }
  virtual void SetExpanded(bool on);
  virtual bool AreChildrenBuilt() const { return HasFlag(kFlag_ChildrenBuilt); }
  virtual void InvalidateChildren();
  // True when the children were built now.
  virtual bool EnsureChildren();
  virtual bool RebuildChildren();
  virtual void DiscardChildren();
  virtual bool BuildAllChildren();
  virtual bool BuildExpandedChildren();
  // These four never build.
  virtual bool HasChildren() const { return !fChildren.empty(); }
  virtual std::uint32_t CountChildren() const { return static_cast<std::uint32_t>(fChildren.size()); }
  virtual CListSheetSlot* GetChild(std::uint32_t index) const;
  virtual std::uint32_t IndexOf(const CListSheetSlot* child) const;
  // The node owns the child from the call on, also when it throws.
  virtual void InsertChild(CListSheetSlot* child, std::uint32_t index, bool relayout, bool now);
  virtual void AppendChild(CListSheetSlot* child, bool relayout, bool now);
  virtual void PrependChild(CListSheetSlot* child, bool relayout, bool now);
  virtual void MoveChild(CListSheetSlot* child, std::uint32_t index, bool relayout, bool now);
  virtual void RemoveChild(CListSheetSlot* child, bool relayout, bool now);
  virtual void RemoveChildAt(std::uint32_t index, bool relayout, bool now);
  virtual void RemoveAllChildren(bool relayout, bool now);
  virtual bool GetChildrenTop(std::int32_t* y);
  virtual bool GetChildTop(const CListSheetSlot* child, std::int32_t* y);
  virtual bool GetChildrenRect(CListSheet& sheet, CRectL& rect);
  virtual void InvalidateParent();
  virtual void InvalidateChildrenExtent();
  virtual bool UpdateChildrenExtent();
  virtual void RedrawExtent(bool now);
  virtual void DrawChildren(CListSheet& sheet, CRegion& region, std::int32_t top, std::int32_t bottom, std::int32_t y,
                            std::int32_t depth);
  virtual CListSheetSlot* FindChildRow(const CPointL& point, std::int32_t& y);
  virtual void BuildChildren() {}
  virtual void DeleteChildren();
  virtual CPointL CalcChildrenExtent();
  virtual bool CanExpand() { return HasChildren(); }
  virtual void OnExpanded() {}
  virtual bool CanCollapse() { return true; }
  virtual void OnCollapsed() {}

  void SetSelected(bool on) override;
  CPointL GetChildrenSize() override;
  CPointL GetExtent() override;
  void Draw(CListSheet& sheet, CRegion& region, std::int32_t top, std::int32_t bottom, std::int32_t y,
            std::int32_t depth) override;
  CListSheetSlot* FindRow(const CPointL& point, std::int32_t& y) override;

 protected:
  // The children as built, for BuildChildren and the root's filling.
  std::vector<std::unique_ptr<CListSheetSlot>>& Children() { return fChildren; }

 private:
  void RelayoutSheet(bool relayout, bool now);

  std::vector<std::unique_ptr<CListSheetSlot>> fChildren;
  std::int32_t fChildrenWidth = 0;
  std::int32_t fChildrenHeight = 0;
};

class CListSheetRoot : public CListSheetNode {
 public:
  explicit CListSheetRoot(CListSheet* sheet) : CListSheetNode(nullptr), fSheet(sheet) {}
  ~CListSheetRoot() override;

  CListSheetRoot* AsRoot() override { return this; }
  const CListSheetRoot* AsRoot() const override { return this; }
  CListSheet* GetSheet() const override { return fSheet; }
  CListSheetRoot* GetRoot() override { return this; }
  bool GetTop(std::int32_t* y) override { return GetChildrenTop(y); }
  bool IsRevealed() const override { return true; }
  CPointL CalcSize() override { return CPointL{0, 0}; }
  bool GetChildrenTop(std::int32_t* y) override;
  void InvalidateParent() override;
  // The sheet's BuildRootRows fills the top level.
  void BuildChildren() override;

  using CListSheetNode::Children;

 private:
  CListSheet* fSheet;
};

}  // namespace Tarvo
