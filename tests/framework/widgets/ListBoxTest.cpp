// The list box on its cell sheet: its selection options from the layout,
// the items it holds and where positions at the ends put them, the rows
// sized to the widest item, and rows that select and draw with icons,
// indents, separators and disabled looks.
#include <gtest/gtest.h>

#include <string>

#include "framework/controls/CButtonControls.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CStateImage.h"
#include "framework/widgets/CListBox.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

// Loads a list box from layout text, changes its items through its own methods and reads back
// texts, sizes, values and drawn pixels. LoadList builds the list, Texts turns the items into one
// string that shows their order, and RowPixel samples the window's painted content, so a test
// calls UpdateNow before it looks at colours. Item indexes and rows start at 0, while positions
// and values count from 1, with value 0 for no selection.
class ListBoxTest : public test::WidgetTest {
 protected:
  CListBox* LoadList(const std::string& keys) {
    // The keys are pasted straight after the height, so a nonempty string must begin with a comma.
    Load("CPane(view_options: kView_Target) { CListBox(view_id: 'list', width: 200, height: 150" + keys + "); }");
    return Find<CListBox>("list");
  }
  static std::string Texts(const CListBox& list) {
    std::string out;
    // Each text is followed by a comma, the last one too; an empty list gives an empty string.
    for (std::uint32_t i = 0; i < list.CountItems(); ++i) out += list.GetItemAt(i)->GetText().ToUTF8String() + ",";
    return out;
  }
  COLORREF RowPixel(const CListBox* list, std::int32_t row, std::int32_t x) const {
    const std::int32_t height = list->GetItemHeight();
    // Samples 3 pixels above the row's middle, which misses the line a separator draws there. With
    // 15-pixel rows, row 2 is read at y = 2 * 15 + 7 - 3 = 34.
    const POINT p = ScreenOf(list, CPointL{x, row * height + height / 2 - 3});
    return window->Pixel(p.x, p.y);
  }
};

TEST_F(ListBoxTest, SelectionOptionsComeFromTheWordOrTheBooleans) {
  struct Case {
    const char* keys;
    bool multi;
  };
  // The last case gives both keys: the word turns multi-select on and the boolean after it turns
  // it off again, so the boolean decides.
  for (const Case& c :
       {Case{"", false}, Case{", list_options: kListBox_MultiSelect", true}, Case{", list_multi_select: true", true},
        Case{", list_options: kListBox_MultiSelect, list_multi_select: false", false}}) {
    CListBox* list = LoadList(c.keys);
    ASSERT_NE(list, nullptr) << c.keys;
    EXPECT_EQ(list->HasOption(kCellSheet_MultiSelect), c.multi) << c.keys;
    EXPECT_TRUE(list->IsOneDimension()) << c.keys;
    // Each case loads a list under the same ID; without the removal Find could return the list of
    // the case before.
    window->DeleteAllSubViews();
  }
}

TEST_F(ListBoxTest, ItemsGoWhereTheirPositionsSayAndRowsFitTheWidest) {
  CListBox* list = LoadList("");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetValue(), 0u);
  list->RemoveItem(1, true, false);  // nothing to remove
  struct Step {
    const char* what;
    bool insert;
    std::uint32_t position;
    const char* texts;
  };
  // The steps run in order on one list, and each text is the whole list after its step. Position 2
  // turns b,a,c into b,d,a,c; 0 stands for the front, and a position past the end for the last
  // place.
  const Step steps[] = {
      {"into an empty list", true, 5, "a,"},           {"at 0: the top", true, 0, "b,a,"},
      {"beyond the end", true, 0xFFFFFFFFu, "b,a,c,"}, {"at 2", true, 2, "b,d,a,c,"},
      {"remove 0: the first", false, 0, "d,a,c,"},     {"remove beyond: the last", false, 0xFFFFFFFFu, "d,a,"},
  };
  const char* next = "abcd";
  for (const Step& s : steps) {
    // Only inserting steps advance the letter, and the four of them use up a to d.
    if (s.insert)
      list->InsertText(CString::FromUTF8(std::string(1, *next++)), s.position, true, false);
    else
      list->RemoveItem(s.position, true, false);
    EXPECT_EQ(Texts(*list), s.texts) << s.what;
    EXPECT_EQ(list->GetCellCount(), static_cast<std::int32_t>(list->CountItems())) << s.what;
  }
  // Rows are one text line + 2 high and as wide as the widest item.
  CPointL cell;
  list->GetCellSize(cell);
  EXPECT_EQ(cell.y, MeasureLineHeight(list->GetListFont()) + 2);
  const std::int32_t narrow = list->GetItemWidth();
  // The steps left d and a. The row width is that of d, the wider one, with 2 pixels on either
  // side.
  EXPECT_EQ(narrow, 2 + MeasureTextWidth(list->GetListFont(), CString("d")) + 2);
  list->AppendItem(new CListBoxItem(list, CListBoxItem::kSeparator, 0), true, false);
  EXPECT_EQ(list->GetItemWidth(), narrow) << "a separator does not widen the list";
  list->GetItemAt(0)->SetText(CString("a much longer text"), false);
  const std::int32_t wide = 2 + MeasureTextWidth(list->GetListFont(), CString("a much longer text")) + 2;
  EXPECT_EQ(list->GetItemWidth(), wide);
  list->GetItemAt(0)->SetIndent(10, false);
  // The indent is added to its item's text width, and as this item is the widest it sets the width
  // for the whole list.
  EXPECT_EQ(list->GetItemWidth(), 10 + wide);
  // Values select one row alone; 0 and beyond the count clear.
  list->SetValue(2, false);
  EXPECT_EQ(list->GetValue(), 2u);
  list->SetValue(0, false);
  EXPECT_EQ(list->GetValue(), 0u);
  // A row is selected first so that the clearing can be seen: 99 is beyond the three items now in
  // the list.
  list->SetValue(1, false);
  list->SetValue(99, false);
  EXPECT_EQ(list->GetValue(), 0u);
  list->RemoveAllItems(true, false);
  EXPECT_EQ(list->CountItems(), 0u);
  EXPECT_EQ(list->GetCellCount(), 0);
}

