/*
 * Checks the path from a raised error to what the user sees or hears. Errors go through the
 * reporter or straight to ShowSystemAlert, and both end at the current desktop host, whose
 * headless form records boxes, beeps and modal depth. That host is shared state, so the tests that
 * count its records reset it first. The other tests look at the texts carried by the exception
 * types and at the OSThrow helpers, which turn a condition and an error code into a CSystemError
 * or return quietly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CReporter.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/text/CStringTable.h"
#include "platform/WinError.h"

namespace Tarvo {
namespace {

// Resets the shared host on both sides of each test, so that box 0 is the first box of the current
// test and no record is left for the next one.
class ReporterFixture : public ::testing::Test {
 protected:
  void SetUp() override { GetHeadlessDesktopHost().Reset(); }
  void TearDown() override { GetHeadlessDesktopHost().Reset(); }
  static CHeadlessDesktopHost& Host() { return GetHeadlessDesktopHost(); }
  // Uses at(), so asking for a box that was never shown throws and fails the test instead of
  // reading past the vector.
  static std::string BoxText(std::size_t i = 0) { return Host().GetBoxes().at(i).text.ToUTF8String(); }
};

// The platform's own text for a system error code.
std::string SystemText(DWORD code) {
  // A failed lookup returns a length of 0 and so gives an empty string. Inserts are ignored
  // because no arguments are passed for them.
  WCHAR buffer[256] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0x400,
                                 buffer, 256, nullptr);
  return CString(buffer, 0, n).ToUTF8String();
}

// Returns the code of a CSystemError, or -1 when f returns normally; other exception types pass
// through. The plain function pointer accepts only lambdas without captures.
std::int32_t ThrownCode(void (*f)()) {
  try {
    f();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return -1;
}

// The part up to the equals sign is a lookup key, and only the default text after it reaches the
// box. The recorded depth is 1 because the modal count is raised while the box is up, and it must
// be back at 0 afterwards.
TEST_F(ReporterFixture, ASingleTextBecomesTheMainText) {
  GetReporter(true)->Report(CError("$$$/Test/Reporter/Lone=Only this.", false, true));
  ASSERT_EQ(Host().GetBoxes().size(), 1u);
  EXPECT_EQ(BoxText(), "Only this.");
  EXPECT_EQ(Host().GetBoxes()[0].title.ToUTF8String(), "Error");
  EXPECT_EQ(Host().GetBoxes()[0].style, 0x10u | 0x1000u);  // error icon, system-modal, OK only
  EXPECT_EQ(Host().GetBoxes()[0].modalDepth, 1);
  EXPECT_EQ(Host().GetModalDepth(), 0);
}

// The first argument supplies the message and the system error supplies the explanation; a blank
// line joins them. The check for a non-empty system text keeps the comparison from passing on a
// bare message.
TEST_F(ReporterFixture, MessageAndExplanationMakeTwoParagraphs) {
  GetReporter(true)->Report(CError(CString("Saving failed."), CSystemError(2)));
  ASSERT_FALSE(SystemText(2).empty());
  EXPECT_EQ(BoxText(), "Saving failed.\n\n" + SystemText(2));
}

// The what() text of a standard exception must not reach the user, so both calls end in the same
// general sentence.
TEST_F(ReporterFixture, StandardAndUnknownExceptionsShowTheDefaultText) {
  GetReporter(true)->Report(CError(std::runtime_error("not shown")));
  GetReporter(true)->ReportUnknown();
  ASSERT_EQ(Host().GetBoxes().size(), 2u);
  EXPECT_EQ(BoxText(0), "The operation could not be completed.");
  EXPECT_EQ(BoxText(1), "The operation could not be completed.");
}

// A silent error leaves no trace even though its alert flag is set, so silence wins over alerting.
// With both flags false the box is replaced by a single beep.
TEST_F(ReporterFixture, SilentErrorsStayQuietAndNonAlertingOnesBeep) {
  GetReporter(true)->Report(CError(true, true));
  EXPECT_TRUE(Host().GetBoxes().empty());
  EXPECT_TRUE(Host().GetBeeps().empty());
  GetReporter(true)->Report(CError("x", false, false));
  EXPECT_TRUE(Host().GetBoxes().empty());
  EXPECT_EQ(Host().GetBeeps(), std::vector<UINT>{0x30});
}

// Code 0 gets the fallback entry, while 2 takes the platform's text. The getters return the entry
// with its key still in front; the key is dropped only on the way to the box.
TEST(Exceptions, SystemErrorsExplainThemselves) {
  EXPECT_EQ(CSystemError(0).GetExplanation().ToUTF8String(),
            "$$$/Tarvo/SystemError/Win/Unknown=An unknown operating system error has occurred.");
  EXPECT_EQ(CSystemError(2).GetExplanation().ToUTF8String(), SystemText(2));
  EXPECT_NE(SystemText(2), SystemText(5));
  EXPECT_EQ(CSystemError(2).GetMessage().ToUTF8String(),
            "$$$/Tarvo/Exception/Task=The operation could not be completed.");
}

TEST(Exceptions, DebugErrorTexts) {
  EXPECT_EQ(CDebugError().GetExplanation().ToUTF8String(), "File not specified.");
  EXPECT_EQ(CDebugError().GetMessage().ToUTF8String(), "An unknown debugging error was generated.");
  const CDebugError e("bad state", "view.cpp", 7);
  EXPECT_EQ(e.GetExplanation().ToUTF8String(), "File view.cpp, Line 7.");
  EXPECT_EQ(e.GetMessage().ToUTF8String(), "bad state");
}

TEST(Exceptions, ErrorsCopyTextsAndFlagsFromOtherExceptions) {
  const CError copied{CError(CString("m"), CString("e"), true, false)};
  EXPECT_EQ(copied.GetMessage().ToUTF8String(), "m");
  EXPECT_EQ(copied.GetExplanation().ToUTF8String(), "e");
  EXPECT_TRUE(copied.IsSilent());
  EXPECT_FALSE(copied.ShouldAlert());
  // The cast passes the system error as its base type, so the texts must come through the
  // CException interface. The result is not silent.
  const CError wrapped{static_cast<const CException&>(CSystemError(5))};
  EXPECT_EQ(wrapped.GetExplanation().ToUTF8String(), CSystemError(5).GetExplanation().ToUTF8String());
  EXPECT_FALSE(wrapped.IsSilent());
}

// An expected -1 means nothing was thrown. The plain forms skip code 0, the "Last" forms take the
// code from GetLastError, and the null check falls back to 14 when that code is 0.
TEST(Exceptions, TheThrowersFollowTheirRules) {
  EXPECT_EQ(ThrownCode([] { OSThrow(0); }), -1);
  EXPECT_EQ(ThrownCode([] { OSThrow(5); }), 5);
  EXPECT_EQ(ThrownCode([] {
              SetLastError(0);
              OSThrowLast();
            }),
            -1);
  EXPECT_EQ(ThrownCode([] {
              SetLastError(3);
              OSThrowLast();
            }),
            3);
  EXPECT_EQ(ThrownCode([] {
              SetLastError(0);
              OSThrowLastNull(nullptr);
            }),
            14);
  EXPECT_EQ(ThrownCode([] {
              SetLastError(6);
              OSThrowLastNull(nullptr);
            }),
            6);
  // Here a last error of 0 is still thrown, which is why the helper marks "no throw" with -1 and
  // not with 0.
  EXPECT_EQ(ThrownCode([] {
              SetLastError(0);
              OSThrowLastZero(0);
            }),
            0);
  EXPECT_EQ(ThrownCode([] { OSThrowNull(nullptr); }), 14);
  EXPECT_EQ(ThrownCode([] { OSThrowZero(0, 87); }), 87);
  EXPECT_EQ(ThrownCode([] { OSThrowFalse(1, 87); }), -1);

  // Static, so that the lambda can write to it without a capture.
  static std::string logged;
  SetThrowLogSink([](const char* text, const char*, std::int32_t line) {
    logged = std::string(text) + "@" + std::to_string(line);
  });
  EXPECT_EQ(ThrownCode([] { OSThrowNull(nullptr, "file.cpp", 12); }), 14);
  SetThrowLogSink(nullptr);
  EXPECT_EQ(logged, "Exception thrown: \"CSystemError from OSThrowNull\".@12");
}

// The low digit of the style selects the button set, and 0x100 or 0x200 makes the second or third
// button the default. Kind 3 with Cancel gives 0x203: set 3, third button. Kind 99 is unknown and
// falls back to a lone OK button.
TEST(SystemAlert, ButtonSetsAndDefaults) {
  const CString text("t");
  auto style = [&](std::int32_t kind, CObjID d) {
    return SystemAlertStyle(CSystemAlertInfo{kind, 0, 0, text, text, text, d, nullptr});
  };
  struct Case {
    std::int32_t kind;
    CObjID defaultButton;
    UINT expected;
  } cases[] = {
      {0, AlertCancel(), 0x0},   {1, AlertCancel(), 0x101}, {1, AlertOk(), 0x1},       {2, AlertNo(), 0x104},
      {7, AlertOk(), 0x4},       {3, AlertCancel(), 0x203}, {3, AlertOther(), 0x103},  {6, AlertOk(), 0x3},
      {4, AlertCancel(), 0x105}, {5, AlertRetry(), 0x102},  {5, AlertIgnore(), 0x202}, {99, AlertOther(), 0x0},
  };
  for (const Case& c : cases) EXPECT_EQ(style(c.kind, c.defaultButton), c.expected) << c.kind;
  // The second and third fields add nothing while they are 0, as in the table above; with 2 and 1
  // they add 0x2020 to button set 0.
  EXPECT_EQ(SystemAlertStyle(CSystemAlertInfo{0, 2, 1, text, text, text, AlertOk(), nullptr}), 0x2020u);
}

// Folds the box's numeric answers into OK, Cancel and Other. An answer of 0, which Windows uses
// for a box that failed, counts as Cancel.
TEST(SystemAlert, AnswersMapToThreeIdentifiers) {
  CHeadlessDesktopHost& host = GetHeadlessDesktopHost();
  const CString text("$$$/Test/Alert/Text=Proceed?");
  struct Case {
    int answer;
    CObjID result;
  } cases[] = {{1, AlertOk()},     {6, AlertOk()},    {4, AlertOk()},    {2, AlertCancel()},
               {3, AlertCancel()}, {7, AlertOther()}, {5, AlertOther()}, {0, AlertCancel()}};
  for (const Case& c : cases) {
    // Clears the box of the previous case, so that index 0 below belongs to this one.
    host.Reset();
    host.SetAnswer(c.answer);
    EXPECT_EQ(ShowSystemAlert(CSystemAlertInfo{3, 2, 0, text, CString(), text, AlertOk(), nullptr}), c.result);
    EXPECT_EQ(host.GetBoxes().at(0).text.ToUTF8String(), "Proceed?");
  }
  host.Reset();
}

// The exception from the host must stay inside ShowSystemAlert, which still has to lower the modal
// count it raised before the box.
TEST(SystemAlert, AFailingBoxAnswersCancelBeepsAndStaysBalanced) {
  struct Failing : CHeadlessDesktopHost {
    int ShowMessageBox(HWND, const CString&, const CString&, UINT) override { throw CSystemError(8); }
  } failing;
  SetDesktopHost(&failing);
  const CString text("x");
  const CObjID answer = ShowSystemAlert(CSystemAlertInfo{1, 0, 0, text, text, text, AlertOk(), nullptr});
  // The failing host lives on this stack frame, so it must be uninstalled before the test returns.
  SetDesktopHost(nullptr);
  EXPECT_EQ(answer, AlertCancel());
  EXPECT_EQ(failing.GetModalDepth(), 0);
  EXPECT_EQ(failing.GetBeeps(), std::vector<UINT>{0x30});
}

}  // namespace
}  // namespace Tarvo
