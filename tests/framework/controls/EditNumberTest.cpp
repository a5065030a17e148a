// The number field: its formats read back, the range and the alert when
// the user leaves an out-of-range number, steps with and without wrapping,
// scrubs, the characters it takes and the decimal separator of the user.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/CEditNumber.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/text/NumberText.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace edit_number_test {
namespace {

// A root that records the number messages that reach it as
// "kind new previous start".
class Recorder : public CWindow {
 public:
  // The body runs after the member host is constructed, so its address can be given out here. It
  // could not be passed along with the base class's arguments.
  Recorder() : CWindow(Describe()) {
    KestrinHeadlessReset();
    SetDesktopHost(&host);
    BeginExecution();
    // Empties the thread's message queue, so that messages left from before do not arrive in the
    // middle of a test. PM_REMOVE is essential: without it each call would find the same message
    // and the loop would not end.
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // The member host is destroyed after this body, so the global pointer to it has to be cleared
  // here.
  ~Recorder() override {
    EndExecution();
    SetDesktopHost(nullptr);
  }
  // The alerts shown since the last call.
  std::vector<CHeadlessDesktopHost::Box> TakeAlerts() {
    // Copies the boxes before Reset, so the result does not depend on what the host keeps.
    std::vector<CHeadlessDesktopHost::Box> boxes = host.GetBoxes();
    host.Reset();
    return boxes;
  }
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.features = kWin_CanTarget;
    d.kind = kWin_PlainToolPopup;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{0, 0, 300, 200});
    return d;
  }
  // Writes one line for each message: the kind, and for a number message also its new, previous
  // and start values. Other messages leave the kind alone, such as "1".
  bool HandleValue(const CValueMessage& message) override {
    std::string line = std::to_string(message.GetValue());
    if (auto* n = dynamic_cast<const CValMsg<CNumber>*>(&message)) {
      for (const CNumber* v : {&n->GetNew(), &n->GetPrevious(), &n->GetStart()}) {
        const double d = v->GetDouble();
        // Whole numbers are written without decimals, so a test can expect "4 999 100 100"; others
        // get the six decimals of std::to_string.
        line += " " + (d == std::floor(d) ? std::to_string(static_cast<long long>(d)) : std::to_string(d));
      }
    }
    log.push_back(line);
    return true;
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
  CHeadlessDesktopHost host;
};

// Makes a field with white space of 1 on each side. Range and increments are parameters; by
// default the minor step is 1 and the major 10.
CEditNumber* MakeField(CView* super, std::uint32_t format, std::int32_t digits, double value, double minimum,
                       double maximum, double minor = 1, double major = 10, std::uint32_t textOptions = 0,
                       CRectL frame = CRectL{0, 0, 100, 20}) {
  return new CEditNumber(super, frame, CRectL(1, 1, 1, 1), kView_Target, 0, CObjID("t/number"), textOptions, nullptr, 0,
                         0, format, digits, value, minimum, maximum, minor, major);
}

std::string U8(const CString& text) { return text.ToUTF8String(); }
// Text goes in as WM_CHAR with the character itself, while the arrow keys go in as WM_KEYDOWN with
// a virtual key code, as KeyDown does.
CKeyboardMessage Char(char16_t c) { return CKeyboardMessage(MSG{nullptr, WM_CHAR, c, 1, 0, {0, 0}}); }
CKeyboardMessage KeyDown(WPARAM key) { return CKeyboardMessage(MSG{nullptr, WM_KEYDOWN, key, 1, 0, {0, 0}}); }
// Sends each character through HandleKey, as a user's typing would, unlike SetText. It goes byte
// by byte, so the text must be ASCII.
void Type(CEditNumber* field, const char* text) {
  for (const char* c = text; *c; ++c) field->HandleKey(Char(static_cast<char16_t>(*c)));
}

TEST(EditNumber, FormatsShowAndReadBack) {
  Recorder root;
  // The fixed underlying type matches the format parameter, so combined flags can be stored in the
  // table without a cast.
  enum : std::uint32_t {
    D = CEditNumber::kNumber_Decimal,
    F = CEditNumber::kNumber_FixedDecimal,
    P = CEditNumber::kNumber_PadInteger,
    S = CEditNumber::kNumber_ShowPlus,
  };
  // Halves round away from zero: 0.125 gives "0.13" and -2.5 gives "-3". Without the decimal flag
  // the digits are ignored. When padding to 3, a minus takes one of the places ("-07") but a plus
  // does not ("+007"). Zero gets no plus, and a number longer than the padding is shown whole
  // ("-1234").
  const struct {
    std::uint32_t format;
    std::int32_t digits;
    double value;
    const char* text;
    double readBack;
  } cases[] = {
      {D | F, 2, 2.5, "2.50", 2.5},    {D | F, 2, 0.125, "0.13", 0.13},
      {D, 2, 2.5, "2.5", 2.5},         {0, 2, 2.5, "3", 3},
      {0, 2, -2.5, "-3", -3},          {P, 3, 7, "007", 7},
      {P | S, 3, 7, "+007", 7},        {P, 3, -7, "-07", -7},
      {P, 4, -7, "-007", -7},          {P, 2, -1234, "-1234", -1234},
      {P | S, 3, 0, "000", 0},         {S, 0, 12, "+12", 12},
      {D | S, 1, -0.25, "-0.3", -0.3},
  };
  for (const auto& c : cases) {
    // The bounds are far wider than any value in the table, so no result here comes from clamping.
    auto* field = MakeField(&root, c.format, c.digits, c.value, -1e6, 1e6);
    EXPECT_EQ(U8(field->GetText()), c.text) << c.text;
    // What the field shows is what it reads: a commit changes nothing more.
    EXPECT_DOUBLE_EQ(field->GetValue().GetDouble(), c.readBack) << c.text;
  }
  // A formatter or parser that declines leaves the built-in ones.
  auto* field = MakeField(&root, 0, 0, 3, 0, 100);
  field->SetFormatter([](CEditNumber*, CString&, const CNumber&, std::uintptr_t) { return false; }, 0);
  field->SetParser([](CEditNumber*, const CString&, CNumber&, std::uintptr_t) { return false; }, 0);
  field->SetValue(42);
  EXPECT_EQ(U8(field->GetText()), "42");
  EXPECT_EQ(field->GetValue().GetDouble(), 42);
  field->SetFormatter(
      [](CEditNumber*, CString& text, const CNumber& value, std::uintptr_t) {
        text = CString("#") + NumberToText(value.ToInt32());
        return true;
      },
      0);
  // Returns its data argument and ignores the text. Reading 77 while the field shows "#5" proves
  // that GetValue goes through the parser and passes it the data given with it.
  field->SetParser(
      [](CEditNumber*, const CString&, CNumber& value, std::uintptr_t data) {
        value = CNumber(static_cast<std::int32_t>(data));
        return true;
      },
      77);
  field->SetValue(5);
  EXPECT_EQ(U8(field->GetText()), "#5");
  EXPECT_EQ(field->GetValue().GetDouble(), 77);
}

TEST(EditNumber, LeavingWithAnOutOfRangeNumberPutsTheNearestBoundIn) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "no alert" : "alert");
    Recorder root;
    root.Show();
    root.ActivateView();
    SetForegroundWindow(root.GetHandle());
    // The cast gives both arms of the choice the type of the options parameter.
    auto* field =
        MakeField(&root, 0, 0, 10, 5, 999, 1, 10, silent ? std::uint32_t{CEditString::kEdit_NoRangeAlert} : 0u);
    auto* other = MakeField(&root, 0, 0, 0, 0, 1, 1, 10, 0, CRectL{0, 30, 100, 50});
    ASSERT_TRUE(field->BecomeTarget(true));
    // Taking the target may itself send messages or alerts; they are dropped so that the checks
    // below see only what the typing and leaving cause.
    root.Take();
    root.TakeAlerts();
    // Selects the old "10" so that the first typed character replaces it.
    field->SelectAll();
    Type(field, "1000");
    // Typing reports the clamped value and leaves the text alone.
    EXPECT_EQ(U8(field->GetText()), "1000");
    std::vector<std::string> log = root.Take();
    ASSERT_FALSE(log.empty());
    // After "100" the value was 100. The last 0 makes the text 1000, which is reported as the
    // maximum 999, with 100 as both previous and start value.
    EXPECT_EQ(log.back(), "4 999 100 100");

    const bool moved = other->BecomeTarget(false);
    // The text is corrected on leaving in both modes; the option decides only whether the user is
    // told and the focus held back.
    EXPECT_EQ(U8(field->GetText()), "999");
    const std::vector<CHeadlessDesktopHost::Box> boxes = root.TakeAlerts();
    if (silent) {
      EXPECT_TRUE(moved);
      EXPECT_TRUE(boxes.empty());
    } else {
      // Showing the alert refuses the move, and the field stays the target with the corrected
      // number in it.
      EXPECT_FALSE(moved);
      EXPECT_TRUE(field->IsTarget());
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(U8(boxes[0].text).find("between 5 and 999"), std::string::npos) << U8(boxes[0].text);
      // The style also holds bits for the buttons; the mask leaves only the icon to compare.
      EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
      // The number is in range now: the second attempt moves the focus.
      EXPECT_TRUE(other->BecomeTarget(false));
    }
    EXPECT_EQ(field->GetValue().GetDouble(), 999);
  }
}

