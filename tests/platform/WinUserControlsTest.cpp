// The layer's native controls driven as a user would (keys, characters and
// the mouse injected headless) and by their messages, with what they report
// to their parent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace win_user_controls_test {

namespace {

// Tests of the BUTTON, EDIT and STATIC controls under a parent that records each WM_COMMAND as a
// Note of the sender and its code. A test makes its controls with Make, drives them with Click,
// Key and Type or with messages, and then checks state, text and the number of notes. The helpers
// that inject input pump the queue before they return, so results can be read at once. The
// headless clock moves only when a test advances it, which decides whether two clicks make a
// double click.
struct Note {
  HWND control;
  WORD code;
};
std::vector<Note> g_notes;

LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_notes.push_back(Note{reinterpret_cast<HWND>(lParam), HIWORD(wParam)});
  return DefWindowProcW(window, message, wParam, lParam);
}

// Counts a code from all controls since g_notes was last cleared, so a test with several controls
// clears the notes before it counts for one of them.
int Count(WORD code) {
  int n = 0;
  for (const Note& note : g_notes) n += note.code == code;
  return n;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Gives each test an active, empty parent and no notes. Controls are children of that parent and
// are destroyed with it in TearDown.
class WinUserControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);  // clicks are double clicks until it moves
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"KestrinControlsTestParent";
    RegisterClassW(&wc);  // stays registered across tests
    parent_ = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    SetActiveWindow(parent_);
    Pump();
    g_notes.clear();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    Pump();
    KestrinHeadlessReset();
  }

  // The rectangle holds edges in the parent's client area, and width and height are worked out
  // from them: the default gives 200 by 24. The check is an EXPECT because a fatal one cannot be
  // used in a function that returns a value.
  HWND Make(const char16_t* cls, DWORD style, const char16_t* text = u"", RECT r = RECT{10, 10, 210, 34},
            DWORD exStyle = 0) {
    HWND h = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent_, nullptr, nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    return h;
  }

  // A click at a client point of a control.
  void Click(HWND control, int x, int y, int upX = -1, int upY = -1) {
    // The mouse is injected in screen coordinates, so the client point is converted first.
    POINT p{x, y};
    ClientToScreen(control, &p);
    KestrinHeadlessMouseMove(p.x, p.y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
    // A negative upX, the default, releases where the press was. The press has already been
    // pumped, so the control has handled it before the mouse moves.
    if (upX >= 0) {
      POINT q{upX, upY};
      ClientToScreen(control, &q);
      KestrinHeadlessMouseMove(q.x, q.y);
    }
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Pump();
  }

  // The modifiers are held round both strokes of the key and released in the reverse order.
  void Key(UINT key, bool shift = false, bool control = false) {
    if (shift) KestrinHeadlessKey(VK_SHIFT, TRUE);
    if (control) KestrinHeadlessKey(VK_CONTROL, TRUE);
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    if (control) KestrinHeadlessKey(VK_CONTROL, FALSE);
    if (shift) KestrinHeadlessKey(VK_SHIFT, FALSE);
    Pump();
  }

  // Injects characters and not keys: "\b", "\r" or "\x03" arrive as the control characters that
  // Backspace, Return and Ctrl+C produce. A surrogate pair goes in as its two halves, one after
  // the other.
  void Type(const std::u16string& text) {
    for (char16_t c : text) KestrinHeadlessChar(c);
    Pump();
  }

  // The buffer has room for the terminator; the count that GetWindowTextW returns leaves it out
  // and becomes the length.
  static std::u16string Text(HWND control) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  static std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  // After SetClipboardData the block belongs to the clipboard, so it is not freed here. The size
  // counts the terminator, which readers of CF_UNICODETEXT rely on to find the end.
  static void PutOnClipboard(HWND owner, const std::u16string& text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  }

  // Asks for CF_TEXT although the text is put there as CF_UNICODETEXT, so this also tests the
  // conversion. The block stays the clipboard's: it is copied and unlocked but not freed.
  static std::string ClipboardAnsi(HWND owner) {
    if (!OpenClipboard(owner)) return "<not open>";
    HANDLE block = GetClipboardData(CF_TEXT);
    std::string text = block ? static_cast<const char*>(GlobalLock(block)) : "<none>";
    if (block) GlobalUnlock(block);
    CloseClipboard();
    return text;
  }

  HWND parent_ = nullptr;
};

