// The choice widgets on a display: a framed window of a menu bar pane, a
// well popup, the edit sliders, a zoom progress strip,
// combo boxes (an
// owner-drawn list with icons, indents and a separator, and an editable
// one) and a list box, kept as PNG files closed and with the list open; text copied with
// Ctrl+C in the editable field is what another program reads from the
// CLIPBOARD selection.
#include <gtest/gtest.h>

#include <string>

#include "framework/controls/CMenu.h"
#include "framework/controls/CMenuBar.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/draw/CStateImage.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CComboBox.h"
#include "framework/widgets/CListBox.h"
#include "framework/widgets/CMenuBarPane.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"
#include "tests/x11/X11Programs.h"

namespace x11_choice_widgets_test {

namespace {

using namespace Tarvo;
using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

class ChoiceWindow : public CWindow {
 public:
  ChoiceWindow() : CWindow(Describe()) {}

 private:
  // Static for use in the constructor's initialiser, where the window does not exist yet.
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{180, 140, 600, 470});
    return d;
  }
};

// The test finds c/lens, c/name, c/bar and c/list by these ids and casts them to the classes named
// here, so a change of id or class must be made in both places. The zoom strip, the well popup and
// the sliders are there only for the pictures.
const char* const kChoices =
    "CPane(view_id: 'c/root', view_options: kView_Target, placement: place_column, spacing: 10, margin: 12) {"
    " CMenuBarPane(view_id: 'c/bar', width: 300);"
    " CComboBox(view_id: 'c/lens', combo_custom_items: true, width: 180);"
    " CComboBox(view_id: 'c/name', combo_editable: true, max_characters: 40, width: 180);"
    " CListBox(view_id: 'c/list', width: 180, height: 90);"
    " CZoomProgressCombo(view_id: 'c/zoom');"
    " CPane(placement: place_row, spacing: 12, height: 40) {"
    "  CWellPopup(view_id: 'c/well', width: 61, height: 24);"
    "  CEditSlider(view_id: 'c/amount', slider_minimum: 0, slider_maximum: 100, slider_value: 40, text_digits: 3, "
    "width: 160) {"
    "   CStaticText(text: 'Amount', frame_interior: 1, width: 60, height: 14); }"
    "  CEditPopupSlider(view_id: 'c/angle', slider_minimum: -100, slider_maximum: 100, slider_value: 25); } }";