// A field in a palette raises its alert over the window the palette
// floats over.
TEST(EditNumber, AlertOfAFloatingWindowBelongsToItsOwner) {
  Recorder root;
  CWindowDescription d;
  d.kind = kWin_Palette;
  // This makes root the parent of the palette, and it is root's handle the alert must name as
  // owner.
  d.super = &root;
  d.features = kWin_CanTarget;
  d.placement = CWindowPlacement(kWinState_Normal, CRectL{200, 20, 300, 100});
  CWindow palette(d);
  palette.BeginExecution();
  palette.ActivateView();
  SetForegroundWindow(palette.GetHandle());
  auto* field = MakeField(&palette, 0, 0, 10, 5, 999);
  // Below the minimum of 5, so the commit has to correct it and raise the alert.
  field->SetText("1", false);
  root.TakeAlerts();
  EXPECT_FALSE(field->Commit());
  const std::vector<CHeadlessDesktopHost::Box> boxes = root.TakeAlerts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, root.GetHandle());
  // A plain CWindow is used here, not a Recorder, so no destructor written in this test ends its
  // execution. The palette is also destroyed before root, having been declared after it.
  palette.EndExecution();
}

TEST(EditNumber, CommitClampsAndReportsOnce) {
  Recorder root;
  auto* field = MakeField(&root, 0, 0, 10, 5, 999);
  field->SetText("-3", false);
  // Drops what SetText may have caused, so the single line expected below belongs to the commit
  // alone.
  root.Take();
  root.TakeAlerts();
  // The user was told, so the commit is refused; the clamped value stays.
  EXPECT_FALSE(field->Commit());
  EXPECT_EQ(U8(field->GetText()), "5");
  // The text is read as already clamped, so -3 appears nowhere: new, previous and start value are
  // all 5.
  EXPECT_EQ(root.Take(), std::vector<std::string>{"5 5 5 5"});
  EXPECT_EQ(root.TakeAlerts().size(), 1u);
  // The 0 read from it lies below the minimum, so the commit is refused just as for -3.
  field->SetText("abc", false);  // no number reads as 0
  EXPECT_FALSE(field->Commit());
  EXPECT_EQ(U8(field->GetText()), "5");
  // Discards the alert for "abc"; otherwise the last check would count it against the valid 7.
  root.TakeAlerts();
  field->SetText("7", false);
  EXPECT_TRUE(field->Commit());
  EXPECT_TRUE(root.TakeAlerts().empty());
}