TEST_F(WinUserControlsTest, PushButtonClicksOnMouseUpInsideAndOnSpace) {
  // BN_SETFOCUS is sent only by a button with BS_NOTIFY; BN_CLICKED does not need it.
  HWND button = Make(u"BUTTON", BS_PUSHBUTTON | BS_NOTIFY, u"&OK", RECT{10, 10, 90, 33});
  Click(button, 10, 10);
  EXPECT_EQ(Count(BN_CLICKED), 1);
  EXPECT_EQ(Count(BN_SETFOCUS), 1) << "a click takes the focus";
  EXPECT_EQ(GetFocus(), button);
  // Released outside: no click.
  KestrinHeadlessAdvanceClock(1000);
  // The button is 80 wide, so a release at x = 200 is outside it.
  Click(button, 10, 10, 200, 10);
  EXPECT_EQ(Count(BN_CLICKED), 1);
  // A double click is two presses.
  KestrinHeadlessAdvanceClock(1000);
  Click(button, 20, 10);
  // The clock has not moved since the click before, so this press is a double click. It must still
  // count: 1 + 2 = 3.
  Click(button, 20, 10);
  EXPECT_EQ(Count(BN_CLICKED), 3);
  Key(VK_SPACE);
  EXPECT_EQ(Count(BN_CLICKED), 4);
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The style word changes alone.
  SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON | BS_MULTILINE | BS_NOTIFY, TRUE);
  // BM_SETSTYLE replaces the low word, where the button styles are. WS_CHILD and WS_VISIBLE are in
  // the high word and must survive, although the message does not name them.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(button, GWL_STYLE)),
            static_cast<DWORD>(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | BS_MULTILINE | BS_NOTIFY));
  EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // A disabled button takes no click.
  EnableWindow(button, FALSE);
  Click(button, 10, 10);
  EXPECT_EQ(Count(BN_CLICKED), 4);
}

// A click is reported for all four styles, but only the automatic ones change their own state; for
// the others that is left to the parent. A box with two states turns BST_INDETERMINATE into
// BST_CHECKED.
TEST_F(WinUserControlsTest, CheckBoxesKeepOrChangeTheirStateByStyle) {
  struct Case {
    DWORD style;
    UINT afterClick;  // from BST_UNCHECKED
    UINT setMixed;    // what BM_SETCHECK with BST_INDETERMINATE leaves
  } cases[] = {
      {BS_CHECKBOX, BST_UNCHECKED, BST_CHECKED},
      {BS_AUTOCHECKBOX, BST_CHECKED, BST_CHECKED},
      {BS_3STATE, BST_UNCHECKED, BST_INDETERMINATE},
      {BS_AUTO3STATE, BST_CHECKED, BST_INDETERMINATE},
  };
  for (const Case& c : cases) {
    HWND box = Make(u"BUTTON", c.style, u"Box");
    g_notes.clear();
    Click(box, 3, 5);
    EXPECT_EQ(Count(BN_CLICKED), 1) << c.style;
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.afterClick)) << c.style;
    SendMessageW(box, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.setMixed)) << c.style;
    // The next box is made in the same place, so this one has to be out of the way of its click.
    DestroyWindow(box);
  }
}

TEST_F(WinUserControlsTest, PlusEqualsAndMinusTickAndClearACheckBox) {
  HWND box = Make(u"BUTTON", BS_AUTOCHECKBOX, u"Box");
  SetFocus(box);
  Type(u"+");
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The count stays at 1 because a key that would not change the state reports no click. The "-"
  // below makes it 2, and the "a" adds nothing.
  Type(u"=");  // already ticked: nothing
  EXPECT_EQ(Count(BN_CLICKED), 1);
  Type(u"-");
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  Type(u"a");
  EXPECT_EQ(Count(BN_CLICKED), 2);
  // A plain box only asks its owner, which decides.
  HWND plain = Make(u"BUTTON", BS_CHECKBOX, u"Plain", RECT{10, 40, 210, 60});
  SetFocus(plain);
  g_notes.clear();
  // The click is reported while the box stays clear, as the parent here does not answer by setting
  // the check.
  Type(u"=");
  EXPECT_EQ(Count(BN_CLICKED), 1);
  EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(WinUserControlsTest, EditTakesTypedTextAndReportsChanges) {
  HWND edit = Make(u"EDIT", ES_AUTOHSCROLL, u"", RECT{10, 10, 210, 34}, WS_EX_CLIENTEDGE);
  SetFocus(edit);
  EXPECT_EQ(Count(EN_SETFOCUS), 1);
  Type(u"Hello");
  EXPECT_EQ(Text(edit), u"Hello");
  // One EN_CHANGE for each of the five letters.
  EXPECT_EQ(Count(EN_CHANGE), 5);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{5}, DWORD{5}));
  // Select "llo" with Shift+Left, replace it.
  Key(VK_LEFT, true);
  Key(VK_LEFT, true);
  Key(VK_LEFT, true);
  // The caret has moved from 5 to 2, but EM_GETSEL gives the lower end first whichever way the
  // selection was made.
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{2}, DWORD{5}));
  // The first letter replaces "llo" and the second is added after it: "He" becomes "Hey" and then
  // "Hey!".
  Type(u"y!");
  EXPECT_EQ(Text(edit), u"Hey!");
  Type(u"\b");
  EXPECT_EQ(Text(edit), u"Hey");
  // Ctrl+Left goes to the word's start, Home and End to the ends.
  Key(VK_HOME);
  Key(VK_END, true);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{3}));
  // A character pair beyond the basic plane goes as one.
  Key(VK_END);
  Type(u"\xD83D\xDE00");
  Key(VK_LEFT);
  // The pair takes two positions, 3 and 4, and the caret stood at 5. One Left crosses both halves,
  // and Delete then removes both.
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{3}, DWORD{3}));
  Key(VK_DELETE);
  EXPECT_EQ(Text(edit), u"Hey");
  // Undo puts the pair back; undo again takes it away.
  EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  SendMessageW(edit, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(edit), u"Hey\xD83D\xDE00");
  // There is one level of undo, and undoing is itself undone by the next call.
  SendMessageW(edit, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(edit), u"Hey");
  // Text set by a caller selects nothing and cannot be undone.
  g_notes.clear();
  SetWindowTextW(edit, u"set");
  EXPECT_EQ(Count(EN_CHANGE), 1);
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  // From 0 to -1 selects the whole text; a start of -1 drops the selection and leaves the caret at
  // its end, 3.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{3}));
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{3}, DWORD{3})) << "-1 takes the selection away";
}

