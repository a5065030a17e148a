// The combo box over its native list and edit field, driven by injected
// keys: the value it keeps as items come and go, the rows it skips while
// the list is open, what a cancelled list leaves, the item found for a
// text, the rows it draws; the editable kind's text field with its
// character limit, clipboard shortcuts, item matching and messages; and
// the framework-drawn list's tracking and keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "framework/core/process/CProcess.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CComboBox.h"
#include "framework/widgets/CComboEdit.h"
#include "framework/widgets/CComboPopdown.h"
#include "framework/widgets/CComboSheet.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CWindow.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {
namespace {

// A window that records what reaches it: position messages as
// "kind new previous start", text messages as "text kind", commands as
// "command".
class Owner : public CWindow {
 public:
  // The base window and the members are built before this body runs, so the headless state is
  // reset after them and before the window starts. Pumping here lets the messages of the start go
  // by before a test does anything.
  Owner() : CWindow(Describe()) {
    KestrinHeadlessReset();
    SetDesktopHost(nullptr);
    BeginExecution();
    Pump();
  }
  // The window is stopped while the process and the log still exist, since members are destroyed
  // only after this body.
  ~Owner() override { EndExecution(); }
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.features = kWin_CanTarget;
    d.kind = kWin_Document;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{0, 0, 320, 240});
    return d;
  }
  // The message's dynamic type decides the form of the entry: a position message such as "2 3 1 1"
  // is kind 2, new 3, previous 1, start 1, while one that fails the cast is logged with its kind
  // alone.
  bool HandleValue(const CValueMessage& message) override {
    if (const auto* m = dynamic_cast<const CValMsg<unsigned long>*>(&message))
      log.push_back(std::to_string(m->GetValue()) + " " + std::to_string(m->GetNew()) + " " +
                    std::to_string(m->GetPrevious()) + " " + std::to_string(m->GetStart()));
    else
      log.push_back("text " + std::to_string(message.GetValue()));
    return true;
  }
  // The command is logged before the answer is given, so a test sees it even when handleCommands
  // makes the owner decline it.
  bool HandleCommand(const CCommandMessage& message) override {
    if (message.GetID() != CObjID("t/combo")) return false;
    log.push_back("command");
    return handleCommands;
  }
  // Value changes can wait as process events, so these run first; the log is then swapped for an
  // empty one. Each call thus returns only what has arrived since the last, and an empty result
  // means that nothing was waiting either.
  std::vector<std::string> Take() {
    RunEvents();
    return std::exchange(log, {});
  }
  void Pump() {
    MSG msg{};
    // PeekMessageW returns at once when the queue is empty, so the loop ends by itself. The bound
    // stops a window that keeps posting to itself from hanging the test. A character message made
    // by TranslateMessage is picked up by this same loop.
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  void RunEvents() {
    // An event may queue another, so the count is read afresh each time round, with a bound
    // against an endless chain.
    for (int i = 0; i < 1000 && process.GetEventCount(); ++i) process.RunNextEvent();
  }
  void Key(UINT key) {
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    Pump();
  }
  // Control stays down while Key pumps, so the key's messages are dispatched with the modifier
  // still held; its release is injected and pumped only afterwards.
  void ControlKey(UINT key) {
    KestrinHeadlessKey(VK_CONTROL, TRUE);
    Key(key);
    KestrinHeadlessKey(VK_CONTROL, FALSE);
    Pump();
  }
  // Characters are injected directly, one UTF-16 unit at a time, with no key press or release
  // around them.
  void Type(const std::u16string& text) {
    for (char16_t c : text) KestrinHeadlessChar(c);
    Pump();
  }

  CProcess process;
  std::vector<std::string> log;
  bool handleCommands = true;
};

using Items = std::vector<std::pair<const char*, bool>>;  // text ("-": separator), enabled

