// Rows of a test list: named leaf rows and nodes of given heights whose
// children come from a recipe when first needed. They draw as a person
// expects a tree to look (indentation, a disclosure triangle on nodes that
// have children, the selection in the highlight colour, the hover row
// tinted, the name) and record what they drew and built.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/controls/CListSheet.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo::test {

inline std::vector<std::string>& DrawLog() {
  static std::vector<std::string> log;
  return log;
}

inline void DrawTestRow(CListSheet& sheet, CListSheetSlot* row, const std::string& name, const CRectL& rect,
                        std::int32_t depth, bool node) {
  DrawLog().push_back(name + "@" + std::to_string(depth));
  CSystemPort* port = sheet.GetPort();
  if (!port) return;
  const bool selected = row->IsSelected();
  const CColor back = selected                     ? CColor(51, 102, 204)
                      : row == sheet.GetHoverRow() ? CColor(225, 235, 250)
                                                   : CColor(255, 255, 255);
  port->FillRect(rect, CFillTool(back, 0));
  const std::int32_t x = rect.left + 4 + 16 * depth;
  const std::int32_t mid = (rect.top + rect.bottom) / 2;
  const CListSheetNode* asNode = row->AsNode();
  if (node && asNode && (asNode->HasChildren() || !asNode->AreChildrenBuilt())) {
    const CFillTool ink(selected ? CColor(255, 255, 255) : CColor(80, 80, 80), 0);
    // Pointing right when closed, down when open.
    for (std::int32_t i = 0; i < 5; ++i) {
      if (asNode->IsExpanded())
        port->FillRect(CRectL(x + i, mid - 2 + i, x + 9 - i, mid - 1 + i), ink);
      else
        port->FillRect(CRectL(x + 2 + i, mid - 4 + i, x + 3 + i, mid + 5 - i), ink);
    }
  }
  CFont font(*sheet.GetFont());
  font.SetTextColor(selected ? CColor(255, 255, 255) : CColor(0, 0, 0));
  port->DrawTextAt(CString(name.c_str()), CPointL{x + 14, mid}, font, kAlign_Left, 2, 0);
}

class TestRow : public CListSheetSlot {
 public:
  TestRow(CListSheetNode* parent, std::string name, std::int32_t height)
      : CListSheetSlot(parent), fName(std::move(name)), fHeight(height) {}
  CPointL CalcSize() override { return CPointL{120, fHeight}; }
  void DrawContent(CListSheet& sheet, CRegion&, const CRectL& rect, std::int32_t depth) override {
    DrawTestRow(sheet, this, fName, rect, depth, false);
  }
  void SetHeight(std::int32_t height) { fHeight = height; }
  const std::string& Name() const { return fName; }

 private:
  std::string fName;
  std::int32_t fHeight;
};

// What a node (or the root) holds, added when it builds its children.
using Recipe = std::function<void(CListSheetNode&)>;

class TestNode : public CListSheetNode {
 public:
  TestNode(CListSheetNode* parent, std::string name, std::int32_t height, Recipe recipe)
      : CListSheetNode(parent), fName(std::move(name)), fHeight(height), fRecipe(std::move(recipe)) {}
  CPointL CalcSize() override { return CPointL{120, fHeight}; }
  void BuildChildren() override {
    ++builds;
    if (fRecipe) fRecipe(*this);
  }
  void DrawContent(CListSheet& sheet, CRegion&, const CRectL& rect, std::int32_t depth) override {
    DrawTestRow(sheet, this, fName, rect, depth, true);
  }
  void SetHeight(std::int32_t height) { fHeight = height; }
  const std::string& Name() const { return fName; }
  int builds = 0;

 private:
  std::string fName;
  std::int32_t fHeight;
  Recipe fRecipe;
};

// Children added while a node builds: no relayout from inside a build.
inline TestRow* Leaf(CListSheetNode& parent, const char* name, std::int32_t height = 20) {
  auto* row = new TestRow(&parent, name, height);
  parent.InsertChild(row, parent.CountChildren(), false, false);
  return row;
}
inline TestNode* Node(CListSheetNode& parent, const char* name, Recipe recipe, std::int32_t height = 20) {
  auto* node = new TestNode(&parent, name, height, std::move(recipe));
  parent.InsertChild(node, parent.CountChildren(), false, false);
  return node;
}

inline std::string NameOf(const CListSheetSlot* row) {
  if (!row) return "-";
  if (const auto* leaf = dynamic_cast<const TestRow*>(row)) return leaf->Name();
  if (const auto* node = dynamic_cast<const TestNode*>(row)) return node->Name();
  return row->AsRoot() ? "root" : "?";
}

// A sheet whose top level comes from a recipe on the root's first build.
class TestListSheet : public CListSheet {
 public:
  TestListSheet(CView* super, const CRectL& frame, Recipe top)
      : CListSheet(super, frame, kView_Target, kBind_YScrollable, CObjID("t/list")), fTop(std::move(top)) {}
  void BuildRootRows(CListSheetRoot& root) override {
    if (fTop) fTop(root);
  }
  void OnSelectionChanged(bool) override { ++selectionChanges; }
  int selectionChanges = 0;

 private:
  Recipe fTop;
};

}  // namespace Tarvo::test