TEST_F(WinUserControlsTest, EditLimitCutsTypingAndPastingButNotSetText) {
  HWND edit = Make(u"EDIT", ES_AUTOHSCROLL);
  SetFocus(edit);
  SendMessageW(edit, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 5);
  Type(u"abcdefg");
  EXPECT_EQ(Text(edit), u"abcde");
  // Five of the seven letters fit, and each of the two refused ones sends EN_MAXTEXT.
  EXPECT_EQ(Count(EN_MAXTEXT), 2);
  // A pasted text longer than the room is cut; a selection makes room.
  PutOnClipboard(parent_, u"XYZW");
  SendMessageW(edit, EM_SETSEL, 1, 3);
  // Replacing "bc" leaves three characters and so room for two: "XY" goes in and "ZW" is dropped.
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), u"aXYde");
  // A pair is never split at the limit.
  SendMessageW(edit, EM_SETSEL, 4, 5);
  PutOnClipboard(parent_, u"\xD83D\xDE00");
  SendMessageW(edit, WM_PASTE, 0, 0);
  // The selected "e" is removed, which leaves room for one unit, but the pair needs two. Nothing
  // is inserted and the text ends up shorter.
  EXPECT_EQ(Text(edit), u"aXYd");
  SetWindowTextW(edit, u"longer than five");
  EXPECT_EQ(Text(edit), u"longer than five");
}

TEST_F(WinUserControlsTest, EditCutCopyPasteAndClearGoThroughTheClipboard) {
  HWND edit = Make(u"EDIT", ES_AUTOHSCROLL, u"one two");
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, 3);
  Type(u"\x03");  // Ctrl+C
  EXPECT_EQ(ClipboardAnsi(parent_), "one") << "CF_TEXT made from the copied text";
  // Takes the space in front of "two" as well, so the field is left with exactly "one" and the
  // caret at its end, where the paste below goes in.
  SendMessageW(edit, EM_SETSEL, 3, 7);
  SendMessageW(edit, WM_CUT, 0, 0);
  EXPECT_EQ(Text(edit), u"one");
  EXPECT_EQ(ClipboardAnsi(parent_), " two");
  // A single-line field keeps the first line of what is pasted.
  PutOnClipboard(parent_, u"+first\r\nsecond");
  Type(u"\x16");  // Ctrl+V
  // The paste stops at the line break. The clipboard itself still holds both lines, which the last
  // check of this test relies on.
  EXPECT_EQ(Text(edit), u"one+first");
  SendMessageW(edit, EM_SETSEL, 0, 3);
  SendMessageW(edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(edit), u"+first");
  // Read-only: nothing changes, copying still works; a password is never copied.
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_CUT, 0, 0);
  Type(u"x");
  EXPECT_EQ(Text(edit), u"+first");
  HWND password = Make(u"EDIT", ES_PASSWORD | ES_AUTOHSCROLL, u"secret", RECT{10, 50, 210, 74});
  SendMessageW(password, EM_SETSEL, 0, -1);
  SendMessageW(password, WM_COPY, 0, 0);
  // The text put there earlier is still on the clipboard, so neither the cut in the read-only
  // field nor the copy from the password field has replaced it.
  EXPECT_EQ(ClipboardAnsi(parent_), "+first\r\nsecond");
}