// Items are appended in the order given, so the first has position 1, and a separator takes up a
// position too. The text "-" makes a separator whatever its enabled flag says.
CComboBox* MakeCombo(Owner& owner, const Items& items, std::uint32_t options = 0, std::int32_t maxCharacters = 0) {
  auto* combo = new CComboBox(&owner, CRectL{10, 10, 160, 32}, 0, kBind_Fixed, CObjID("t/combo"), nullptr, 0,
                              maxCharacters, options);
  for (const auto& [text, enabled] : items) {
    if (std::string(text) == "-")
      combo->AppendSeparator(false, false);
    else
      combo->AppendItem(new CComboItem(combo, CString(text), enabled ? 0u : 1u, 0, 0), false, false);
  }
  return combo;
}

void Focus(Owner& owner, CComboBox* combo) {
  SetFocus(combo->GetControlHandle());
  owner.Pump();
}

std::string Utf8(const CString& text) { return text.ToUTF8String(); }

// An item that keeps its state in a public field, so that a test can preset it and see what a menu
// message wrote into it.
class StateItem : public CMenuItem {
 public:
  explicit StateItem(const char* id) : CMenuItem(CObjID(id)) {}
  bool IsEnabled() const override { return enabled; }
  void SetEnabled(bool on, CMenu*, std::uint32_t) override { enabled = on; }
  bool enabled = false;
};

// Only positions 1 and 3 can be chosen: 2 is disabled, 4 is a separator and 5 is a disabled last
// row, with nothing selectable after it.
const Items kMixed = {{"Alpha", true}, {"Beta", false}, {"Gamma", true}, {"-", false}, {"Delta", false}};

TEST(ComboBox, PositionsFollowInsertionsAndRemovals) {
  Owner owner;
  CComboBox* combo = MakeCombo(owner, {{"A", true}, {"B", true}, {"C", true}});
  // Positions count from 1, so 0 and one past the count are both outside the list; they give a
  // null item, an empty text and nothing selectable.
  EXPECT_EQ(combo->GetItem(0), nullptr);
  EXPECT_EQ(combo->GetItem(4), nullptr);
  EXPECT_EQ(combo->GetItemText(4), CString());
  EXPECT_FALSE(combo->IsItemSelectable(0));
  combo->SetValue(99, false);
  EXPECT_EQ(combo->GetValue(), 3u) << "beyond the count: the last item";
  EXPECT_EQ(combo->GetListSelection(), 3u);
  struct Step {
    const char* what;
    std::uint32_t position;  // insert at / remove
    bool insert;
    std::uint32_t value;
    const char* order;
  };
  // The steps build on each other, starting from ABC with C current at 3. Inserting before C moves
  // the value to 4, then 5, and an insertion at the end leaves it. Removing a row in front brings
  // it to 4; removing C itself falls back to the row before, 3; and removing the first row gives
  // 2.
  const Step steps[] = {
      {"at the current item", 3, true, 4, "ABxC"},        {"at 0: the front", 0, true, 5, "xABxC"},
      {"beyond the end", 0xFFFFFFFFu, true, 5, "xABxCx"}, {"before the current one", 1, false, 4, "ABxCx"},
      {"the current one", 4, false, 3, "ABxx"},           {"0: the first", 0, false, 2, "Bxx"},
  };
  for (const Step& s : steps) {
    if (s.insert)
      combo->InsertText(CString("x"), s.position, true, false);
    else
      combo->RemoveItem(s.position, true, false);
    std::string order;
    for (std::uint32_t p = 1; p <= combo->CountItems(); ++p) order += Utf8(combo->GetItemText(p));
    EXPECT_EQ(order, s.order) << s.what;
    EXPECT_EQ(combo->GetValue(), s.value) << s.what;
    EXPECT_EQ(combo->GetListSelection(), s.value) << s.what << ": the native row follows";
  }
  // The list is Bxx with value 2 here. Once B is gone and the first x has been made current,
  // removing that x leaves one item but no current one: the value does not slide on to the row
  // that moves up.
  combo->RemoveItem(1, true, false);
  combo->SetValue(1, false);
  combo->RemoveItem(1, true, false);
  EXPECT_EQ(combo->GetValue(), 0u) << "the first and current item gone: none";
  combo->RemoveAllItems(true, false);
  // Removing from an empty list is allowed and leaves the count at 0.
  combo->RemoveItem(1, true, false);
  EXPECT_EQ(combo->CountItems(), 0u);
  EXPECT_EQ(owner.Take(), std::vector<std::string>{}) << "the program's changes report nothing";
}

