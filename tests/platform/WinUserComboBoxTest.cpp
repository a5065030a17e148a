// The drop-down list driven by its messages and by injected keys and
// clicks, with the notifications its parent hears in their order; and the
// editable form, whose field is an edit child that the combo box answers
// for.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace {

// Tests of the COMBOBOX control, run on injected input and sent messages. Each test gets a fresh
// visible parent whose window procedure writes what the control tells it into the globals here:
// notification codes, draw requests and the offered item height. A test drives the control through
// Send, Key or the mouse, lets Pump deliver what is queued, then compares the control's answers
// and the recorded codes. The globals outlive a test, so a test clears or sets the ones it reads.
// The editable tests reuse the same fixture with another combo box in place of the first.
std::vector<WORD> g_codes;
std::vector<DRAWITEMSTRUCT> g_draws;
UINT g_answeredHeight = 0;  // 0: the measure request goes unanswered
// The itemHeight that WM_MEASUREITEM arrived with, before any answer was written over it.
UINT g_offeredHeight = 0;

// Codes are taken only from a WM_COMMAND with a window in lParam, which is what a control's
// notification carries; menu and accelerator commands have zero there. Messages that the test does
// not answer still go to DefWindowProcW.
LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && lParam) g_codes.push_back(HIWORD(wParam));
  if (message == WM_MEASUREITEM) {
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    // The offer is read first because the answer goes into the same field.
    g_offeredHeight = measure->itemHeight;
    if (!g_answeredHeight) return DefWindowProcW(window, message, wParam, lParam);
    measure->itemHeight = g_answeredHeight;
    return TRUE;
  }
  if (message == WM_DRAWITEM) {
    // The structure is copied, since the sender's one need not outlive the message.
    g_draws.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Empties the queue and returns, as PeekMessageW does not wait. Characters that TranslateMessage
// posts for a key are picked up by the same loop, so one call delivers a key and its text.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Gives each test a list-only combo box holding Alpha, Beta and Gamma, with the focus and with
// nothing chosen. g_draws and the two heights are not reset here; the owner-drawn tests look after
// them.
class WinUserComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"KestrinComboTestParent";
    // From the second test on the name is already taken and the call fails, so its result is not
    // checked; the parent's creation below shows that the class exists.
    RegisterClassW(&wc);  // stays registered across tests
    parent_ = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    SetActiveWindow(parent_);
    // The height of 200 is for the field together with its open list, which
    // HeightsAndWidthsAreKept relies on.
    combo_ = CreateWindowExW(0, u"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 10, 10,
                             150, 200, parent_, nullptr, nullptr, nullptr);
    ASSERT_NE(combo_, nullptr);
    for (const char16_t* s : {u"Alpha", u"Beta", u"Gamma"}) SendMessageW(combo_, CB_ADDSTRING, 0, L(s));
    SetFocus(combo_);
    Pump();
    // This has to come last, so that notifications caused by the setup, such as the one for
    // gaining the focus, do not show up in a test's expected codes.
    g_codes.clear();
  }
  void TearDown() override {
    // The combo boxes are children of this window and go with it, including those that a test made
    // and left.
    DestroyWindow(parent_);
    Pump();
    KestrinHeadlessReset();
  }

  static LPARAM L(const char16_t* s) { return reinterpret_cast<LPARAM>(s); }
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(combo_, message, w, l); }
  // Reads a string in two steps: its length, then the text into a buffer with one more place for
  // the terminator, which is cut off again.
  std::u16string TextAt(int index) {
    const LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    // CB_ERR is -1. Cast to size_t, it would wrap the buffer's size to 0 and make the resize below
    // throw, so a bad index gives a marker text instead.
    if (length < 0) return u"<err>";
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
  }
  // Alt goes down first and up last, so that both strokes of the key fall while it is held. The
  // queue is emptied before returning, and the caller can check the result at once.
  void Key(UINT key, bool alt = false) {
    if (alt) KestrinHeadlessKey(VK_MENU, TRUE);
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    if (alt) KestrinHeadlessKey(VK_MENU, FALSE);
    Pump();
  }

  HWND parent_ = nullptr;
  HWND combo_ = nullptr;
};