TEST(EditNumber, StepsClampOrWrapAndReturnAtOnce) {
  Recorder root;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // When wrapping, the maximum itself is not reached: 359 + 1 gives 0, and 10 + 725 = 735 gives
  // 735 - 2 * 360 = 15. A step that is infinite or no number gives the minimum, and an empty range
  // stays at its single value. Without wrapping the result stops at the bound. An expected -1 is a
  // marker, not a value.
  const struct {
    bool wrap;
    double minimum, maximum, start, step, expected;
  } cases[] = {
      {true, 0, 360, 359, 1, 0},      {true, 0, 360, 0, -1, 359},   {true, 0, 360, 10, 725, 15},
      {true, 0, 360, 10, -1e300, -1}, {true, 0, 360, 10, nan, 0},   {true, 0, 360, 10, inf, 0},
      {true, 5, 5, 5, 3, 5},          {false, 0, 10, 9, 5, 10},     {false, 0, 10, 1, -5, 0},
      {false, 0, 10, 10, 1, 10},      {false, 0, 10, 3, 1e300, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + c.step);
    auto* field = MakeField(&root, c.wrap ? CEditNumber::kNumber_WrapAround : 0u, 0, c.start, c.minimum, c.maximum);
    // Drops any messages from building the field, so the log holds only those of the one step.
    root.Take();
    field->StepBy(c.step);
    const double value = field->GetValue().GetDouble();
    if (c.expected < 0) {
      EXPECT_GE(value, 0);  // a huge step lands somewhere in the range
      EXPECT_LT(value, 360);
    } else {
      EXPECT_EQ(value, c.expected);
    }
    // Message 3 only when the value changed.
    const std::vector<std::string> log = root.Take();
    // A step that ends where it began, such as 10 + 1 held at the maximum of 10, sends nothing.
    EXPECT_EQ(log.size(), value == c.start ? 0u : 1u);
    if (!log.empty()) {
      EXPECT_EQ(log[0].substr(0, 2), "3 ");
    }
  }
  // Bounds given the wrong way round wrap from the maximum.
  auto* reversed = MakeField(&root, CEditNumber::kNumber_WrapAround, 0, 0, 360, 0);
  EXPECT_EQ(reversed->AddIncrement(359, 1).GetDouble(), 0);
  EXPECT_EQ(reversed->AddIncrement(0, -1).GetDouble(), 359);
  // The arrows step by the minor increment.
  auto* field = MakeField(&root, 0, 0, 5, 0, 100, 2, 20);
  EXPECT_TRUE(field->HandleKey(KeyDown(VK_UP)));
  EXPECT_TRUE(field->HandleKey(KeyDown(VK_UP)));
  EXPECT_TRUE(field->HandleKey(KeyDown(VK_DOWN)));
  EXPECT_EQ(field->GetValue().GetDouble(), 7);
}