// The native window is given the pane's height plus max items rows of the
// field's height (pane height - 6): the room of its open list, which it
// keeps apart from its field, so that the window covers no view below the
// pane, whatever the list's room; the strip below a lower field is the
// pane's to paint.
TEST(ComboBox, NativeWindowIsTheFieldAndKeepsItsListsRoom) {
  Owner owner;
  // A maximum of 0 asks for the default number of rows, so both the default and an explicit limit
  // are measured.
  for (const std::int32_t maxItems : {0, 5}) {
    SCOPED_TRACE(maxItems);
    auto* combo = new CComboBox(&owner, CRectL{10, 10, 160, 32}, 0, kBind_Fixed, CObjID("t/combo"), nullptr, maxItems,
                                0, kCombo_Editable);
    const std::int32_t rows = maxItems > 0 ? maxItems : CComboBox::kDefaultMaxItems;
    for (const std::int32_t grow : {0, 4}) {
      // The second pass grows the same pane, which shows that a resize recomputes the list's room
      // as well. With 5 rows the room is 22 + 5 * 16 = 102 at first and 26 + 5 * 20 = 126 after
      // growing by 4.
      combo->ResizeFrameBy(CRectL{0, 0, 0, grow});
      const std::int32_t height = 22 + grow;
      RECT window{}, room{};
      GetWindowRect(combo->GetControlHandle(), &window);
      // This gives the rectangle of the control with its list dropped, while GetWindowRect gives
      // the closed window; the two heights must differ by exactly the rows.
      SendMessageW(combo->GetControlHandle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&room));
      EXPECT_EQ(window.bottom - window.top, height);
      EXPECT_EQ(window.right - window.left, 150);
      EXPECT_EQ(room.bottom - room.top, height + rows * (height - 6));
    }
    // Deleted before the next round, so that two panes with one identifier never share the owner.
    delete combo;
  }
}

TEST(ComboBox, FindItemAndFindSelectableItem) {
  Owner owner;
  // Three items differ only in case, which separates the matching rules. An exact match wins
  // wherever it stands, so "Lens" gives 5; failing that, the first match ignoring case is taken,
  // so "lEnS" gives 1. Disabled items, separators and mere prefixes give 0.
  CComboBox* combo = MakeCombo(
      owner, {{"lens", true}, {"Prime", false}, {"LENS", true}, {"-", false}, {"Lens", true}, {"zoom", true}});
  struct Find {
    const char* text;
    std::uint32_t position;
  };
  for (const Find& f : {Find{"Lens", 5}, Find{"LENS", 3}, Find{"lEnS", 1}, Find{"Prime", 0}, Find{"", 0},
                        Find{"ZOOM", 6}, Find{"zoo", 0}})
    EXPECT_EQ(combo->FindItem(CString(f.text)), f.position) << f.text;
  struct Search {
    std::uint32_t from;
    bool backward;
    bool found;
    std::uint32_t at;
  };
  // The position is both input and result. Each start lies outside the list or on a row that
  // cannot be chosen: from the separator at 4 the search goes back to 3 or on to 5, and 99 going
  // backward ends on the last item, 6.
  for (const Search& s : {Search{2, false, true, 3}, Search{2, true, true, 1}, Search{4, true, true, 3},
                          Search{0, false, true, 1}, Search{99, true, true, 6}, Search{4, false, true, 5}}) {
    std::uint32_t position = s.from;
    EXPECT_EQ(combo->FindSelectableItem(position, s.backward), s.found) << s.from << s.backward;
    EXPECT_EQ(position, s.at) << s.from << s.backward;
  }
  combo->RemoveAllItems(false, false);
  // With no items the search fails and also sets the position to 0, so a caller is not left with a
  // stale row number.
  std::uint32_t position = 3;
  EXPECT_FALSE(combo->FindSelectableItem(position, false));
  EXPECT_EQ(position, 0u);
}