// One list is carried through all the steps, so each expected index depends on the edits before
// it. With Beta chosen, Zero at the front and Last at the end, the list is Zero, Alpha, Beta,
// Gamma, Last.
TEST_F(WinUserComboBoxTest, KeepsStringsDataAndSelectionInStep) {
  EXPECT_EQ(Send(CB_GETCOUNT), 3);
  EXPECT_EQ(Send(CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(Send(CB_SETCURSEL, 1), 1);
  EXPECT_EQ(Send(CB_INSERTSTRING, 0, L(u"Zero")), 0);
  EXPECT_EQ(Send(CB_GETCURSEL), 2) << "an insertion before the selection moves it along";
  EXPECT_EQ(TextAt(2), u"Beta");
  // An index of -1 appends. The answer is the new string's index, 4, and not the count, 5.
  EXPECT_EQ(Send(CB_INSERTSTRING, static_cast<WPARAM>(-1), L(u"Last")), 4);
  EXPECT_EQ(Send(CB_SETITEMDATA, 4, 77), CB_OKAY);
  EXPECT_EQ(Send(CB_GETITEMDATA, 4), 77);
  // Deleting answers with the number of strings left, 5 - 1 = 4. The chosen Beta moves from 2 to
  // 1, and Last, with its data, from 4 to 3.
  EXPECT_EQ(Send(CB_DELETESTRING, 0), 4);
  EXPECT_EQ(Send(CB_GETCURSEL), 1);
  EXPECT_EQ(Send(CB_GETITEMDATA, 3), 77) << "item data moves with its string";
  EXPECT_EQ(Send(CB_DELETESTRING, 1), 3);
  EXPECT_EQ(Send(CB_GETCURSEL), CB_ERR) << "deleting the chosen string clears the choice";
  // Indexes that name no string are refused and change nothing.
  EXPECT_EQ(Send(CB_INSERTSTRING, 9, L(u"x")), CB_ERR);
  // Alpha, Gamma and Last are left at 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(Send(CB_DELETESTRING, 3), CB_ERR);
  EXPECT_EQ(Send(CB_GETLBTEXTLEN, 3), CB_ERR);
  EXPECT_EQ(Send(CB_GETITEMDATA, static_cast<WPARAM>(-1)), CB_ERR);
  EXPECT_EQ(Send(CB_SETCURSEL, 7), CB_ERR);
  EXPECT_EQ(Send(CB_GETCOUNT), 3);
  EXPECT_EQ(Send(CB_RESETCONTENT), CB_OKAY);
  EXPECT_EQ(Send(CB_GETCOUNT), 0);
  EXPECT_EQ(Send(CB_GETCURSEL), CB_ERR);
  EXPECT_TRUE(g_codes.empty()) << "messages from the program are not reported back to it";
}

// The steps run on one combo box without a reset between them, so each starts from the selection
// and the open or closed state that the one before left. Inserting or moving a step changes what
// the later ones must expect.
TEST_F(WinUserComboBoxTest, KeysReportInNativeOrder) {
  // A key with the state expected after it: the selection, whether the list is open, and the exact
  // codes in their order.
  struct Step {
    UINT key;
    bool alt;
    int selection;
    bool dropped;
    std::vector<WORD> codes;
  };
  // Escape goes back to the selection held when the list opened: F4 opens at 2, Home tracks to 0,
  // Escape gives 2 again without another CBN_SELCHANGE. Return keeps the tracked 1.
  const std::vector<Step> steps = {
      {VK_DOWN, false, 0, false, {CBN_SELENDOK, CBN_SELCHANGE}},  // closed: a choice at once
      {VK_END, false, 2, false, {CBN_SELENDOK, CBN_SELCHANGE}},
      {VK_DOWN, false, 2, false, {}},  // already at the end
      {VK_F4, false, 2, true, {CBN_DROPDOWN}},
      {VK_HOME, false, 0, true, {CBN_SELCHANGE}},  // open: tracked only
      {VK_ESCAPE, false, 2, false, {CBN_SELENDCANCEL, CBN_CLOSEUP}},
      {VK_DOWN, true, 2, true, {CBN_DROPDOWN}},
      {VK_UP, false, 1, true, {CBN_SELCHANGE}},
      {VK_RETURN, false, 1, false, {CBN_SELENDOK, CBN_CLOSEUP}},
      {VK_RETURN, false, 1, false, {}},  // closed: nothing to commit
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    // Clearing before the key makes the comparison exact: a code too many fails the step just as a
    // missing one does.
    g_codes.clear();
    Key(steps[i].key, steps[i].alt);
    EXPECT_EQ(Send(CB_GETCURSEL), steps[i].selection) << "step " << i;
    EXPECT_EQ(Send(CB_GETDROPPEDSTATE) != 0, steps[i].dropped) << "step " << i;
    EXPECT_EQ(g_codes, steps[i].codes) << "step " << i;
  }
}

// In the extended interface Down on a closed list opens it and leaves the choice alone, where the
// ordinary interface would move the choice.
TEST_F(WinUserComboBoxTest, ExtendedUiOpensOnDownAndFocusLossCancels) {
  // These messages from the program add nothing to g_codes, so the first comparison below needs no
  // clearing.
  Send(CB_SETCURSEL, 1);
  Send(CB_SETEXTENDEDUI, TRUE);
  EXPECT_EQ(Send(CB_GETEXTENDEDUI), TRUE);
  Key(VK_DOWN);
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_DROPDOWN}));
  Key(VK_DOWN);
  EXPECT_EQ(Send(CB_GETCURSEL), 2);
  g_codes.clear();
  // The list is open with the choice tracked from 1 to 2. The cancel and the close are reported
  // before CBN_KILLFOCUS.
  SetFocus(parent_);
  Pump();
  EXPECT_EQ(Send(CB_GETCURSEL), 1) << "losing focus undoes the move";
  EXPECT_EQ(Send(CB_GETDROPPEDSTATE), FALSE);
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
}