TEST(EditNumber, ScrubsMoveByIncrementsPerPixel) {
  for (const bool shift : {false, true}) {
    Recorder root;
    root.ActivateView();
    auto* field = MakeField(&root, 0, 0, 0, -1000, 1000, 2, 20);
    root.Take();
    const CKeyModifiers modifiers(shift ? CKeyModifiers::kShift : 0u);
    // The numbers 6, 7 and 8 passed here begin, continue and end the scrub, and the messages come
    // back under the same kinds. The distance is relative to the last call: after the 10, a 0
    // leaves the value alone.
    ASSERT_TRUE(field->TrackScrub(modifiers, CTimeStamp(1), 0, 6, true));
    ASSERT_TRUE(field->TrackScrub(modifiers, CTimeStamp(2), 10, 7, true));
    ASSERT_TRUE(field->TrackScrub(modifiers, CTimeStamp(3), 0, 7, true));
    ASSERT_TRUE(field->TrackScrub(modifiers, CTimeStamp(4), 0, 8, true));
    // Ten pixels times the minor increment of 2 make 20; with Shift the major one of 20 makes 200,
    // still well inside the range.
    const std::string end = shift ? "200" : "20";
    std::vector<std::string> log = root.Take();
    // Taking the target may begin editing (1) first.
    if (!log.empty() && log.front() == "1") log.erase(log.begin());
    // The second 7 is sent although nothing moved, and its previous value is already the new one.
    // The closing 8 and 2 go back to the value before the scrub as their previous value, so a
    // receiver sees the whole drag as one change.
    EXPECT_EQ(log, (std::vector<std::string>{"6 0 0 0", "7 " + end + " 0 0", "7 " + end + " " + end + " 0",
                                             "8 " + end + " 0 0", "2 " + end + " 0 0"}));
    EXPECT_EQ(U8(field->GetText()), end);
  }
}