TEST(ComboBox, OpenListStepsOverWhatCannotBeChosenAndCancelRestores) {
  Owner owner;
  CComboBox* combo = MakeCombo(owner, kMixed);
  combo->SetValue(1, false);
  Focus(owner, combo);
  struct Step {
    UINT key;
    std::uint32_t selection;  // the native list's, 1-based
  };
  // While the list is open, the arrows move only the native selection and the value stays 1 until
  // a choice is made. The first key opens the list, which is why it changes no selection.
  for (const Step& s : {Step{VK_F4, 1}, Step{VK_DOWN, 3},  // over the disabled Beta
                        Step{VK_DOWN, 3},                  // the separator and a disabled last row: stays
                        Step{VK_UP, 1}}) {
    owner.Key(s.key);
    EXPECT_EQ(combo->GetListSelection(), s.selection) << s.key;
    EXPECT_EQ(combo->GetValue(), 1u) << s.key;
  }
  // The selection moves to 3 first, so that Escape has something to undo.
  owner.Key(VK_DOWN);
  owner.Key(VK_ESCAPE);
  EXPECT_FALSE(combo->IsDroppedDown());
  EXPECT_EQ(combo->GetListSelection(), 1u) << "back on the position saved at the drop-down";
  EXPECT_EQ(combo->GetValue(), 1u);
  EXPECT_EQ(owner.Take(), std::vector<std::string>{});
  // A choice is posted, with the previous and start positions.
  owner.Key(VK_F4);
  owner.Key(VK_DOWN);
  // Return takes the highlighted row: the value goes from 1 to 3, and the single entry holds kind
  // 2, new 3, previous 1 and start 1. The moves inside the open list added none.
  owner.Key(VK_RETURN);
  EXPECT_EQ(combo->GetValue(), 3u);
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"2 3 1 1"}));
  // Closed, a move onto a disabled row goes on the same way.
  owner.Key(VK_UP);
  // Up from 3 meets the disabled row 2 and goes on to 1. Only the row it ends on is reported, with
  // 3 as both previous and start.
  EXPECT_EQ(combo->GetValue(), 1u);
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"2 1 3 3"}));
}