// The height given to the window is the room of the field and its open
// list; the window itself is as high as the field (6 more than its item
// height), so that it covers nothing below it, whatever height it is given.
TEST_F(WinUserComboBoxTest, HeightsAndWidthsAreKept) {
  // The dropped rectangle is zeroed before each request, so a refused message cannot pass with
  // values from the call before. Both rectangles are in screen coordinates, which lets their tops
  // be compared.
  auto rects = [&](RECT& window, RECT& dropped) {
    GetWindowRect(combo_, &window);
    dropped = RECT{};
    EXPECT_EQ(Send(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)), CB_OKAY);
  };
  RECT window{}, dropped{};
  EXPECT_GT(Send(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)), 0);
  rects(window, dropped);
  EXPECT_EQ(window.bottom - window.top, Send(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)) + 6);
  EXPECT_EQ(dropped.bottom - dropped.top, 200) << "the height it was made with";
  // An index of -1 means the field and not a row of the list. A field height of 20 makes the
  // window 20 + 6 = 26 high.
  EXPECT_EQ(Send(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 20), CB_OKAY);
  EXPECT_EQ(Send(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)), 20);
  // The height asked for is 26 + 160 = 186. The window keeps 26 of it, and the dropped rectangle
  // reports the whole 186, measured from the window's top.
  MoveWindow(combo_, 12, 14, 160, 26 + 8 * 20, TRUE);
  rects(window, dropped);
  EXPECT_EQ(window.bottom - window.top, 26);
  EXPECT_EQ(window.right - window.left, 160);
  EXPECT_EQ(dropped.top, window.top);
  EXPECT_EQ(dropped.bottom - dropped.top, 26 + 8 * 20);
  // A new field height resizes the window to 14 + 6 = 20 but leaves the dropped height at the 186
  // last given.
  EXPECT_EQ(Send(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 14), CB_OKAY);
  rects(window, dropped);
  EXPECT_EQ(window.bottom - window.top, 20);
  EXPECT_EQ(dropped.bottom - dropped.top, 26 + 8 * 20);
  EXPECT_EQ(Send(CB_GETDROPPEDCONTROLRECT, 0, 0), CB_ERR);
  EXPECT_EQ(Send(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 0), CB_ERR);
  // No dropped width has been set yet, so the answer is the control's own width after the move.
  EXPECT_EQ(Send(CB_GETDROPPEDWIDTH), 160) << "never narrower than the control";
  Send(CB_SETDROPPEDWIDTH, 300);
  EXPECT_EQ(Send(CB_GETDROPPEDWIDTH), 300);
}

