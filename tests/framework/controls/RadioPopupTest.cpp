// The radio popup driven through its native list with injected keys: the
// value it keeps, the items it skips, the messages it posts (and when they
// arrive), where Return and typing go, and its items kept in step with the
// native entries, also when the native list refuses one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CRadioPopup.h"
#include "framework/controls/ControlBuilders.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {
namespace {

// A window that records the popup messages reaching it as
// "kind new previous start".
class Owner : public CWindow {
 public:
  Owner() : CWindow(Describe()) {
    KestrinHeadlessReset();
    SetDesktopHost(nullptr);
    BeginExecution();
    Pump();
  }
  ~Owner() override { EndExecution(); }
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.features = kWin_CanTarget;
    d.kind = kWin_Document;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{0, 0, 320, 240});
    return d;
  }
  bool HandleValue(const CValueMessage& message) override {
    const auto* m = dynamic_cast<const CValMsg<unsigned long>*>(&message);
    if (!m) return false;
    log.push_back(std::to_string(m->GetValue()) + " " + std::to_string(m->GetNew()) + " " +
                  std::to_string(m->GetPrevious()) + " " + std::to_string(m->GetStart()));
    return true;
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  // Window messages, then the process's posted events.
  void Pump() {
    MSG msg{};
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  void RunEvents() {
    for (int i = 0; i < 1000 && process.GetEventCount(); ++i) process.RunNextEvent();
  }
  void Key(UINT key) {
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    Pump();
  }

  CProcess process;
  std::vector<std::string> log;
};

using Items = std::vector<std::pair<const char*, bool>>;  // text ("-": separator), enabled

CRadioPopup* MakePopup(Owner& owner, const Items& items, std::uint32_t options = kRadio_NoOptions,
                       CObjID id = CObjID("t/popup")) {
  auto* popup = new CRadioPopup(&owner, CRectL{10, 10, 160, 32}, 0, kBind_Fixed, id, options, nullptr, 0);
  for (const auto& [text, enabled] : items) {
    if (std::string(text) == "-")
      popup->AppendSeparator(false, false);
    else
      popup->AppendTextItem(CString(text), 0, enabled, false, false);
  }
  return popup;
}

void Focus(Owner& owner, CRadioPopup* popup) {
  SetFocus(popup->GetControlHandle());
  owner.Pump();
}

const Items kMixed = {{"Alpha", true}, {"Beta", false}, {"Gamma", true}, {"-", false}, {"Delta", false}};

TEST(RadioPopup, OpenListStepsOverWhatCannotBeChosen) {
  Owner owner;
  CRadioPopup* popup = MakePopup(owner, kMixed);
  popup->SetValue(1, false);
  Focus(owner, popup);
  struct Step {
    UINT key;
    std::uint32_t selection;  // the native list's, 1-based
    std::uint32_t value;
  };
  const Step steps[] = {
      {VK_F4, 1, 1},     {VK_DOWN, 3, 1},  // over the disabled Beta to Gamma
      {VK_DOWN, 3, 1},                     // the separator and the disabled last item: back
      {VK_UP, 1, 1},                       // over Beta back to Alpha
      {VK_RETURN, 1, 1},                   // the value chosen again: nothing to say
  };
  for (const Step& s : steps) {
    owner.Key(s.key);
    EXPECT_EQ(popup->GetListSelection(), s.selection) << s.key;
    EXPECT_EQ(popup->GetValue(), s.value) << s.key;
  }
  owner.RunEvents();
  EXPECT_TRUE(owner.Take().empty());
  // A choice is posted: nothing arrives before the queue runs.
  owner.Key(VK_F4);
  owner.Key(VK_DOWN);
  owner.Key(VK_RETURN);
  EXPECT_EQ(popup->GetValue(), 3u);
  EXPECT_FALSE(popup->IsDroppedDown());
  EXPECT_TRUE(owner.Take().empty());
  owner.RunEvents();
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"2 3 1 1"}));
  // Closed, a key move onto a disabled item goes on the same way.
  owner.Key(VK_UP);
  owner.RunEvents();
  EXPECT_EQ(popup->GetValue(), 1u);
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"2 1 3 3"}));
}