TEST_F(ListBoxTest, RowsSelectAndDrawWithIconsSeparatorsAndDisabledLooks) {
  CListBox* list = LoadList("");
  ASSERT_NE(list, nullptr);
  const CStateImage icon("ZoomPlus.png");
  list->AppendItem(new CListBoxItem(list, CString("Rectilinear"), icon, 0, 0, 0, 1), false, false);
  list->AppendItem(new CListBoxItem(list, CString("Fisheye"), icon, 0, 16, 0, 2), false, false);
  list->AppendItem(new CListBoxItem(list, CListBoxItem::kSeparator, 0), false, false);
  list->AppendItem(new CListBoxItem(list, CString("Anamorphic"), CListBoxItem::kDisabled, 0, 3), true, true);
  EXPECT_EQ(list->GetItemAt(0)->GetIconWidth(), icon.GetFirstImage().GetWidth());
  window->UpdateNow();
  // The mask keeps the 24 colour bits, so the value can be compared with a pixel read from the
  // window.
  const COLORREF selection = GetDrawTools()->GetSelectionFill()->GetForeColor().ToColorRef() & 0xFFFFFF;
  struct Case {
    const char* what;
    std::int32_t row;
    std::uint32_t value;
    bool hilited;
  };
  // Clicking a separator or a disabled row still changes the value, to 3 for row 2 and 4 for row
  // 3, although neither row is drawn hilited.
  for (const Case& c : {Case{"a click selects", 1, 2, true}, Case{"another click moves it", 0, 1, true},
                        Case{"a separator is never hilited", 2, 3, false}, Case{"nor a disabled row", 3, 4, false}}) {
    Click(list, CPointL{100, c.row * list->GetItemHeight() + 4});
    window->UpdateNow();
    EXPECT_EQ(list->GetValue(), c.value) << c.what;
    // x = 190 lies near the right edge of the 200-pixel list, so the row's fill is compared and
    // not its label.
    EXPECT_EQ(RowPixel(list, c.row, 190) == selection, c.hilited) << c.what;
  }
  // The separator row is its centre line only.
  const std::int32_t height = list->GetItemHeight();
  const POINT line = ScreenOf(list, CPointL{50, 2 * height + height / 2});
  const POINT above = ScreenOf(list, CPointL{50, 2 * height + height / 2 - 2});
  EXPECT_EQ(window->Pixel(line.x, line.y),
            GetDrawTools()->GetDerivedShadowFill()->GetForeColor().ToColorRef() & 0xFFFFFF);
  // Two pixels above the line the colour must differ, otherwise a row filled with the shadow
  // colour would pass too.
  EXPECT_NE(window->Pixel(above.x, above.y), window->Pixel(line.x, line.y));
  // Rows never turn hot under the pointer.
  MoveTo(list, CPointL{100, 4});
  test::PumpWaiting();
  // -1 means that no cell is hot, although the pointer rests on row 0.
  EXPECT_EQ(list->GetHotCell(), -1);
}

}  // namespace
}  // namespace Tarvo
