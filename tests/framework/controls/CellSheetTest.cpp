// The cell sheet: its grid arithmetic, hit testing across gaps, selection
// by presses with Shift and Ctrl and the anchor, arrow keys in a grid, the
// selection messages (none without an identifier) and a band drag.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/controls/CCellSheet.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

// Drives CCellSheet through its public calls and checks the grid, the selection and the value
// messages a parent receives. Host is that parent: it stores the code of each value message until
// Take empties the list, so a test calls Take between phases to separate them. Sheet supplies the
// items, and Selected and Only turn its selection bytes into text and back from indices. Make
// builds a sheet with 50 x 40 cells and 10-pixel gaps, so columns start every 60 pixels and rows
// every 50; the coordinates in the tests rest on those two steps. Band runs a drag by direct calls
// in the order OnBegin, OnContinue, OnFinish.
class Host : public CWindow {
 public:
  Host() : CWindow(Describe()) {
    KestrinHeadlessReset();
    SetDesktopHost(nullptr);
    BeginExecution();
  }
  ~Host() override { EndExecution(); }
  // Static because its result is an argument to the CWindow constructor, which runs before any
  // member of Host exists.
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{0, 0, 400, 300});
    return d;
  }
  bool HandleValue(const CValueMessage& message) override {
    codes.push_back(message.GetValue());
    return true;
  }
  std::vector<std::uintptr_t> Take() { return std::exchange(codes, {}); }
  std::vector<std::uintptr_t> codes;
};

// A sheet whose every cell has an item.
class Sheet : public CCellSheet {
 public:
  // The zero rectangle leaves no margin, so cell 0 starts at the sheet's origin. A virtual call
  // made while CCellSheet is being constructed could not reach the CreateItems below, and fCells
  // is set only afterwards; that is why Make calls Initialize as a separate step.
  Sheet(CView* super, const CRectL& frame, std::uint32_t options, std::int32_t count, CObjID id = CObjID("t/cells"))
      : CCellSheet(super, frame, kView_Target, kBind_XScrollable | kBind_YScrollable, id, options, CRectL(0, 0, 0, 0),
                   CPointL{50, 40}, CPointL{10, 10}, count),
        fCells(count) {}
  // Makes one item per cell and hands the whole list to SetItems; nothing in this class deletes
  // them. The count returned matches the list's length.
  std::int32_t CreateItems() override {
    std::vector<CCellSheetItem*> items;
    for (std::int32_t i = 0; i < fCells; ++i) items.push_back(new CCellSheetItem(this));
    SetItems(std::move(items));
    return fCells;
  }
  // Gives the indices of the nonzero bytes, ascending and joined by commas: bytes 0,1,1,0 give
  // "1,2", and an empty selection gives "".
  std::string Selected() const {
    std::string out;
    CCellSelection bytes;
    GetSelection(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i]) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
  }
  // Replaces the whole selection, because the bytes start at 0 for every cell. Each index must lie
  // from 0 to GetCellCount() - 1, as nothing checks it here.
  void Only(const std::vector<int>& cells) {
    CCellSelection bytes(static_cast<std::size_t>(GetCellCount()), 0);
    for (int c : cells) bytes[static_cast<std::size_t>(c)] = 1;
    // This call has to stay silent: BandDragsAndMessages calls Only without a Take after it and
    // still expects 6 as the first code.
    SetSelection(bytes, 0, false);
  }

 private:
  std::int32_t fCells;
};

Sheet* Make(Host& host, std::int32_t width, std::int32_t height, std::uint32_t options, std::int32_t count,
            CObjID id = CObjID("t/cells")) {
  auto* sheet = new Sheet(&host, CRectL{0, 0, width, height}, options, count, id);
  sheet->Initialize();
  return sheet;
}