// The two halves share one combo box: the second opens the list again with the choice of 2 made in
// the first, and checks that a press elsewhere leaves it.
TEST_F(WinUserComboBoxTest, MousePicksFromTheOpenListAndAPressElsewhereCancels) {
  // Handles one edge of a click at a screen point, so press and release can fall on different
  // places and be checked apart.
  auto press = [](POINT p, bool down) {
    KestrinHeadlessMouseMove(p.x, p.y);
    KestrinHeadlessMouseButton(VK_LBUTTON, down);
    Pump();
  };
  RECT field{};
  GetWindowRect(combo_, &field);
  const POINT onField{field.left + 20, field.top + 5};
  press(onField, true);
  press(onField, false);
  ASSERT_EQ(Send(CB_GETDROPPEDSTATE), TRUE) << "a click on the field leaves the list open";
  // The open list holds the mouse capture, which is how the test gets hold of its window; a closed
  // list leaves no capture.
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list, combo_);
  RECT open{};
  GetWindowRect(list, &open);
  EXPECT_GE(open.top, field.top + 10) << "the list opens under the field";
  EXPECT_EQ(open.right - open.left, 150);
  // The list has a border of one pixel above and below its three rows. With a height of 50, a row
  // is (50 - 2) / 3 = 16, and the middle of the third lies 1 + 32 + 8 = 41 below the top.
  const int row = (open.bottom - open.top - 2) / 3;
  const POINT onThird{open.left + 10, open.top + 1 + row * 2 + row / 2};
  press(onThird, true);
  press(onThird, false);
  EXPECT_EQ(Send(CB_GETCURSEL), 2);
  EXPECT_EQ(Send(CB_GETDROPPEDSTATE), FALSE);
  EXPECT_FALSE(IsWindow(list)) << "the list goes when it closes";
  EXPECT_EQ(GetCapture(), nullptr);
  // With the mouse, CBN_SELCHANGE comes before CBN_SELENDOK; a key on a closed list reports these
  // two the other way round.
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

  g_codes.clear();
  press(onField, true);
  press(onField, false);
  // The list is as wide as the field, so a point 100 to the right of the field is outside both.
  const POINT away{field.right + 100, field.top + 150};
  press(away, true);
  press(away, false);
  EXPECT_EQ(Send(CB_GETCURSEL), 2);
  EXPECT_EQ(Send(CB_GETDROPPEDSTATE), FALSE);
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(WinUserComboBoxTest, OwnerDrawnFieldIsDrawnByTheParent) {
  // For a child window the menu argument is its control id, here 42, which comes back in CtlID.
  // CBS_HASSTRINGS makes the box keep the text itself and leaves the item data free for 1234;
  // without it, the value passed to CB_ADDSTRING would be the data.
  HWND owned = CreateWindowExW(0, u"COMBOBOX", nullptr,
                               WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 50,
                               150, 200, parent_, reinterpret_cast<HMENU>(42), nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  SendMessageW(owned, CB_ADDSTRING, 0, L(u"One"));
  SendMessageW(owned, CB_SETITEMDATA, 0, 1234);
  struct Case {
    int selection;
    UINT item;
    ULONG_PTR data;
  };
  // With nothing chosen the field is still drawn, with an item id of -1 and data of 0, so a parent
  // must check the id before it uses it as an index.
  for (const Case& c : {Case{-1, static_cast<UINT>(-1), 0}, Case{0, 0, 1234}}) {
    SendMessageW(owned, CB_SETCURSEL, static_cast<WPARAM>(c.selection), 0);
    g_draws.clear();
    // UpdateWindow paints the invalid part before it returns, so the request is in g_draws without
    // a Pump. In the second round this also shows that changing the choice made the field invalid.
    UpdateWindow(owned);
    // A fatal check, because the first element is read next.
    ASSERT_EQ(g_draws.size(), 1u) << c.selection;
    const DRAWITEMSTRUCT& d = g_draws[0];
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(d.CtlID, 42u);
    EXPECT_EQ(d.itemID, c.item);
    EXPECT_EQ(d.itemData, c.data);
    EXPECT_EQ(d.hwndItem, owned);
    EXPECT_TRUE(d.itemState & ODS_COMBOBOXEDIT);
    EXPECT_FALSE(d.itemState & ODS_FOCUS) << "the focus is on the other list";
    EXPECT_LT(d.rcItem.left, d.rcItem.right);
  }
}

TEST_F(WinUserComboBoxTest, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent) {
  struct Case {
    UINT answered;
    bool rowsTakeTheAnswer;
  };
  for (const Case& c : {Case{0, false}, Case{31, true}}) {
    SCOPED_TRACE(c.answered);
    // The answer has to be in place before the window is made, since the offered height is checked
    // right after creation, before anything else is sent.
    g_answeredHeight = c.answered;
    g_offeredHeight = 0;
    HWND owned = CreateWindowExW(0, u"COMBOBOX", nullptr,
                                 WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 50,
                                 150, 200, parent_, reinterpret_cast<HMENU>(43), nullptr, nullptr);
    // Put back before the next check, which may leave the test, so that combo boxes in later tests
    // do not get this answer.
    g_answeredHeight = 0;
    ASSERT_NE(owned, nullptr);
    EXPECT_GT(g_offeredHeight, 0u) << "the font's height is offered";
    // The row height is known before any row is added.
    const LRESULT rows = SendMessageW(owned, CB_GETITEMHEIGHT, 0, 0);
    EXPECT_EQ(rows, c.rowsTakeTheAnswer ? static_cast<LRESULT>(c.answered) : static_cast<LRESULT>(g_offeredHeight));
    for (const char16_t* s : {u"One", u"Two", u"Three"}) SendMessageW(owned, CB_ADDSTRING, 0, L(s));
    SendMessageW(owned, CB_SETITEMDATA, 2, 99);
    SendMessageW(owned, CB_SETCURSEL, 1, 0);
    SetFocus(owned);
    SendMessageW(owned, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    // Requests made while the list opened, such as those for the field, are dropped here; updating
    // the list's window alone then gives its three rows and nothing else.
    g_draws.clear();
    UpdateWindow(list);
    ASSERT_EQ(g_draws.size(), 3u) << "one request a row";
    for (UINT i = 0; i < 3; ++i) {
      const DRAWITEMSTRUCT& d = g_draws[i];
      EXPECT_EQ(d.itemID, i);
      EXPECT_EQ(d.CtlID, 43u);
      EXPECT_EQ(d.hwndItem, owned);
      EXPECT_FALSE(d.itemState & ODS_COMBOBOXEDIT);
      EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 1);
      EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, rows);
      // Rows follow each other without a gap: with the answer of 31 their tops lie 0, 31 and 62
      // below the first.
      EXPECT_EQ(d.rcItem.top, g_draws[0].rcItem.top + static_cast<LONG>(i) * rows);
    }
    EXPECT_EQ(g_draws[2].itemData, 99u);
    SendMessageW(owned, CB_SHOWDROPDOWN, FALSE, 0);
    // The next round makes its box at the same place with the same id, so this one has to go
    // first.
    DestroyWindow(owned);
  }
}

