/*
 * Checks window classes, icons and slider controls against the real window calls of the platform.
 * Window classes are registered per process, so each test removes what it registers, and the later
 * ones rely on that. Created windows report to a recording procedure that fills g_seen, which
 * shows whose procedure is in charge. Small subclasses supply the storing step that CSliderControl
 * and CScrollbarControl leave open, and an owner collects the messages that value changes send.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CIcon.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CSliderControl.h"
#include "framework/core/process/CWinClass.h"
#include "framework/core/process/StartUp.h"

namespace Tarvo {
namespace {

// `out` is written even when the class is not found, and then holds zeros, so callers assert the
// result before they read it.
bool ClassExists(const char16_t* name, WNDCLASSW* out = nullptr) {
  WNDCLASSW wc{};
  const bool found = GetClassInfoW(GetModuleInstance(), name, &wc);
  if (out) *out = wc;
  return found;
}

// Turns a thrown CSystemError into its code so that it can be compared in one line. 0 means
// nothing was thrown; an exception of another type passes through and fails the test.
std::int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return 0;
}

TEST(WindowClassTest, ClassLivesAsLongAsItsObject) {
  {
    CWinClass cls("KestrinTestClass", CS_HREDRAW, DefWindowProcW);
    WNDCLASSW wc{};
    ASSERT_TRUE(ClassExists(u"KestrinTestClass", &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW));
    EXPECT_EQ(wc.cbWndExtra, static_cast<int>(sizeof(LONG_PTR)));  // room for a pointer
    EXPECT_NE(cls.GetAtom(), 0);
    // While cls is alive the name is taken, and the second constructor must throw instead of
    // quietly sharing the class.
    EXPECT_EQ(ErrorOf([] { CWinClass again("KestrinTestClass", 0, DefWindowProcW); }), ERROR_CLASS_ALREADY_EXISTS);
  }
  EXPECT_FALSE(ClassExists(u"KestrinTestClass"));
  // Works only because the destructor above has unregistered the name; otherwise this would throw.
  CWinClass again("KestrinTestClass", 0, DefWindowProcW);
}

std::vector<UINT> g_seen;
// Passes each message on to DefWindowProcW, because creation fails if WM_NCCREATE is not answered
// with TRUE.
LRESULT Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(message);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowClassTest, FrameworkClassesRegisterOnFirstUse) {
  struct Expected {
    CService* service;
    std::function<bool()> create;
    const char16_t* name;
    UINT style;
  };
  // Each entry pairs a service with the name and style its class must have. The services have
  // different types, so the call to Get is wrapped in a lambda, while Dispose goes through the
  // common CService base.
  const Expected classes[] = {
      {&GetWindowClassService(), [] { return GetWindowClassService().Get(true) != nullptr; }, u"Tarvo_WindowClass",
       0x23},
      {&GetLayeredWindowClassService(), [] { return GetLayeredWindowClassService().Get(true) != nullptr; },
       u"Tarvo_LayeredClass", 0x03},
      {&GetMDIDocClassService(), [] { return GetMDIDocClassService().Get(true) != nullptr; }, u"Tarvo_MDIChildClass",
       0x23},
  };
  // A running process can supply its own class names through GetWindowClassName, so the default
  // names below hold only without one.
  ASSERT_EQ(CProcess::GetProcess(), nullptr);
  for (const Expected& c : classes) {
    // Nothing may be registered before the first Get(true). This also depends on no earlier test
    // leaving a class behind.
    EXPECT_FALSE(ClassExists(c.name));
    ASSERT_TRUE(c.create());
    WNDCLASSW wc{};
    ASSERT_TRUE(ClassExists(c.name, &wc));
    EXPECT_EQ(wc.style, c.style);
  }
  // The window code's procedures take over once installed.
  SetFrameworkWindowProcedures(Recording, nullptr);
  g_seen.clear();
  // CreateWindowExW sends its first messages before it returns, so g_seen is filled without a
  // message loop.
  HWND window = CreateWindowExW(0, u"Tarvo_WindowClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleInstance(), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(g_seen.empty());
  DestroyWindow(window);
  // Takes the recording procedure out again, so that windows of later tests do not report to
  // g_seen.
  SetFrameworkWindowProcedures(nullptr, nullptr);
  for (const Expected& c : classes) {
    // Dispose unregisters the class. Windows refuses that while a window of the class exists, so
    // the window had to be destroyed first.
    c.service->Dispose();
    EXPECT_FALSE(ClassExists(c.name));
  }
}

// The given style must arrive unchanged, with no framework defaults mixed in, and windows of such
// a class must still reach the installed procedures.
TEST(WindowClassTest, AProgramMayNameItsOwnClasses) {
  SetFrameworkWindowProcedures(Recording, Recording);
  {
    CWindowClass plain("Kestrin_PlainClass", CS_HREDRAW);
    CMDIDocClass document("Kestrin_DocumentClass", CS_VREDRAW | CS_OWNDC);
    const struct {
      const char16_t* name;
      UINT style;
    } named[] = {{u"Kestrin_PlainClass", CS_HREDRAW}, {u"Kestrin_DocumentClass", CS_VREDRAW | CS_OWNDC}};
    for (const auto& [name, style] : named) {
      WNDCLASSW wc{};
      ASSERT_TRUE(ClassExists(name, &wc));
      EXPECT_EQ(wc.style, style);
      // The framework's procedure, which hands over to the window code.
      g_seen.clear();
      HWND window =
          CreateWindowExW(0, name, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleInstance(), nullptr);
      ASSERT_NE(window, nullptr);
      EXPECT_FALSE(g_seen.empty());
      // The window has to go before the block ends, since the destructors of plain and document
      // can unregister a class only when no window uses it.
      DestroyWindow(window);
    }
  }
  SetFrameworkWindowProcedures(nullptr, nullptr);
  EXPECT_FALSE(ClassExists(u"Kestrin_PlainClass"));
}

TEST(WindowClassTest, OneNameForEveryKindRegistersOnlyOnce) {
  struct OneName : CProcess {
    // The kind is ignored and each one gets the same name, which sets up the clash: the window
    // class registers first, and the document class then finds the name taken.
    const char* GetWindowClassName(int) override { return "KestrinApp_WindowClass"; }
  } process;
  ASSERT_NE(GetWindowClassService().Get(true), nullptr);
  EXPECT_TRUE(ClassExists(u"KestrinApp_WindowClass"));
  EXPECT_EQ(ErrorOf([] { GetMDIDocClassService().Get(true); }), ERROR_CLASS_ALREADY_EXISTS);
  // Frees the name, so that the class does not outlive this test.
  GetWindowClassService().Dispose();
}

// Stands in for a region class: GetRegion needs only SetRect and MakeEmpty. The -1 defaults show
// whether SetRect was called, because a real left edge is 0.
struct FakeRegion {
  int left = -1, top = -1, right = -1, bottom = -1;
  bool empty = false;
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void MakeEmpty() { empty = true; }
};

TEST(IconTest, ProgramIconAtBothSizes) {
  // One resource holds the icon in several sizes, so the size asked for must be the size reported.
  for (int size : {16, 32}) {
    CIcon icon(2000, size, size);
    ASSERT_NE(icon.GetIcon(), nullptr);
    EXPECT_EQ(icon.GetWidth(), size);
    EXPECT_EQ(icon.GetHeight(), size);
    FakeRegion region;
    icon.GetRegion(region);
    EXPECT_EQ(region.right, size);
    EXPECT_EQ(region.bottom, size);
    EXPECT_EQ(region.left, 0);
  }
  // A missing resource throws from the constructor, whereas a default-built CIcon is simply empty,
  // with width 0 and an empty region.
  EXPECT_EQ(ErrorOf([] { CIcon missing(1999, 16, 16); }), ERROR_RESOURCE_NAME_NOT_FOUND);

  CIcon none;
  EXPECT_EQ(none.GetWidth(), 0);
  FakeRegion region;
  none.GetRegion(region);
  EXPECT_TRUE(region.empty);

  // A monochrome icon's mask holds two halves: its height counts once.
  std::vector<std::uint8_t> bits(2 * 12, 0);
  // A row of 6 one-bit pixels is padded to 2 bytes, so 12 rows need the 24 bytes above.
  HBITMAP mask = CreateBitmap(6, 12, 1, 1, bits.data());
  // Without a colour bitmap the mask carries the AND half above the XOR half, so 12 rows describe
  // an icon 6 high.
  ICONINFO info{TRUE, 0, 0, mask, nullptr};
  CIcon mono(CreateIconIndirect(&info));
  // CreateIconIndirect copies the bitmaps, so the mask can be deleted while the icon is still in
  // use.
  DeleteObject(mask);
  EXPECT_EQ(mono.GetWidth(), 6);
  EXPECT_EQ(mono.GetHeight(), 6);
}

// A slider that constrains and stores, as the controls do; a messenger too,
// as every pane is.
class TestSlider : public CMessenger, public CSliderControl {
 public:
  TestSlider(double value, double minimum, double maximum) : CSliderControl(value, minimum, maximum) {}
  // Both bases declare the ID methods. These overrides join them, so the ID set through the slider
  // is the one the messenger reports.
  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  // All three values are stored before Constrain runs. Constraining after each one would clamp
  // against limits that are about to change.
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override {
    fValue = value;
    fMinimum = minimum;
    fMaximum = maximum;
    Constrain();
  }
};

class TestScrollbar : public CScrollbarControl {
 public:
  TestScrollbar() : CScrollbarControl(5, 0, 100, 10, 1, 10) {}
  void SetID(CObjID) override {}
  CObjID GetID() const override { return CObjID(); }
  // The variant with a page is the one this class fills in; SetAll comes from the base and passes
  // the present page along, as SetRange shows further down.
  void SetAllWithPage(const CNumber& value, const CNumber& minimum, const CNumber& maximum,
                      const CNumber& page) override {
    fValue = value;
    fMinimum = minimum;
    fMaximum = maximum;
    fPage = page;
    Constrain();
  }
};

TEST(SliderControlTest, SettersConstrain) {
  struct Case {
    const char* what;
    std::function<void(CSliderControl&)> change;
    double value, minimum, maximum;
  };
  // The minimum wins over a smaller maximum, so the range 10 to 5 becomes 10 to 10 and pulls the
  // value 50 down to 10. Moving one limit past the value moves the value with it, and a NaN ends
  // at the minimum.
  const Case cases[] = {
      {"range below itself", [](CSliderControl& s) { s.SetRange(10, 5); }, 10, 10, 10},
      {"value above", [](CSliderControl& s) { s.SetValue(500); }, 100, 0, 100},
      {"minimum above the value", [](CSliderControl& s) { s.SetMinimum(60); }, 60, 60, 100},
      {"maximum below the value", [](CSliderControl& s) { s.SetMaximum(20); }, 20, 0, 20},
      {"not a number", [](CSliderControl& s) { s.SetValue(std::nan("")); }, 0, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSlider slider(50, 0, 100);
    c.change(slider);
    EXPECT_EQ(slider.GetValue().GetDouble(), c.value);
    EXPECT_EQ(slider.GetMinimum().GetDouble(), c.minimum);
    EXPECT_EQ(slider.GetMaximum().GetDouble(), c.maximum);
  }
  // The maximum 3 is first raised to the minimum 9, and the value 7 then follows up to 9.
  EXPECT_EQ(TestSlider(7, 9, 3).GetValue().GetDouble(), 9);  // the constructor constrains too

  TestScrollbar bar;
  bar.SetRange(0, 50);
  EXPECT_EQ(bar.GetPage().GetDouble(), 10);  // SetAll keeps the page
  bar.SetPage(25);
  EXPECT_EQ(bar.GetPage().GetDouble(), 25);
  EXPECT_EQ(bar.GetMaximum().GetDouble(), 50);
  bar.SetPageIncrement(7);
  bar.SetButtonIncrement(2);
  EXPECT_EQ(bar.GetPageIncrement().GetDouble(), 7);
  EXPECT_EQ(bar.GetButtonIncrement().GetDouble(), 2);
}

class Owner : public CMessenger {
 public:
  // Keeps a copy of each number message, because the reference serves only for the duration of the
  // call and the test reads the messages later.
  bool HandleValue(const CValueMessage& m) override {
    const auto* number = dynamic_cast<const CValMsg<CNumber>*>(&m);
    if (number) messages.push_back(*number);
    return true;
  }
  std::vector<CValMsg<CNumber>> messages;
};

TEST(SliderControlTest, ChangesReachTheOwner) {
  Owner owner;
  // The owner is made active and enabled before the slider is attached, so that it is ready to
  // take messages.
  owner.SetActive(true);
  owner.SetEnabled(true);
  TestSlider slider(50, 0, 100);
  slider.SetSuper(&owner);
  slider.SetID(CObjID("Test/Slider"));
  slider.ChangeValue(50, false);  // no change, not forced: nothing
  EXPECT_TRUE(owner.messages.empty());
  // Forcing sends a message even without a change; its old and new values are then both 50.
  slider.ChangeValue(50, true);
  slider.ChangeValue(130, false);  // clamped to 100
  // Three calls, two messages: the first was neither forced nor a change. The third reports the
  // clamped 100, not the 130 asked for.
  ASSERT_EQ(owner.messages.size(), 2u);
  const CValMsg<CNumber>& forced = owner.messages[0];
  EXPECT_EQ(forced.GetNew().GetDouble(), 50);
  EXPECT_EQ(forced.GetPrevious().GetDouble(), 50);
  const CValMsg<CNumber>& moved = owner.messages[1];
  EXPECT_EQ(moved.GetChangeKind(), 2u);
  EXPECT_EQ(moved.GetID(), CObjID("Test/Slider"));
  EXPECT_EQ(moved.GetSender(), static_cast<CMessenger*>(&slider));
  EXPECT_EQ(moved.GetNew().GetDouble(), 100);
  EXPECT_EQ(moved.GetPrevious().GetDouble(), 50);
  EXPECT_EQ(moved.GetStart().GetDouble(), 50);
  // Detaches the slider while both objects still exist, so that neither is left pointing at the
  // other as they are destroyed.
  slider.SetSuper(nullptr);
}

}  // namespace
}  // namespace Tarvo