TEST(RadioPopup, CancelAndReportAll) {
  struct Case {
    std::uint32_t options;
    UINT closingKey;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {kRadio_NoOptions, VK_ESCAPE, {}},
      {kRadio_ReportAll, VK_ESCAPE, {"2 1 1 1"}},  // a cancel is reported too
      {kRadio_NoOptions, VK_RETURN, {}},
      {kRadio_ReportAll, VK_RETURN, {"2 1 1 1"}},  // so is the same choice again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options * 100 + c.closingKey);
    Owner owner;
    CRadioPopup* popup = MakePopup(owner, {{"One", true}, {"Two", true}, {"Three", true}}, c.options);
    popup->SetValue(1, false);
    Focus(owner, popup);
    owner.Key(VK_F4);
    owner.Key(VK_DOWN);
    if (c.closingKey == VK_RETURN) owner.Key(VK_UP);
    owner.Key(c.closingKey);
    owner.RunEvents();
    EXPECT_EQ(popup->GetValue(), 1u);
    EXPECT_EQ(popup->GetListSelection(), 1u) << "the native list shows the value again";
    EXPECT_EQ(owner.Take(), c.messages);
  }
}

TEST(RadioPopup, ValueFollowsInsertionsAndRemovals) {
  Owner owner;
  CRadioPopup* popup = MakePopup(owner, {{"A", true}, {"B", true}, {"C", true}});
  HWND native = popup->GetControlHandle();
  popup->SetValue(2, false);
  struct Step {
    const char* what;
    void (*act)(CRadioPopup*);
    std::uint32_t value;
    const char* chosen;
  };
  const Step steps[] = {
      {"insert before", [](CRadioPopup* p) { p->InsertTextItem(CString("X"), 1, true, false); }, 3, "B"},
      {"insert at the value", [](CRadioPopup* p) { p->InsertTextItem(CString("Y"), 3, true, false); }, 4, "B"},
      {"insert after", [](CRadioPopup* p) { p->AppendTextItem(CString("Z"), true, false); }, 4, "B"},
      {"insert far beyond", [](CRadioPopup* p) { p->InsertTextItem(CString("W"), 99, true, false); }, 4, "B"},
      {"remove the chosen", [](CRadioPopup* p) { p->RemoveItem(4, true, false); }, 3, "Y"},
      {"remove far beyond: the last", [](CRadioPopup* p) { p->RemoveItem(99, true, false); }, 3, "Y"},
      {"set beyond the count", [](CRadioPopup* p) { p->SetValue(99, false); }, 5, "Z"},
      {"set none", [](CRadioPopup* p) { p->SetValue(0, false); }, 0, ""},
      {"set the first", [](CRadioPopup* p) { p->SetValue(1, false); }, 1, "X"},
      {"remove the first chosen", [](CRadioPopup* p) { p->RemoveItem(1, true, false); }, 0, ""},
  };
  for (const Step& s : steps) {
    s.act(popup);
    EXPECT_EQ(popup->GetValue(), s.value) << s.what;
    EXPECT_EQ(popup->GetListSelection(), s.value) << s.what;
    EXPECT_EQ(popup->GetItemText(s.value).ToUTF8String(), s.chosen) << s.what;
    // The native entries name the items in the same order.
    ASSERT_EQ(SendMessageW(native, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(popup->GetItemCount())) << s.what;
    for (std::uint32_t i = 0; i < popup->GetItemCount(); ++i)
      EXPECT_EQ(SendMessageW(native, CB_GETITEMDATA, i, 0), reinterpret_cast<LRESULT>(popup->GetItemAt(i))) << s.what;
  }
  owner.RunEvents();
  EXPECT_TRUE(owner.Take().empty()) << "changes made by the program send nothing";
  // Positions that name no item answer nothing.
  EXPECT_EQ(popup->GetItem(0), nullptr);
  EXPECT_EQ(popup->GetItem(99), nullptr);
  EXPECT_FALSE(popup->IsItemEnabled(99));
  EXPECT_EQ(popup->GetItemData(99), 0u);
  EXPECT_TRUE(popup->GetItemText(99).IsEmpty());
  popup->RemoveAllItems(true, false);
  EXPECT_EQ(popup->GetItemCount(), 0u);
  EXPECT_EQ(SendMessageW(native, CB_GETCOUNT, 0, 0), 0);
  popup->RemoveItem(1, true, false);  // nothing left to remove
}

TEST(RadioPopup, WithoutAnIdNothingIsSent) {
  Owner owner;
  CRadioPopup* popup = MakePopup(owner, {{"One", true}, {"Two", true}}, kRadio_ReportAll, CObjID());
  Focus(owner, popup);
  owner.Key(VK_DOWN);
  owner.Key(VK_DOWN);
  owner.RunEvents();
  EXPECT_EQ(popup->GetValue(), 2u);
  EXPECT_TRUE(owner.Take().empty());
}

TEST(RadioPopup, ClosedListLeavesReturnAndTypingToTheWindow) {
  Owner owner;
  auto* ok = new CPushButton(&owner, CRectL{200, 10, 280, 34}, 0, kBind_Fixed, CObjID("t/ok"), nullptr, CString("OK"),
                             true, false);
  CRadioPopup* popup = MakePopup(owner, {{"apple", true}, {"banana", true}, {"cherry", true}});
  popup->SetValue(1, false);
  Focus(owner, popup);
  owner.Key(VK_RETURN);
  EXPECT_EQ(ok->GetPressCount(), 1) << "Return presses the default button while the list is closed";
  owner.Key('C');
  EXPECT_EQ(popup->GetValue(), 1u) << "a typed letter is the window's while closed";
  owner.Key(VK_F4);
  owner.Key('C');
  EXPECT_EQ(popup->GetListSelection(), 3u) << "open, the list jumps to the letter";
  owner.Key(VK_RETURN);
  EXPECT_EQ(ok->GetPressCount(), 1) << "the Return that closes the list presses nothing";
  EXPECT_EQ(popup->GetValue(), 3u);
  EXPECT_FALSE(popup->IsDroppedDown());
}

TEST(RadioPopup, FieldWithoutAChoiceIsFilledAndFramedForFocus) {
  Owner owner;
  CRadioPopup* popup = MakePopup(owner, {{"One", true}}, kRadio_CustomItems);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.itemID = static_cast<UINT>(-1);
  item.hDC = dc;
  item.rcItem = RECT{0, 0, 40, 20};
  const COLORREF selection = GetDrawTools()->GetSelectionFill()->GetForeColor().ToColorRef() & 0xFFFFFF;
  const COLORREF window = GetDrawTools()->GetWindowFill()->GetForeColor().ToColorRef() & 0xFFFFFF;
  ASSERT_NE(selection, window);
  struct Case {
    UINT state;
    COLORREF inside;
    bool framed;
  };
  for (const Case& c : {Case{ODS_COMBOBOXEDIT, window, false}, Case{ODS_COMBOBOXEDIT | ODS_SELECTED, selection, false},
                        Case{ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS, selection, true}}) {
    item.itemState = c.state;
    EXPECT_EQ(popup->DrawItem(item), TRUE);
    EXPECT_EQ(GetPixel(dc, 20, 10), c.inside) << c.state;
    EXPECT_EQ(GetPixel(dc, 1, 0), c.inside) << "between the frame's dots";
    EXPECT_EQ(GetPixel(dc, 0, 0) != c.inside, c.framed) << c.state;
  }
  DrawFocusRect(dc, &item.rcItem);  // drawn again, the frame goes
  EXPECT_EQ(GetPixel(dc, 0, 0), selection);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// A native list that refuses entries while told to.
class RefusingPopup : public CRadioPopup {
 public:
  explicit RefusingPopup(CView* super)
      : CRadioPopup(super, CRectL{10, 10, 160, 32}, 0, kBind_Fixed, CObjID("t/r"), nullptr) {}
  bool refuse = false;

 protected:
  LRESULT HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (refuse && message == CB_INSERTSTRING) return CB_ERRSPACE;
    return CRadioPopup::HandleNativeMessage(message, wParam, lParam);
  }
};

TEST(RadioPopup, RefusedEntryLeavesItemsAndEntriesInStep) {
  Owner owner;
  auto* popup = new RefusingPopup(&owner);
  popup->AppendTextItem(CString("A"), true, false);
  popup->AppendTextItem(CString("B"), true, false);
  popup->SetValue(2, false);
  popup->refuse = true;
  for (std::uint32_t at : {1u, 3u}) {
    try {
      popup->InsertTextItem(CString("refused"), at, true, false);
      ADD_FAILURE() << "no error at " << at;
    } catch (const CSystemError& error) {
      EXPECT_EQ(error.GetCode(), 14);
    }
    EXPECT_EQ(popup->GetItemCount(), 2u);
    EXPECT_EQ(popup->GetValue(), 2u);
    EXPECT_EQ(popup->GetItemText(1).ToUTF8String(), "A");
    HWND native = popup->GetControlHandle();
    ASSERT_EQ(SendMessageW(native, CB_GETCOUNT, 0, 0), 2);
    for (std::uint32_t i = 0; i < 2; ++i)
      EXPECT_EQ(SendMessageW(native, CB_GETITEMDATA, i, 0), reinterpret_cast<LRESULT>(popup->GetItemAt(i)));
  }
  popup->refuse = false;
  popup->PrependTextItem(CString("C"), true, false);
  EXPECT_EQ(popup->GetValue(), 3u);
}

TEST(RadioPopup, LayoutKeysAndRoomForTheList) {
  Owner owner;
  RegisterControlBuilders();
  ASSERT_NE(
      LoadPaneLayout(CLayoutSource::Text("CPane() {"
                                         " CRadioPopup(view_id: 'p/a', max_items: 0, radio_report_all: true,"
                                         "   min_dropdown_width: 300, width: 120, height: 22);"
                                         " CRadioPopup(view_id: 'p/b', radio_options: 3, radio_custom_items: false,"
                                         "   max_items: 5);"
                                         "}"),
                     &owner),
      nullptr);
  auto* a = dynamic_cast<CRadioPopup*>(owner.FindSubViewByID(CObjID("p/a"), true));
  auto* b = dynamic_cast<CRadioPopup*>(owner.FindSubViewByID(CObjID("p/b"), true));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetRadioOptions(), kRadio_ReportAll);
  EXPECT_EQ(a->GetMaxItems(), 32) << "no room asked for: 32";
  EXPECT_EQ(SendMessageW(a->GetControlHandle(), CB_GETMINVISIBLE, 0, 0), 32);
  EXPECT_EQ(SendMessageW(a->GetControlHandle(), CB_GETDROPPEDWIDTH, 0, 0), 300);
  EXPECT_EQ(b->GetRadioOptions(), kRadio_ReportAll);
  EXPECT_EQ(b->GetMaxItems(), 5);
  // The builder's unset size: 22 + 32 wide, the control font's line + 8 high.
  EXPECT_EQ(b->GetFrameWidth(), 54);
  EXPECT_EQ(b->GetFrameHeight(), MeasureLineHeight(ReadControlFont(CLayoutItem("CPane"))) + 8);
  // Every entry of the list is owned by its popup, up to its disposal.
  b->AppendTextItem(CString("Wide entry text"), true, false);
  EXPECT_EQ(b->GetMinSize().x,
            22 + MeasureTextWidth(ReadControlFont(CLayoutItem("CPane")), CString("Wide entry text")));
  b->Dispose();
  EXPECT_EQ(b->GetItemCount(), 0u);
  delete b;
}

}  // namespace
}  // namespace Tarvo