TEST_F(WinUserComboBoxTest, LongListsScrollToTheSelection) {
  Send(CB_RESETCONTENT);
  for (int i = 0; i < 20; ++i) {
    // Gives the entries Row A to Row T, at the indexes 0 to 19.
    const std::u16string text = u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    Send(CB_ADDSTRING, 0, L(text.c_str()));
  }
  EXPECT_EQ(Send(CB_GETMINVISIBLE), 8);
  Key(VK_F4);
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  RECT open{};
  GetWindowRect(list, &open);
  // Taken from the control and not written as a number, as it depends on the font.
  const LRESULT row = Send(CB_GETITEMHEIGHT, 0);
  EXPECT_EQ(open.bottom - open.top, 8 * row + 2) << "eight rows show";
  struct Step {
    UINT key;
    int selection;
    int top;
  };
  // Eight rows show, and a page moves by seven. End puts the last row at the bottom: 19 - 7 = 12
  // on top. From 0, page down reaches 7, still in view, and then 14, which needs 7 on top. Page up
  // from 13 gives 6, just above the top row, so 6 becomes the top.
  const Step steps[] = {
      {VK_END, 19, 12}, {VK_HOME, 0, 0}, {VK_NEXT, 7, 0}, {VK_NEXT, 14, 7}, {VK_UP, 13, 7}, {VK_PRIOR, 6, 6},
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(Send(CB_GETCURSEL), s.selection) << s.key;
    EXPECT_EQ(Send(CB_GETTOPINDEX), s.top) << s.key;
  }
  // The wheel scrolls without choosing; a click picks the row it shows.
  KestrinHeadlessMouseMove(open.left + 10, open.top + 10);
  // One notch towards the user moves the view by three rows, from 6 to 9, while the choice stays
  // at 6.
  KestrinHeadlessMouseWheel(-WHEEL_DELTA);
  Pump();
  EXPECT_EQ(Send(CB_GETTOPINDEX), 9);
  EXPECT_EQ(Send(CB_GETCURSEL), 6);
  // The middle of the first visible row. As the view starts at 9, a click there must choose 9 and
  // not 0.
  const POINT onFirst{open.left + 10, open.top + 1 + static_cast<LONG>(row) / 2};
  KestrinHeadlessMouseMove(onFirst.x, onFirst.y);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  Pump();
  EXPECT_EQ(Send(CB_GETCURSEL), 9);
  EXPECT_EQ(Send(CB_GETDROPPEDSTATE), FALSE);
  EXPECT_EQ(Send(CB_SETMINVISIBLE, 0), FALSE);
  // More than the 20 entries may be asked for; the open list then takes the height of the entries
  // it has.
  EXPECT_EQ(Send(CB_SETMINVISIBLE, 30), TRUE);
  Key(VK_F4);
  GetWindowRect(GetCapture(), &open);
  EXPECT_EQ(open.bottom - open.top, 20 * row + 2) << "room for every row: no scrolling";
  Key(VK_ESCAPE);
}