TEST(EditNumber, TakesOnlyNumberCharacters) {
  Recorder root;
  // The signs depend on the range as well as the format: a minus needs a minimum below 0, and a
  // plus needs the flag and a range that reaches above 0. The point needs the decimal flag.
  // Backspace is among the accepted keys because it arrives as a character too.
  const struct {
    std::uint32_t format;
    double minimum, maximum;
    const char* taken;
    const char* refused;
  } cases[] = {
      {0, 0, 10, "0123456789\b", ".,+-a e"},
      {0, -5, 10, "-9", "+."},
      {CEditNumber::kNumber_Decimal, 0, 10, ".7", "-+"},
      {CEditNumber::kNumber_ShowPlus, 0, 10, "+", "-"},
      {CEditNumber::kNumber_ShowPlus, -10, -1, "-", "+"},
  };
  for (const auto& c : cases) {
    auto* field = MakeField(&root, c.format, 0, 0, c.minimum, c.maximum);
    for (const char* k = c.taken; *k; ++k) EXPECT_TRUE(field->IsAcceptableKey(Char(*k))) << *k;
    for (const char* k = c.refused; *k; ++k) EXPECT_FALSE(field->IsAcceptableKey(Char(*k))) << *k;
  }
}

TEST(EditNumber, IndeterminateShowsNothingUntilTakenUp) {
  Recorder root;
  root.ActivateView();
  auto* field = MakeField(&root, 0, 0, 42, 0, 100);
  // Only the display is emptied: the value stays 42 and can still be read, but the field is left
  // out of the Tab order.
  field->SetIndeterminate(true);
  EXPECT_EQ(U8(field->GetText()), "");
  EXPECT_FALSE(field->IsTabStop());
  EXPECT_EQ(field->GetValue().GetDouble(), 42);
  root.Take();
  // A click inside the field takes it up again. It brings back the old value and reports it with
  // 2, even though the number is the same as before.
  field->MouseDown(CInputSample(CPointL{3, 3}, CKeyModifiers(), CTimeStamp(), CObjID(), CObjID()));
  EXPECT_FALSE(field->IsIndeterminate());
  EXPECT_TRUE(field->IsTabStop());
  EXPECT_EQ(U8(field->GetText()), "42");
  EXPECT_EQ(root.Take(), std::vector<std::string>{"2 42 42 42"});
}

// The user's separator is read once a run: a fresh copy of the program
// checks it (the threadsafe style re-executes it).
TEST(EditNumber, FollowsTheUsersDecimalSeparator) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child process, whose failed checks the parent would not see, so the four
  // results are folded into the exit code: 0 only if all hold. The locale variables are set before
  // the first field is made, as the separator is read just once.
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
        Recorder root;
        auto* field = MakeField(&root, CEditNumber::kNumber_Decimal, 2, 0, 0, 10);
        field->SetText("1,5", false);
        const bool reads = field->GetValue().GetDouble() == 1.5;
        field->SetValue(1.5);
        const bool shows = U8(field->GetText()) == "1,5";
        const bool comma = field->IsAcceptableKey(Char(','));
        auto* integer = MakeField(&root, 0, 0, 0, 0, 10);
        const bool noComma = !integer->IsAcceptableKey(Char(','));
        _exit(reads && shows && comma && noComma ? 0 : 1);  // no clean-up: the copy only answers
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace edit_number_test
}  // namespace Tarvo