TEST(ComboBox, RowsDrawTheirItems) {
  Owner owner;
  CComboBox* combo = MakeCombo(owner, {{"One", true}, {"-", false}, {"Two", false}}, kCombo_CustomItems);
  combo->SetValue(1, false);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen, not with the memory DC, whose initial bitmap is
  // monochrome and would lose the colours compared below.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The mask leaves only the three colour bytes, the form in which GetPixel returns a pixel.
  const COLORREF selection = GetDrawTools()->GetSelectionFill()->GetForeColor().ToColorRef() & 0xFFFFFF;
  const COLORREF window = GetDrawTools()->GetWindowFill()->GetForeColor().ToColorRef() & 0xFFFFFF;
  const COLORREF line = GetDrawTools()->GetDerivedShadowFill()->GetForeColor().ToColorRef() & 0xFFFFFF;
  struct Case {
    const char* what;
    int row;
    UINT state;
    COLORREF corner, middle;
  };
  // Rows count from 0 here, as the native control does, and -1 stands for no row. The selected
  // separator and the selected disabled row must both keep the window colour in the corner.
  const Case cases[] = {
      {"a selected row", 0, ODS_SELECTED, selection, selection},
      {"the field shows the current item", -1, ODS_COMBOBOXEDIT, window, window},
      {"a separator is a line", 1, ODS_SELECTED, window, line},
      {"a disabled row is never hilited", 2, ODS_SELECTED, window, window},
  };
  for (const Case& c : cases) {
    // The structure is filled by hand and passed straight to DrawItem, so no list has to be open.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.itemID = static_cast<UINT>(c.row);
    item.itemState = c.state;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 60, 20};
    EXPECT_TRUE(combo->DrawItem(item)) << c.what;
    // Both samples lie near the right edge, clear of the short texts: one at the top shows the
    // row's fill, and one at half of the 20 pixel height meets a separator's line.
    EXPECT_EQ(GetPixel(dc, 58, 1), c.corner) << c.what;
    EXPECT_EQ(GetPixel(dc, 58, 10), c.middle) << c.what;
  }
  // The old bitmap goes back first because GDI does not delete one that is still selected into a
  // DC. The screen DC came from GetDC, so it is released, not deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST(ComboBox, TextFieldLimitsTypingAndMatchesItems) {
  Owner owner;
  // The limit of 5 is exactly the length of "Gamma", so that text fills the field and one more
  // character is too many.
  CComboBox* combo = MakeCombo(owner, {{"Alpha", true}, {"Beta", false}, {"Gamma", true}}, kCombo_Editable, 5);
  ASSERT_NE(combo->GetEditHandle(), nullptr);
  Focus(owner, combo);
  EXPECT_TRUE(combo->IsEditing());
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"text 1"}));
  // The program's text reports nothing and is selected whole.
  combo->SetText(CString("Gamma"), false, false);
  EXPECT_EQ(Utf8(combo->GetText()), "Gamma");
  std::int32_t start = -1, end = -1;
  combo->GetTextSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(combo->GetValue(), 3u) << "the text still names its item";
  EXPECT_EQ(owner.Take(), std::vector<std::string>{});
  // At the limit: a typed character beeps; replacing the selection is fine.
  combo->SetTextSelection(5, 5);
  // Empties the record of beeps, so that the count below belongs to the typed character alone.
  KestrinHeadlessTakeBeeps();
  owner.Type(u"x");
  EXPECT_EQ(Utf8(combo->GetText()), "Gamma");
  EXPECT_EQ(KestrinHeadlessTakeBeeps().size(), 1u);
  owner.Key(VK_BACK);
  EXPECT_EQ(Utf8(combo->GetText()), "Gamm") << "control characters always reach the field";
  // The refused x left no entry. Backspace gives the text message and then a position message from
  // 3 to 0, because "Gamm" names no item.
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"text 2", "2 0 3 3"}));
  struct Typed {
    const char16_t* text;
    std::uint32_t value;
  };
  // "Beta" matches a disabled item and gives 0, "aLPHA" matches without regard to case and gives
  // 1, and "Alph" is only the beginning of an item and gives 0.
  for (const Typed& t : {Typed{u"Beta", 0}, Typed{u"aLPHA", 1}, Typed{u"Alph", 0}}) {
    // The whole text is selected, so the first character replaces it and the limit does not stop
    // the rest.
    combo->SetTextSelection(0, -1);
    owner.Type(t.text);
    EXPECT_EQ(combo->GetValue(), t.value) << static_cast<int>(t.text[0]);
  }
  owner.Take();
  // Return with the list closed commits and sends the command; unhandled,
  // it goes on to the window.
  owner.Key(VK_RETURN);
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"text 5", "command"}));
  owner.handleCommands = false;
  // The owner declines this time, yet the entries are the same as before: the text is committed
  // and the command sent before the answer is known.
  owner.Key(VK_RETURN);
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"text 5", "command"}));
}