// The search begins after the current choice and wraps round, so one letter typed again steps
// through its matches: 0, 2, 5 and back to 0. The empty entry at 4 is passed over.
TEST_F(WinUserComboBoxTest, TypedLettersJumpToTheNextEntryStartingWithThem) {
  Send(CB_RESETCONTENT);
  for (const char16_t* s : {u"apple", u"Banana", u"avocado", u"cherry", u"", u"Apricot"}) Send(CB_ADDSTRING, 0, L(s));
  struct Step {
    char16_t typed;
    int selection;
    std::vector<WORD> codes;
  };
  // The steps depend on each other, each search starting from the choice before it. A letter
  // without a match leaves the choice and reports nothing.
  const Step steps[] = {
      {u'A', 0, {CBN_SELENDOK, CBN_SELCHANGE}},  // either case
      {u'a', 2, {CBN_SELENDOK, CBN_SELCHANGE}},
      {u'a', 5, {CBN_SELENDOK, CBN_SELCHANGE}},
      {u'a', 0, {CBN_SELENDOK, CBN_SELCHANGE}},  // round to the top
      {u'z', 0, {}},                             // no entry starts with it
      {u'\t', 0, {}},                            // not a printable character
  };
  for (const Step& s : steps) {
    g_codes.clear();
    // Sent straight to the control and not injected as a key, so it is handled before Send returns
    // and no Pump is needed.
    Send(WM_CHAR, s.typed, 1);
    EXPECT_EQ(Send(CB_GETCURSEL), s.selection) << static_cast<int>(s.typed);
    EXPECT_EQ(g_codes, s.codes) << static_cast<int>(s.typed);
  }
  Key(VK_F4);
  g_codes.clear();
  Send(WM_CHAR, u'c', 1);
  EXPECT_EQ(Send(CB_GETCURSEL), 3);
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_SELCHANGE})) << "open: tracked only";
  Key(VK_ESCAPE);
  // The tracked 3 was not committed, so Escape goes back to the choice from before the list
  // opened.
  EXPECT_EQ(Send(CB_GETCURSEL), 0);
}