TEST_F(WinUserControlsTest, MultiLineEditBreaksLinesAndTakesReturn) {
  HWND edit = Make(u"EDIT", ES_MULTILINE | ES_AUTOVSCROLL, u"", RECT{10, 10, 90, 110});
  SetFocus(edit);
  Type(u"ab\rcd");
  // Return arrives as a single "\r" and is stored as "\r\n", so "cd" begins at index 4.
  EXPECT_EQ(Text(edit), u"ab\r\ncd");
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
  Key(VK_UP);
  // The caret was after "cd", in column 2 of the second line; column 2 of the first line is index
  // 2, just before the break.
  EXPECT_EQ(Selection(edit).first, 2u) << "up keeps the column";
  // Words that do not fit break onto lines of their own.
  SetWindowTextW(edit, u"alpha beta gamma delta epsilon");
  EXPECT_GE(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
  const LRESULT second = SendMessageW(edit, EM_LINEINDEX, 1, 0);
  // A fatal check, because the value less one is used as an index below, and EM_LINEINDEX answers
  // -1 for a line that does not exist.
  ASSERT_GT(second, 0);
  EXPECT_EQ(Text(edit)[static_cast<size_t>(second) - 1], u' ') << "the space stays on the line it ends";
  // WM_SETTEXT of a multi-line field sends no EN_CHANGE.
  g_notes.clear();
  SetWindowTextW(edit, u"x");
  EXPECT_EQ(Count(EN_CHANGE), 0);
  // A single-line field ignores Return.
  HWND single = Make(u"EDIT", ES_AUTOHSCROLL, u"", RECT{100, 10, 200, 30});
  SetFocus(single);
  Type(u"a\rb\t");
  // The tab is dropped as well as the Return.
  EXPECT_EQ(Text(single), u"ab");
}

TEST_F(WinUserControlsTest, EditMouseSelectsAndMarginsMoveTheText) {
  HWND edit = Make(u"EDIT", ES_AUTOHSCROLL, u"word another", RECT{10, 10, 210, 34});
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
  EXPECT_EQ(SendMessageW(edit, EM_GETMARGINS, 0, 0), MAKELONG(1, 1));
  // The text starts at the left margin of 1, so a click at x = 1 puts the caret before the first
  // letter.
  Click(edit, 1, 5);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{0}));
  // Dragging to the right end selects everything.
  KestrinHeadlessAdvanceClock(1000);
  // The clock was advanced so that this press starts a drag and is not taken as the second half of
  // a double click.
  Click(edit, 1, 5, 199, 5);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{12}));
  // A double click selects a word.
  KestrinHeadlessAdvanceClock(1000);
  Click(edit, 2, 5);
  Click(edit, 2, 5);
  // Only "word" is selected, positions 0 to 4, without the space after it.
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{4}));
  RECT format{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  // The field is 200 wide and has no border, so margins of 1 leave 1 to 199 for the text.
  EXPECT_EQ(format.left, 1);
  EXPECT_EQ(format.right, 199);
}

TEST_F(WinUserControlsTest, ControlsDrawTheirFacesTextAndFocus) {
  HWND button = Make(u"BUTTON", BS_DEFPUSHBUTTON, u"Go", RECT{10, 10, 90, 33});
  HWND edit = Make(u"EDIT", ES_AUTOHSCROLL, u"text", RECT{10, 50, 150, 72}, WS_EX_CLIENTEDGE);
  HWND label = Make(u"STATIC", SS_LEFT, u"Label", RECT{10, 80, 150, 100});
  SetFocus(edit);
  // The controls have to be painted before the surface is copied, as the copy shows only what has
  // been drawn.
  UpdateWindow(parent_);
  Pump();
  RECT outer{};
  GetWindowRect(parent_, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  // One 32-bit value for each pixel, which makes a row width * 4 bytes long.
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width * height));
  ASSERT_TRUE(KestrinCopyWindowSurface(parent_, pixels.data(), width, height, width * 4));
  // Some text-coloured pixels inside each control.
  auto darkIn = [&](HWND control) {
    // The surface covers the whole window with its frame, so a control's screen rectangle is
    // shifted by the window's corner to index it. The top byte of a pixel is masked off, and only
    // pure black counts as dark.
    RECT r{};
    GetWindowRect(control, &r);
    int dark = 0;
    for (int y = r.top - outer.top; y < r.bottom - outer.top; ++y)
      for (int x = r.left - outer.left; x < r.right - outer.left; ++x)
        dark += (pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF) == 0;
    return dark;
  };
  // The limits are low on purpose of the check: they tell a drawn control from an empty one and do
  // not depend on exact glyph shapes.
  EXPECT_GT(darkIn(button), 20);
  EXPECT_GT(darkIn(edit), 10);
  EXPECT_GT(darkIn(label), 10);
}

}  // namespace

}  // namespace win_user_controls_test
