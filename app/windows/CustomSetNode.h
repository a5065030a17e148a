// The rows of the group sheet: a group row (disclosure box, tick box,
// name, image count) with its image rows (tick box, name, the mark of a
// failed grid detection), and the invisible root row that builds them and
// keeps the two measured name widths.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/controls/CListSheetRows.h"
#include "framework/core/text/CString.h"

namespace kst {

class CustomSet;
struct ParentNode;

// The widest group name and the widest image name of the open groups, each
// with 35 added when the image set has a group; empty without groups.
struct CustomSetWidths {
  void Compute(const ParentNode* source);
  const ParentNode* Source = nullptr;
  std::vector<int32_t> Widths;
};

class CustomSetRoot : public Tarvo::CListSheetRoot {
 public:
  explicit CustomSetRoot(CustomSet* sheet);
  void BuildChildren() override;
  const CustomSetWidths* GetWidths() const { return fWidths.get(); }

 private:
  CustomSet* fCustomSet;
  std::unique_ptr<CustomSetWidths> fWidths;
};

class CustomSetNode : public Tarvo::CListSheetNode {
 public:
  enum Level : int32_t { kGroupRow = 1, kImageRow = 2 };

  CustomSetNode(Tarvo::CListSheetNode* parent, CustomSet* sheet, ParentNode* node, int32_t level, int32_t index);

  ParentNode* GetNode() const { return fNode; }
  int32_t GetLevel() const { return fLevel; }
  int32_t GetIndex() const { return fIndex; }
  int32_t GetChildCount() const { return fChildCount; }
  // The node's kind, 3 for a row without a node.
  int32_t GetKind() const;
  const Tarvo::CString& GetName() const { return fName; }
  using CListSheetNode::FindRow;
  CustomSetNode* FindRow(const ParentNode* node);
  void SetDropHighlight(bool on);
  bool HasDropHighlight() const { return fDropHighlight; }
  // Row-relative boxes for a row `height` pixels high.
  Tarvo::CRectL DisclosureBox(int32_t height) const;
  Tarvo::CRectL TickBox(int32_t height) const;
  int32_t NameWidth() const;
  // The menu commands of this row's node (group or image).
  bool AnswerCommandStatus(const Tarvo::CMenuMessage& message) const;

  Tarvo::CPointL CalcSize() override;
  void BuildChildren() override;
  void DrawContent(Tarvo::CListSheet& sheet, Tarvo::CRegion& region, const Tarvo::CRectL& rect,
                   std::int32_t depth) override;
  void DrawChildren(Tarvo::CListSheet& sheet, Tarvo::CRegion& region, std::int32_t top, std::int32_t bottom,
                    std::int32_t y, std::int32_t depth) override;
  void OnMouseDown(Tarvo::CListSheet& sheet, const Tarvo::CInputSample& event, std::int32_t x, std::int32_t y) override;
  void OnSecondaryMouseDown(Tarvo::CListSheet& sheet, const Tarvo::CInputSample& event, std::int32_t x,
                            std::int32_t y) override;
  // A repeated click is consumed: a double click does not open or close.
  bool OnMultiClick(Tarvo::CListSheet&, const Tarvo::CInputSample&, std::uint32_t, std::int32_t,
                    std::int32_t) override {
    return true;
  }

 private:
  ParentNode* fNode;
  int32_t fLevel;
  Tarvo::CString fName;
  int32_t fIndex;
  int32_t fChildCount = 0;
  CustomSet* fSheet;
  bool fDropHighlight = false;
};

}  // namespace kst