// The editable form: its edit child at the field, the text, selection,
// limit and clipboard messages reaching the edit, and which changes of the
// text the parent hears about.
class WinUserEditableComboTest : public WinUserComboBoxTest {
 protected:
  // The base makes the parent and a list-only box; that box is replaced by an editable one in the
  // same place. Since combo_ then names the new box, the helpers of the base work on it unchanged.
  void SetUp() override {
    WinUserComboBoxTest::SetUp();
    DestroyWindow(combo_);
    combo_ =
        CreateWindowExW(0, u"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                        10, 10, 150, 200, parent_, nullptr, nullptr, nullptr);
    ASSERT_NE(combo_, nullptr);
    for (const char16_t* s : {u"Alpha", u"Beta", u"Gamma"}) Send(CB_ADDSTRING, 0, L(s));
    // With no child at this point the call would give the combo box itself, which is why the first
    // test checks that the two differ.
    edit_ = ChildWindowFromPoint(combo_, POINT{4, 4});
    SetFocus(combo_);
    Pump();
    g_codes.clear();
  }
  // WM_GETTEXT is given the size with the terminator and answers with the characters copied
  // without it, which is the final length.
  std::u16string Text() {
    std::u16string text(static_cast<size_t>(Send(WM_GETTEXTLENGTH)) + 1, u'\0');
    text.resize(static_cast<size_t>(Send(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
  }
  // The ends are fetched through pointers as full DWORDs, not from the packed 16-bit halves of the
  // answer.
  std::pair<DWORD, DWORD> Selection() {
    DWORD start = 0, end = 0;
    Send(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
  HWND edit_ = nullptr;
};

TEST_F(WinUserEditableComboTest, FieldIsAnEditChildThatTakesTheFocus) {
  ASSERT_NE(edit_, combo_);
  char16_t name[16] = {};
  GetClassNameW(edit_, name, 16);
  EXPECT_EQ(std::u16string(name), u"EDIT");
  EXPECT_EQ(GetWindowLongPtrW(edit_, GWLP_ID), 1001);
  EXPECT_EQ(GetFocus(), edit_) << "focusing the combo box focuses its field";
  // A point outside the client area gives null, not the combo box.
  EXPECT_EQ(ChildWindowFromPoint(combo_, POINT{-1, 4}), nullptr);
  EXPECT_EQ(ChildWindowFromPoint(combo_, POINT{148, 4}), combo_) << "the arrow is the combo box's own";
  // A list-only combo box has no field: the point gives the box itself.
  HWND list = CreateWindowExW(0, u"COMBOBOX", nullptr, WS_CHILD | CBS_DROPDOWNLIST, 10, 60, 150, 200, parent_, nullptr,
                              nullptr, nullptr);
  EXPECT_EQ(ChildWindowFromPoint(list, POINT{4, 4}), list);
  EXPECT_EQ(SendMessageW(list, CB_SETEDITSEL, 0, MAKELPARAM(0, 2)), CB_ERR);
  DestroyWindow(list);
}

TEST_F(WinUserEditableComboTest, TypingIsReportedButChoicesAreNot) {
  // Characters go to the window with the focus, which is the edit child since SetUp. Each one is
  // reported as CBN_EDITUPDATE followed by CBN_EDITCHANGE.
  KestrinHeadlessChar(u'B');
  KestrinHeadlessChar(u'x');
  Pump();
  EXPECT_EQ(Text(), u"Bx");
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  EXPECT_EQ(Send(CB_GETCURSEL), CB_ERR) << "typing chooses nothing";
  // Down in the field moves the list's choice and writes it, selected.
  g_codes.clear();
  Key(VK_DOWN);
  EXPECT_EQ(Text(), u"Alpha");
  // All five letters of Alpha are selected, so typing next would replace them.
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 5}));
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_SELENDOK, CBN_SELCHANGE}));
  // Open, Return in the field ends the choice instead of reaching the edit.
  g_codes.clear();
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(Text(), u"Beta");
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  // Escape in the open list puts the field back too.
  Key(VK_F4);
  Key(VK_DOWN);
  // The field follows the tracked row while the list is still open, so a cancel has to restore the
  // text as well as the choice.
  EXPECT_EQ(Text(), u"Gamma");
  Key(VK_ESCAPE);
  EXPECT_EQ(Text(), u"Beta");
  EXPECT_FALSE(Send(CB_GETDROPPEDSTATE));
  // The program's own text is reported like typing; emptying the list
  // empties the field.
  g_codes.clear();
  Send(WM_SETTEXT, 0, L(u"Delta"));
  EXPECT_EQ(Text(), u"Delta");
  EXPECT_EQ(g_codes, (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
  Send(CB_RESETCONTENT);
  EXPECT_EQ(Text(), u"");
}

TEST_F(WinUserEditableComboTest, SelectionLimitAndClipboardGoThroughTheField) {
  Send(WM_SETTEXT, 0, L(u"Kestrin lens"));
  struct Case {
    SHORT start, end;
    DWORD gotStart, gotEnd;
  };
  // The text has 12 characters. An end of -1 means up to the end, an end of 99 is cut to 12, and
  // equal ends give only a caret. MAKELPARAM packs each position into 16 bits, so -1 travels as
  // 0xFFFF.
  for (const Case& c : {Case{0, 7, 0, 7}, Case{8, -1, 8, 12}, Case{3, 99, 3, 12}, Case{2, 2, 2, 2}}) {
    EXPECT_EQ(Send(CB_SETEDITSEL, 0, MAKELPARAM(c.start, c.end)), TRUE);
    EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{c.gotStart, c.gotEnd})) << c.start << " " << c.end;
  }
  Send(CB_SETEDITSEL, 0, MAKELPARAM(0, 7));
  Send(WM_COPY);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  Send(CB_SETEDITSEL, 0, MAKELPARAM(8, 12));
  // The copied word replaces the selected "lens", which makes the text 15 characters long.
  Send(WM_PASTE);
  EXPECT_EQ(Text(), u"Kestrin Kestrin");
  Send(CB_SETEDITSEL, 0, MAKELPARAM(7, 15));
  // Cutting 7 to 15 takes the space along with the word, so the paste that follows at the caret
  // restores the text exactly.
  Send(WM_CUT);
  EXPECT_EQ(Text(), u"Kestrin");
  Send(WM_PASTE);
  EXPECT_EQ(Text(), u"Kestrin Kestrin");
  Send(CB_SETEDITSEL, 0, MAKELPARAM(7, 15));
  Send(WM_CLEAR);
  EXPECT_EQ(Text(), u"Kestrin");
  // The limit bounds typing, not the program's text.
  Send(CB_LIMITTEXT, 8);
  // With the caret after 7 characters there is room for one more under the limit of 8: the "s"
  // fits and the "!" is refused.
  Send(CB_SETEDITSEL, 0, MAKELPARAM(7, 7));
  KestrinHeadlessChar(u's');
  KestrinHeadlessChar(u'!');
  Pump();
  EXPECT_EQ(Text(), u"Kestrins");
  // Margins are the edit's to keep.
  SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 0));
  EXPECT_EQ(SendMessageW(edit_, EM_GETMARGINS, 0, 0), 0);
}

}  // namespace