TEST(ComboBox, TextFieldClipboardShortcutsAndEditMenu) {
  Owner owner;
  CComboBox* combo = MakeCombo(owner, {{"Alpha", true}}, kCombo_Editable);
  Focus(owner, combo);
  combo->SetText(CString("Kestrin"), false, false);
  // Emptied explicitly, so that CanPaste and the first Control+V start from a known state.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(combo->CanPaste());
  owner.ControlKey('V');
  EXPECT_EQ(Utf8(combo->GetText()), "Kestrin") << "nothing to paste: consumed, nothing typed";
  // Copies "Kes". Select all and paste then replace the seven characters with these three, and the
  // cut that follows leaves the field empty with the same text on the clipboard.
  combo->SetTextSelection(0, 3);
  owner.ControlKey('C');
  EXPECT_TRUE(combo->CanPaste());
  owner.ControlKey('A');
  owner.ControlKey('V');
  EXPECT_EQ(Utf8(combo->GetText()), "Kes");
  owner.ControlKey('A');
  owner.ControlKey('X');
  EXPECT_EQ(Utf8(combo->GetText()), "");
  // The Edit menu follows the selection and the clipboard.
  combo->SetText(CString("Lens"), false, false);
  // A bare caret between "Le" and "ns" gives cut and copy nothing to act on, while paste and
  // select all stay possible.
  combo->SetTextSelection(2, 2);
  struct Item {
    const char* id;
    bool enabled;
  };
  for (const Item& i : {Item{"tarvo/command/cut", false}, Item{"tarvo/command/copy", false},
                        Item{"tarvo/command/paste", true}, Item{"tarvo/command/selectAll", true}}) {
    StateItem item(i.id);
    // The item starts in the opposite state, so a handler that returned true without setting it
    // would fail the next check.
    item.enabled = !i.enabled;
    EXPECT_TRUE(combo->HandleMenu(CMenuMessage(CObjID(i.id), &item, nullptr, 0, false))) << i.id;
    EXPECT_EQ(item.enabled, i.enabled) << i.id;
  }
  // The clipboard still holds "Kes" from the cut, and it goes in at the caret, turning "Lens" into
  // "LeKesns".
  EXPECT_TRUE(combo->HandleCommand(CCommandMessage(nullptr, CObjID("tarvo/command/paste"))));
  EXPECT_EQ(Utf8(combo->GetText()), "LeKesns");
  // A list-only combo box has no text field.
  CComboBox* list = MakeCombo(owner, {{"Alpha", true}});
  list->SetText(CString("x"), false, false);
  EXPECT_EQ(list->GetText(), CString());
  EXPECT_FALSE(list->CanPaste());
  EXPECT_FALSE(list->CanTypeCharacter());
}

TEST(ComboBox, DrawnListTracksThePointerAndSkipsWhatCannotBeChosen) {
  Owner owner;
  CComboBox* combo =
      MakeCombo(owner, {{"Alpha", true}, {"Beta", true}, {"-", false}, {"Gamma", false}, {"Delta", true}});
  // Row 2 is the starting choice, to which the tracking below falls back and which Escape
  // restores.
  combo->SetValue(2, false);
  const CRectL text = combo->GetTextRect();
  const std::int32_t row = text.bottom - text.top;
  // The sheet is exactly five text rows high, so each item has one cell and the row centres
  // computed below are exact.
  auto* sheet = new CComboSheet(combo, nullptr, &owner, CRectL{10, 60, 160, 60 + 5 * row}, 0);
  owner.UpdateNow();
  owner.Pump();
  EXPECT_EQ(sheet->GetCellCount(), 5);
  EXPECT_EQ(sheet->GetStart(), 2u);
  auto at = [&](std::int32_t r) { return CPointL{20, r * row + row / 2}; };
  // Inside, the selectable row under the pointer; the disabled one and the
  // separator keep the row the press began on.
  struct Move {
    const char* what;
    CPointL point;
    std::uint32_t hilite;
  };
  // A row that cannot be chosen brings back the starting row, not the last one passed: after Delta
  // at 5 the separator gives 2. The combo box's value follows each move at once, before any
  // release.
  for (const Move& m : {Move{"onto Alpha", at(0), 1}, Move{"onto Delta", at(4), 5},
                        Move{"onto the separator", at(2), 2}, Move{"onto Gamma", at(3), 2},
                        Move{"onto Delta again", at(4), 5}, Move{"out of the list", CPointL{20, 5 * row + 30}, 2}}) {
    sheet->TrackPoint(m.point);
    EXPECT_EQ(sheet->GetHilite(), m.hilite) << m.what;
    EXPECT_EQ(combo->GetValue(), m.hilite) << m.what;
  }
  EXPECT_TRUE(sheet->HasBeenInside());
  EXPECT_TRUE(sheet->IsOutsideFrame(CPointL{20, -5}));
  // Every tracked change reached the owner as kind 7 from the start.
  const std::vector<std::string> tracked = owner.Take();
  // Without this check an empty log would let the loop below pass without testing anything.
  ASSERT_FALSE(tracked.empty());
  for (const std::string& t : tracked) EXPECT_EQ(t.substr(0, 2), "7 ");
  // Keys: Up on the first selectable row and Down on the last stay.
  auto key = [&](UINT vk) { return sheet->HandleKey(CKeyboardMessage(WM_KEYDOWN, vk, 0, false)); };
  struct Press {
    UINT key;
    std::uint32_t hilite;
  };
  // The presses run on from row 2, where tracking ended. Home goes to 1 and Up stays; Down gives
  // 2, then passes the separator and the disabled Gamma to 5 and stays; Up from there returns to
  // 2.
  for (const Press& p : {Press{VK_HOME, 1}, Press{VK_UP, 1}, Press{VK_DOWN, 2}, Press{VK_DOWN, 5}, Press{VK_DOWN, 5},
                         Press{VK_END, 5}, Press{VK_UP, 2}}) {
    EXPECT_TRUE(key(p.key)) << p.key;
    EXPECT_EQ(sheet->GetHilite(), p.hilite) << p.key;
  }
  // Escape puts the starting choice back.
  key(VK_DOWN);
  // Escape is handled as character 27, after the Down before it has moved the choice to 5.
  EXPECT_TRUE(sheet->HandleKey(CKeyboardMessage(WM_CHAR, 27, 0, false)));
  EXPECT_EQ(combo->GetValue(), 2u);
  owner.Take();
}