CInputSample Press(const CPointL& at, std::uint32_t modifiers = 0) {
  return CInputSample(at, CKeyModifiers(modifiers), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
}
// The centre of a cell of the 50 x 40 grid with 10-pixel gaps.
CPointL Centre(const CCellSheet* sheet, std::int32_t index) {
  // Holds only for the fixed 50 x 40 cells numbered row by row, with at least one column to divide
  // by. In 3 columns cell 7 is column 1, row 2, so its centre is (85, 120).
  const std::int32_t columns = sheet->GetGrid().x;
  return CPointL{(index % columns) * 60 + 25, (index / columns) * 50 + 20};
}

TEST(CellSheet, GridsFollowTheVisibleAreaAndTheOptions) {
  Host host;
  struct Case {
    const char* what;
    std::int32_t width, height;
    std::uint32_t options;
    std::int32_t count;
    CPointL grid;
    CRectL content;
    CPointL cell;  // the effective size
  };
  // With 175 pixels, 3 columns need 3 * 50 + 2 * 10 = 170 and a fourth would need 230. Ten cells
  // then take 4 rows, 4 * 40 + 3 * 10 = 190 high. Flowing right, the height of 140 holds exactly 3
  // rows, which makes 4 columns. When filling, the leftover 7 gives each of 3 columns 2 pixels, so
  // the content is 3 * 52 + 20 = 176 wide and one pixel stays unused.
  const Case cases[] = {
      {"down, 175 wide", 175, 100, 0, 10, {3, 4}, {0, 0, 170, 190}, {50, 40}},
      {"narrower than a cell", 30, 100, 0, 10, {1, 10}, {0, 0, 50, 490}, {50, 40}},
      {"right, 3 rows", 100, 140, kCellSheet_FlowRight, 10, {4, 3}, {0, 0, 230, 140}, {50, 40}},
      {"a leftover of 7 over 3 columns", 177, 100, kCellSheet_FillEmpty, 10, {3, 4}, {0, 0, 176, 190}, {52, 40}},
      {"one column, stretched", 200, 100, kCellSheet_OneDimension, 4, {1, 4}, {0, 0, 200, 190}, {200, 40}},
      {"no cells", 175, 100, 0, 0, {3, 0}, {0, 0, 0, 0}, {50, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet* sheet = Make(host, c.width, c.height, c.options, c.count);
    EXPECT_EQ(sheet->GetGrid(), c.grid);
    CRectL content;
    sheet->CalcContentRect(content);
    EXPECT_EQ(content, c.content);
    CPointL cell;
    sheet->GetCellSize(cell);
    EXPECT_EQ(cell, c.cell);
    // A sheet without cells still reports its 3 columns, but its layout does not count as valid.
    EXPECT_EQ(sheet->IsLayoutValid(), c.count > 0);
  }
  // Numbering stays row by row when the grid flows right.
  Sheet* right = Make(host, 100, 140, kCellSheet_FlowRight, 10);
  CPointL position;
  // The grid is 4 columns by 3 rows, so index 5 is column 1, row 1. Numbered column by column it
  // would be column 1, row 2.
  right->GetCellPosition(position, 5);
  EXPECT_EQ(position, (CPointL{1, 1}));
}

TEST(CellSheet, GapsAreSharedBetweenNeighbours) {
  Host host;
  Sheet* sheet = Make(host, 175, 100, 0, 10);  // 3 x 4
  // The grid covers 0 to 170 across and 0 to 190 down, and the sheet answers from 10 pixels before
  // it up to, but not including, 10 pixels after it: 175 hits and 180 does not. At (85, 170) the
  // point falls on column 1 of row 3, index 10, which is one past the last cell; the index is
  // still written, so a caller has to go by the result and not by the index.
  const struct {
    std::int32_t x, y;
    bool hit;
    std::int32_t index;
  } cases[] = {
      {54, 5, true, 0},   {55, 5, true, 1},      // the gap splits 5/5
      {-10, 5, true, 0},  {-11, 5, false, -1},   // one spacing before the first column
      {175, 5, true, 2},  {180, 5, false, -1},   // and after the last
      {25, 170, true, 9}, {85, 170, false, 10},  // the last row has one cell
      {25, 194, true, 9}, {25, 200, false, -1},
  };
  for (const auto& c : cases) {
    // No case expects -2, so a HitCell that left the index unwritten on a miss would be noticed.
    std::int32_t index = -2;
    EXPECT_EQ(sheet->HitCell(CPointL{c.x, c.y}, index), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(index, c.index) << c.x << "," << c.y;
  }
  CRectL range;
  // Cells count with the gaps around them: 95 lies in the gap above row 2.
  ASSERT_TRUE(sheet->GetCellRange(CRectL(40, 30, 70, 95), range));
  // The range holds cells, not pixels, and its right and bottom are the last column and row
  // included: columns 0 to 1 and rows 0 to 2.
  EXPECT_EQ(range, CRectL(0, 0, 1, 2));
  EXPECT_FALSE(sheet->GetCellRange(CRectL(40, 30, 40, 95), range)) << "no area";
}

// An item as tall as it says.
class Tall : public CCellSheetItem {
 public:
  Tall(CCellSheet* sheet, std::int32_t height) : CCellSheetItem(sheet), fHeight(height) {}
  // Takes the full width offered, so only the height differs between cells.
  void CalcSize(CPointL& size, const CPointL& available) override { size = CPointL{available.x, fHeight}; }

 private:
  std::int32_t fHeight;
};

TEST(CellSheet, ColumnsOfVariableCellsStackTheirOwnHeights) {
  Host host;
  // Starts with a count of 0, because the items need a pointer to the sheet and can only be made
  // once it exists. The count is raised to 3 after they are in place.
  auto* sheet = new CCellSheet(&host, CRectL{0, 0, 100, 80}, kView_Target, kBind_XScrollable | kBind_YScrollable,
                               CObjID("t/column"), kCellSheet_OneDimension | kCellSheet_SizeVariable,
                               CRectL(0, 0, 0, 0), CPointL{50, 40}, CPointL{10, 10}, 0);
  sheet->SetItems({new Tall(sheet, 30), new Tall(sheet, 50), new Tall(sheet, 20)});
  sheet->SetCellCount(3, 0, false, false);
  CRectL content;
  sheet->CalcContentRect(content);
  // The heights and the two gaps add up: 30 + 10 + 50 + 10 + 20 = 120. The width is the sheet's
  // 100, not the 50 given for a cell.
  EXPECT_EQ(content, CRectL(0, 0, 100, 120));
  const std::vector<std::pair<std::int32_t, CRectL>> rects = {
      {0, {0, 0, 100, 30}}, {1, {0, 40, 100, 90}}, {2, {0, 100, 100, 120}}};
  for (const auto& [row, rect] : rects) {
    CRectL r;
    sheet->GetCellRect(r, CPointL{0, row});
    EXPECT_EQ(r, rect) << row;
  }
  // Each cell reaches a spacing past its end; the first that reaches wins.
  const std::vector<std::pair<std::int32_t, std::int32_t>> hits = {{5, 0}, {45, 0}, {55, 1}, {105, 1}, {115, 2}};
  for (const auto& [y, index] : hits) {
    std::int32_t hit = -1;
    EXPECT_TRUE(sheet->HitCell(CPointL{10, y}, hit)) << y;
    EXPECT_EQ(hit, index) << y;
  }
  std::int32_t none = 0;
  // 120 is the bottom of the content and already outside. The fixed grid above differs: there y =
  // 194 still hits although the cells end at 190.
  EXPECT_FALSE(sheet->HitCell(CPointL{10, 120}, none));
  CRectL range;
  ASSERT_TRUE(sheet->GetCellRange(CRectL(0, 60, 100, 101), range));
  // 60 lies inside cell 1, which spans 40 to 90, and 101 passes the top of cell 2 by one pixel, so
  // both rows count.
  EXPECT_EQ(range, CRectL(0, 1, 0, 2));
  // A column never scrolls sideways.
  CPointL position{30, 20};
  sheet->ClampScrollPosition(position);
  EXPECT_EQ(position.x, sheet->GetScrollPosition().x);
}

TEST(CellSheet, PressesSelectWithTheAnchor) {
  Host host;
  const std::uint32_t shift = CKeyModifiers::kShift, control = CKeyModifiers::kControl;
  // One press and the state expected after it. The steps of a case share a sheet, so each starts
  // from the selection and anchor the previous one left.
  struct Step {
    std::int32_t cell;
    std::uint32_t modifiers;
    const char* selected;
    std::int32_t anchor;
  };
  struct Case {
    const char* what;
    std::uint32_t options;
    std::vector<int> start;
    std::vector<Step> steps;
  };
  // In the Ctrl case, pressing the selected 5 removes it and leaves no anchor. Shift and Ctrl on 8
  // then only adds 8 and makes it the anchor, so the same keys on 10 add the run from 8 to 10 and
  // keep 2 and 3.
  const std::vector<Case> cases = {
      {"first and last decide a Shift press",
       kCellSheet_MultiSelect,
       {2, 3},
       {{7, shift, "2,3,4,5,6,7", 7}, {1, shift, "1,2,3,4,5,6,7", 1}}},
      {"Ctrl toggles; Shift and Ctrl without an anchor toggles too",
       kCellSheet_MultiSelect,
       {2, 3, 5},
       {{5, control, "2,3", -1}, {8, shift | control, "2,3,8", 8}, {10, shift | control, "2,3,8,9,10", 10}}},
      {"contiguous: Ctrl does nothing of its own",
       kCellSheet_MultiSelect | kCellSheet_ContiguousSelect,
       {2},
       {{5, control, "5", 5}}},
      {"single selection ignores the keys", 0, {2}, {{5, shift, "5", 5}, {6, control, "6", 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Twelve cells make 4 rows ending at 190, well within the height of 600, so the points from
    // Centre need no scroll offset.
    Sheet* sheet = Make(host, 175, 600, c.options, 12);
    sheet->Only(c.start);
    for (const Step& s : c.steps) {
      sheet->PressPrimary(Press(Centre(sheet, s.cell), s.modifiers));
      EXPECT_EQ(sheet->Selected(), s.selected) << s.cell;
      EXPECT_EQ(sheet->GetAnchor(), s.anchor) << s.cell;
      // The last clicked cell follows the press even when the anchor does not: after Ctrl removes
      // cell 5 the anchor is -1 and this is 5.
      EXPECT_EQ(sheet->GetLastClickedCell(), s.cell);
    }
  }
  // Outside every cell: nothing, unless the sheet deselects there.
  for (const bool deselects : {false, true}) {
    Sheet* sheet = Make(host, 175, 600, deselects ? std::uint32_t{kCellSheet_DeselectOutside} : 0u, 12);
    sheet->Only({1});
    // The cells end at 190 and their reach at 200, so y = 500 is outside every cell.
    sheet->PressPrimary(Press(CPointL{100, 500}));
    EXPECT_EQ(sheet->Selected(), deselects ? "" : "1");
    EXPECT_EQ(sheet->GetLastClickedCell(), -1);
  }
}

TEST(CellSheet, ArrowKeysMoveThroughTheGrid) {
  Host host;
  auto key = [](UINT vk, std::uint32_t modifiers) {
    return CKeyboardMessage(MSG{nullptr, WM_KEYDOWN, vk, 1, 0, {0, 0}}, CKeyModifiers(modifiers), false);
  };
  const std::uint32_t shift = CKeyModifiers::kShift;
  struct Step {
    std::vector<int> start;
    UINT vk;
    std::uint32_t modifiers;
    const char* selected;
  };
  // 3 columns, 7 cells: rows 0-2, 3-5, 6.
  const Step single[] = {
      {{5}, VK_DOWN, 0, "5"},      {{4}, VK_DOWN, 0, "4"},   // no cell below
      {{3}, VK_DOWN, 0, "6"},      {{6}, VK_RIGHT, 0, "6"},  // the last stays
      {{1}, VK_UP, 0, "1"},        {{4}, VK_UP, 0, "1"},       {{0}, VK_LEFT, 0, "0"},
      {{2}, VK_RIGHT, shift, "3"},  // Shift without multi-select: a move
      {{}, VK_DOWN, 0, "0"},       {{}, VK_UP, 0, "6"},        {{4}, VK_HOME, 0, "0"},
      {{4}, VK_END, 0, "6"},       {{4}, VK_HOME, shift, "4"},  // passed on to the sheet's own keys
  };
  Sheet* sheet = Make(host, 175, 600, 0, 7);
  for (const Step& s : single) {
    // The steps share one sheet, so each sets its own starting selection first.
    sheet->Only(s.start);
    sheet->HandleKey(key(s.vk, s.modifiers));
    EXPECT_EQ(sheet->Selected(), s.selected) << s.vk << " from " << (s.start.empty() ? -1 : s.start[0]);
  }
  Sheet* multi = Make(host, 175, 600, kCellSheet_MultiSelect, 7);
  // Shift and Right extend 1 to 1,2; Shift and Down move that end from 2 to 5 and take in all
  // between. Left without Shift collapses the selection to 0, the cell before its first one.
  multi->Only({1});
  multi->HandleKey(key(VK_RIGHT, shift));
  multi->HandleKey(key(VK_DOWN, shift));
  EXPECT_EQ(multi->Selected(), "1,2,3,4,5");
  multi->HandleKey(key(VK_LEFT, 0));
  EXPECT_EQ(multi->Selected(), "0");
  // Every change made by a key is reported as 2.
  const std::vector<std::uintptr_t> codes = host.Take();
  // Without this check the loop would pass on an empty list.
  EXPECT_FALSE(codes.empty());
  for (std::uintptr_t code : codes) EXPECT_EQ(code, 2u);
}

// A band whose points are set by the test, as the tracker loop would.
class Band : public CCellBandSelector {
 public:
  // Fills the base class's start and current samples with one press, so the band begins with no
  // extent.
  Band(CCellSheet* sheet, const CPointL& from, std::uint32_t modifiers) : CCellBandSelector(sheet, 0, sheet) {
    fStart = CInputSample(from, CKeyModifiers(modifiers), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
    fCurrent = fStart;
  }
  // Changes only the position; the modifiers and button stay those of the press.
  void MoveTo(const CPointL& to) {
    fCurrent.position = to;
    OnContinue(true, true);
  }
};

TEST(CellSheet, BandDragsAndMessages) {
  Host host;
  Sheet* sheet = Make(host, 175, 600, kCellSheet_MultiSelect, 12);
  sheet->Only({11});
  // (20, 20) lies in cell 0, so beginning without Shift replaces the selected 11 by 0.
  Band band(sheet, CPointL{20, 20}, 0);
  ASSERT_TRUE(band.OnBegin());
  EXPECT_EQ(sheet->Selected(), "0");
  band.MoveTo(CPointL{80, 20});
  EXPECT_EQ(sheet->Selected(), "0,1");
  // (80, 70) lies in cell 4, column 1 of row 1. The band selects a rectangle of cells, which is
  // why 2 is missing from the result.
  band.MoveTo(CPointL{80, 70});
  EXPECT_EQ(sheet->Selected(), "0,1,3,4");
  band.OnFinish(true);
  EXPECT_TRUE(band.GetBand().IsEmpty());
  // The three 7s match the three changes of the selection: 11 to 0, to 0,1 and to 0,1,3,4. The 2
  // comes after the 8 that ends the band.
  EXPECT_EQ(host.Take(), (std::vector<std::uintptr_t>{6, 7, 7, 7, 8, 2}));
  // With Shift the selection it started with stays; a band that changes
  // nothing ends without 2.
  Band keep(sheet, CPointL{20, 20}, CKeyModifiers::kShift);
  keep.OnBegin();
  keep.OnFinish(true);
  EXPECT_EQ(sheet->Selected(), "0,1,3,4");
  EXPECT_EQ(host.Take(), (std::vector<std::uintptr_t>{6, 8}));
  // A sheet without an identifier says nothing.
  Sheet* silent = Make(host, 175, 600, kCellSheet_MultiSelect, 12, CObjID());
  silent->PressPrimary(Press(Centre(silent, 4)));
  Band quiet(silent, CPointL{20, 20}, 0);
  quiet.OnBegin();
  quiet.OnFinish(true);
  // The press selected 4 and the band moved the selection to 0, so there were changes to report
  // and the empty list below means something.
  EXPECT_EQ(silent->Selected(), "0");
  EXPECT_TRUE(host.Take().empty());
}

}  // namespace
}  // namespace Tarvo