TEST(X11ChoiceWidgets, CombosShowTheirRowsAndShareCopiedText) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  InstallWidgets();
  // Declared before the window, so it is destroyed after it; the menu bar pane is given its
  // address below.
  CMenuBar bar;
  new CMenu(&bar, u"&File", CObjID::FromNumber(16201), CMenu::kEnabled);
  // The one menu without the enabled flag, between two that have it, so that the picture shows
  // both looks.
  new CMenu(&bar, u"Calibration", CObjID::FromNumber(16202), 0);
  new CMenu(&bar, u"Help", CObjID::FromNumber(16203), CMenu::kEnabled);
  ChoiceWindow window;
  ASSERT_NE(LoadPaneLayout(CLayoutSource::Text(kChoices), &window), nullptr);
  auto* lens = dynamic_cast<CComboBox*>(window.FindSubViewByID(CObjID("c/lens"), true));
  auto* name = dynamic_cast<CComboBox*>(window.FindSubViewByID(CObjID("c/name"), true));
  // A cast gives null for a missing id and for a view of another class, so this catches both
  // mistakes in the layout.
  ASSERT_TRUE(lens && name);
  auto* barPane = dynamic_cast<CMenuBarPane*>(window.FindSubViewByID(CObjID("c/bar"), true));
  ASSERT_NE(barPane, nullptr);
  barPane->SetMenuBar(&bar, false);
  const CStateImage icon("ZoomPlus.png");
  lens->AppendItem(new CComboItem(lens, CString("Rectilinear"), icon, 0, 0, 0, 1), false, false);
  lens->AppendItem(new CComboItem(lens, CString("Fisheye"), icon, 0, 12, 0, 2), false, false);
  lens->AppendSeparator(false, false);
  lens->AppendItem(new CComboItem(lens, CString("Anamorphic"), 1, 0, 3), false, false);
  lens->SetValue(1, false);
  for (const char* text : {"Kestrin lens", "Kestrin body"}) name->AppendText(CString(text), false, false);
  auto* list = dynamic_cast<CListBox*>(window.FindSubViewByID(CObjID("c/list"), true));
  ASSERT_NE(list, nullptr);
  list->AppendItem(new CListBoxItem(list, CString("Focus Distance Group"), icon, 0, 0, 0, 1), false, false);
  list->AppendItem(new CListBoxItem(list, CString("IMG_0001.dng"), 0, 20, 2), false, false);
  list->AppendItem(new CListBoxItem(list, CListBoxItem::kSeparator, 0), false, false);
  // Disabled, with the same 20 as the row above the separator, so the two states can be compared
  // at one indent.
  list->AppendItem(new CListBoxItem(list, CString("Unreadable.dng"), CListBoxItem::kDisabled, 20, 3), true, false);
  list->SetValue(2, false);
  window.BeginExecution();
  window.SetTitle(CString("kestrin choice widgets"));
  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin choice widgets", window.GetHandle()));
  // A click in the field gives it the keyboard.
  RECT field{};
  // The edit field is a window of its own and its rectangle is already in screen coordinates, so
  // its centre can be clicked without conversion.
  GetWindowRect(name->GetEditHandle(), &field);
  ASSERT_TRUE(x11_test::ClickAt((field.left + field.right) / 2, (field.top + field.bottom) / 2));
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == name->GetEditHandle(); }, 3));
  // Set after the click, so the field has the keyboard and a known text before the keys arrive.
  name->SetText(CString("Kestrin lens"), false, false);
  PumpFor(300);
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "choice_widgets.png"));

  // Ctrl+C typed by another program, read by another one.
  EXPECT_TRUE(name->IsEditing());
  // Ctrl+A comes first because Ctrl+C copies just what is selected; together they copy the whole
  // field.
  ASSERT_TRUE(Xdotool({"key", "--delay", "60", "ctrl+a", "ctrl+c"}));
  // The keys wait in this process's queue until it pumps, and the copy must be done before another
  // program asks for the text.
  PumpFor(200);
  // Starts as a failure, so a run that never sets it cannot pass for success.
  int status = -1;
  // An X selection is not stored by the server: the program that owns it hands over the text when
  // asked. This process is the owner, so it has to keep pumping messages while xclip runs; if it
  // merely waited for xclip to end, the request would go unanswered.
  const std::string copied =
      kestrin_test::ProgramOutputWhile({"xclip", "-selection", "clipboard", "-o"}, x11_test::PumpMessages, status);
  EXPECT_EQ(status, 0);
  // An exact comparison, so a stray line end or a partly selected text fails too.
  EXPECT_EQ(copied, "Kestrin lens");

  // The owner-drawn list open under its field.
  ASSERT_TRUE(lens->TakeTarget(true));
  SendMessageW(lens->GetControlHandle(), CB_SHOWDROPDOWN, TRUE, 0);
  // Waits for the list to report itself open, then pumps a little longer so that its rows are
  // drawn before the picture is taken.
  EXPECT_TRUE(PumpUntil([&] { return lens->IsDroppedDown(); }, 3));
  PumpFor(300);
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "choice_widgets_open.png"));
  // The list is closed again before the window ends.
  SendMessageW(lens->GetControlHandle(), CB_SHOWDROPDOWN, FALSE, 0);
  PumpFor(50);
  // The pane lets go of the menu bar while both still exist.
  barPane->SetMenuBar(nullptr, false);
  window.EndExecution();
  // Handles the messages left by the closing window while the process object and the window object
  // are still alive.
  PumpFor(50);
}

}  // namespace

}  // namespace x11_choice_widgets_test