TEST(ComboBox, DrawnFieldAndPopdownServeTheirComboBox) {
  Owner owner;
  CComboBox* combo = MakeCombo(owner, {{"Alpha", true}, {"Beta", true}, {"Gamma", true}}, kCombo_Editable);
  // Multi-line is asked for on purpose: the field must drop it and keep a single line.
  auto* edit = new CComboEdit(combo, &owner, CRectL{10, 60, 160, 82}, CRectL(1, 1, 1, 1), 0, 0, CComboEdit::EditID(),
                              CEditString::kEdit_MultiLine, nullptr, 0, 0);
  EXPECT_EQ(edit->GetLineCount(), 1) << "never multi-line";
  // Up and Down are taken and do nothing.
  EXPECT_TRUE(edit->HandleKey(CKeyboardMessage(WM_KEYDOWN, VK_UP, 0, false)));
  // The pop-down is as wide as the combo box, one text rectangle per row,
  // at most the combo box's most items.
  CComboPopdown popdown(combo);
  const CRectL text = combo->GetTextRect();
  EXPECT_EQ(popdown.GetPopupSize(), (CPointL{combo->GetFrameWidth(), 3 * (text.bottom - text.top)}));
  EXPECT_EQ(popdown.GetID(), CComboPopdown::PopdownID());
  owner.Take();
}

TEST(ComboBox, TakingTheTargetFocusesTheTextField) {
  Owner owner;
  SetDesktopHost(&GetPlatformDesktopHost());
  CComboBox* other = MakeCombo(owner, {{"Alpha", true}});
  CComboBox* combo = MakeCombo(owner, {{"Alpha", true}}, kCombo_Editable);
  // Another control takes the target first, so that the editable one gains it through a real
  // change.
  ASSERT_TRUE(other->TakeTarget(true));
  owner.Pump();
  ASSERT_TRUE(combo->TakeTarget(true));
  owner.Pump();
  // The focus must be on the inner edit field, not on the combo box's own window, or typing would
  // not reach the text.
  EXPECT_EQ(GetFocus(), combo->GetEditHandle());
  EXPECT_TRUE(combo->IsEditing());
  // The host is global, so it is taken away again before the owner is destroyed.
  SetDesktopHost(nullptr);
  owner.Take();
}

}  // namespace
}  // namespace Tarvo
