// Dialogs, alerts and documents: a modal dialog's own loop ends with its
// result, every alert button set answers its identifiers, the alert's
// layout rules, and the active document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CMessageAlert.h"
#include "platform/WinUser.h"

namespace Tarvo::test {
namespace dialogs_test {
namespace {

class RunEvent : public CProcessEvent {
 public:
  explicit RunEvent(std::function<void()> run) : fRun(std::move(run)) {}
  void Run() override { fRun(); }

 private:
  std::function<void()> fRun;
};

// Runs `step` once the modal loop pumps (the window is open by then).
void WhenRunning(CProcess& process, std::function<void()> step) { process.PostEvent(new RunEvent(std::move(step))); }

void Key(UINT key) {
  KestrinHeadlessKey(key, TRUE);
  KestrinHeadlessKey(key, FALSE);
}

class DialogsTest : public HeadlessTest {
 protected:
  CProcess process;
};

// A dialog with OK (default) and Cancel (cancel) that keeps the button that
// ended it.
class TwoButtonDialog : public CDialog {
 public:
  TwoButtonDialog()
      : CDialog(nullptr, kWin_CanMove | kWin_CanClose | kWin_CanTarget,
                CWindowPlacement(kWinState_Normal, CRectL{200, 200, 500, 350}), CObjID("t/dialog")) {}
  void OnNativeCreated() override {
    CDialog::OnNativeCreated();
    new CPushButton(this, CRectL{100, 100, 180, 124}, 0, 0, CObjID("t/ok"), nullptr, "OK", true, false);
    new CPushButton(this, CRectL{190, 100, 270, 124}, 0, 0, CObjID("t/cancel"), nullptr, "Cancel", false, true);
  }
  bool HandleCommand(const CCommandMessage& message) override {
    if (message.GetID() == CObjID("t/ok") || message.GetID() == CObjID("t/cancel")) {
      result = message.GetID();
      SetEndRequested(true);
      return true;
    }
    return CDialog::HandleCommand(message);
  }
  CObjID result;
  std::int32_t modalCountWhileOpen = -1;
};

TEST_F(DialogsTest, AModalDialogsLoopEndsWithItsResult) {
  struct Case {
    UINT key;
    const char* result;
  };
  for (const Case& c : {Case{VK_RETURN, "t/ok"}, Case{VK_ESCAPE, "t/cancel"}}) {
    SCOPED_TRACE(c.result);
    TwoButtonDialog dialog;
    WhenRunning(process, [&] {
      dialog.modalCountWhileOpen = CDesktop::Get(true)->GetModalCount();
      Key(c.key);
    });
    dialog.Execute();
    EXPECT_EQ(dialog.result, CObjID(c.result));
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(dialog.GetHandle(), nullptr);
    EXPECT_EQ(dialog.modalCountWhileOpen, 1);
    EXPECT_EQ(CDesktop::Get(true)->GetModalCount(), 0);
    // The dialog's end is its own: the process goes on.
    EXPECT_FALSE(process.IsEnding());
  }
}

// The buttons left to right, as identifier names.
std::vector<std::string> ButtonsLeftToRight(const CMessageAlert& alert) {
  std::vector<std::pair<std::int32_t, std::string>> found;
  for (CObjID id : {CObjID("Tarvo/Alert/Ok"), CObjID("Tarvo/Alert/Cancel"), CObjID("Tarvo/Alert/Other"),
                    CObjID("Tarvo/Alert/Other2")})
    if (CPushButton* button = alert.GetButton(id))
      found.emplace_back(button->GetFrameInSuper().left, button->GetText().ToUTF8String());
  std::sort(found.begin(), found.end());
  std::vector<std::string> texts;
  for (auto& f : found) texts.push_back(f.second);
  return texts;
}

TEST_F(DialogsTest, EveryAlertButtonSetAnswersItsIdentifiers) {
  struct Case {
    std::int32_t set;
    std::vector<std::string> leftToRight;
    std::vector<const char*> ids;  // buttons 1 to 4
  };
  const Case cases[] = {
      {0, {"OK"}, {"Tarvo/Alert/Ok"}},
      {1, {"OK", "Cancel"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Cancel"}},
      {2, {"Yes", "No"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Other"}},
      {3, {"Yes", "No", "Cancel"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Cancel", "Tarvo/Alert/Other"}},
      {4, {"Retry", "Cancel"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Cancel"}},
      {5, {"Retry", "Ignore", "Abort"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Cancel", "Tarvo/Alert/Other"}},
      {6, {"Save", "Don\u2019t Save", "Cancel"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Cancel", "Tarvo/Alert/Other"}},
      {7, {"Apply", "Don\u2019t Apply"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Other"}},
      {8, {"Apply", "Don\u2019t Apply", "Cancel"}, {"Tarvo/Alert/Ok", "Tarvo/Alert/Cancel", "Tarvo/Alert/Other"}},
      {9,
       {"Yes", "Yes to All", "No", "Cancel"},
       {"Tarvo/Alert/Ok", "Tarvo/Alert/Cancel", "Tarvo/Alert/Other2", "Tarvo/Alert/Other"}},
      {10, {"OK"}, {"Tarvo/Alert/Ok"}},
  };
  for (const Case& c : cases) {
    for (const char* id : c.ids) {
      SCOPED_TRACE(testing::Message() << "set " << c.set << " button " << id);
      CMessageAlert alert(nullptr, c.set, 0, "Message", "", "Title", CObjID("Tarvo/Alert/Ok"), false, false, false);
      std::vector<std::string> order;
      WhenRunning(process, [&] {
        order = ButtonsLeftToRight(alert);
        ASSERT_NE(alert.GetButton(CObjID(id)), nullptr);
        alert.GetButton(CObjID(id))->Press();
      });
      CObjID result;
      EXPECT_EQ(alert.Run(result, nullptr), CObjID(id));
      EXPECT_EQ(result, CObjID(id));
      EXPECT_EQ(order, c.leftToRight);
      EXPECT_EQ(alert.GetMessageView(), nullptr);  // views go with the native window
    }
  }
  EXPECT_FALSE(process.IsEnding());
}

TEST_F(DialogsTest, AlertKeysAndClosing) {
  struct Case {
    const char* name;
    std::int32_t set;
    CObjID defaultId;
    std::function<void(CMessageAlert&)> act;
    CObjID expected;
  };
  const CObjID ok("Tarvo/Alert/Ok"), cancel("Tarvo/Alert/Cancel"), other("Tarvo/Alert/Other");
  const Case cases[] = {
      {"Return presses the default button", 2, ok, [](CMessageAlert&) { Key(VK_RETURN); }, ok},
      // Set 2 has no cancel button of its own: Escape takes button 2 (No).
      {"Escape takes button 2 when it is not the default", 2, ok, [](CMessageAlert&) { Key(VK_ESCAPE); }, other},
      {"Escape presses the cancel button", 3, ok, [](CMessageAlert&) { Key(VK_ESCAPE); }, cancel},
      {"closing the window answers null", 1, ok, [](CMessageAlert& a) { SendMessageW(a.GetHandle(), WM_CLOSE, 0, 0); },
       CObjID()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMessageAlert alert(nullptr, c.set, 0, "Message", "", "", c.defaultId, false, false, false);
    WhenRunning(process, [&] { c.act(alert); });
    CObjID result;
    EXPECT_EQ(alert.Run(result, nullptr), c.expected);
  }
  // Escape does nothing when button 2 is the default and no cancel exists:
  // the alert is then ended by its button 1.
  CMessageAlert alert(nullptr, 2, 0, "Message", "", "", other, false, false, false);
  WhenRunning(process, [&] {
    Key(VK_ESCAPE);
    WhenRunning(process, [&] { alert.GetButton(ok)->Press(); });
  });
  CObjID result;
  EXPECT_EQ(alert.Run(result, nullptr), ok);
}

TEST_F(DialogsTest, AlertSizesCheckBoxAndPrompt) {
  struct Case {
    std::int32_t set, icon;
    bool checkBox, prompt;
    CPointL size;
  };
  const Case cases[] = {
      {1, 0, false, false, CPointL{306 + 0, 118}},
      {9, 0, true, false, CPointL{306 + 75 + 20 + 60 + 20 + 35 + 5, 118}},
      {3, 2, false, true, CPointL{306 + 75 + 20, 118 + 32}},
  };
  for (const Case& c : cases) {
    CMessageAlert alert(nullptr, c.set, c.icon, "m", "", "", CObjID(), c.checkBox, false, c.prompt);
    EXPECT_EQ(alert.GetRequestedSize(), c.size);
  }

  // The check box shows the given state and writes the user's back.
  CMessageAlert alert(nullptr, 1, 3, "Message", "An explanation", "", CObjID("Tarvo/Alert/Ok"), true, false, true);
  alert.SetPromptText("name");
  bool shownOnEntry = false;
  std::string promptOnEntry;
  WhenRunning(process, [&] {
    shownOnEntry = alert.GetCheckBox()->IsOn();
    promptOnEntry = alert.GetPromptField()->GetText().ToUTF8String();
    alert.GetCheckBox()->Press();  // ticked off by the user
    // A key nobody takes first: the character of a key-down that an earlier
    // test's window handled would otherwise be swallowed.
    auto pumpAll = [&] {
      for (int i = 0; i < 1000 && process.HasPendingWork(); ++i) process.Pump(CProcess::kNeverBlock);
    };
    Key(VK_SHIFT);
    pumpAll();
    KestrinHeadlessChar(u'x');  // the prompt field has the target and all selected
    pumpAll();
    alert.GetButton(CObjID("Tarvo/Alert/Ok"))->Press();
  });
  bool checked = true;
  CObjID result;
  alert.Run(result, &checked);
  EXPECT_TRUE(shownOnEntry);
  EXPECT_FALSE(checked);
  EXPECT_EQ(promptOnEntry, "name");
  CString prompt;
  alert.GetPromptText(prompt);
  EXPECT_EQ(prompt.ToUTF8String(), "x");

  // An empty check-box text hides the box even when asked for.
  CMessageAlert plain(nullptr, 1, 0, "Message", "", "", CObjID("Tarvo/Alert/Ok"), true, false, false);
  plain.SetCheckBoxText("");
  bool hasBox = true;
  WhenRunning(process, [&] {
    hasBox = plain.GetCheckBox() != nullptr;
    plain.GetButton(CObjID("Tarvo/Alert/Ok"))->Press();
  });
  plain.Run(result, nullptr);
  EXPECT_FALSE(hasBox);
}

TEST_F(DialogsTest, AlertTextAreaFollowsTheMessage) {
  // A short message shrinks the window to a 32-pixel text area (64 with an
  // icon); a long one grows it downwards.
  struct Case {
    std::int32_t icon;
    std::string message;
    bool grows;
  };
  const std::string longText(2000, 'w');
  for (const Case& c : {Case{0, "Hi", false}, Case{2, "Hi", false}, Case{0, longText, true}}) {
    CMessageAlert alert(nullptr, 1, c.icon, CString::FromUTF8(c.message), "", "", CObjID("Tarvo/Alert/Ok"), false,
                        false, false);
    std::int32_t height = 0;
    WhenRunning(process, [&] {
      CPointL size;
      alert.GetContentSize(size);
      height = size.y;
      alert.GetButton(CObjID("Tarvo/Alert/Ok"))->Press();
    });
    CObjID result;
    alert.Run(result, nullptr);
    if (c.grows)
      EXPECT_GT(height, 118);
    else
      EXPECT_EQ(height, 118 - 64 + (c.icon ? 64 : 32));
  }
}

// Document windows of the process, as an application keeps them.
CWindow* DocumentWindow(CProcess& process, int x, const char* id) {
  CWindowDescription d;
  d.super = &process;
  d.kind = kWin_Document;
  d.features = kWin_CanMove | kWin_CanClose | kWin_CanTarget;
  d.placement = CWindowPlacement(kWinState_Normal, CRectL{x, 100, x + 300, 300});
  d.id = CObjID(id);
  return new CWindow(d);
}

TEST_F(DialogsTest, ClosingADialogAnAlertOrASecondWindowLeavesTheProcessRunning) {
  CWindow* first = DocumentWindow(process, 50, "t/first");
  CWindow* second = DocumentWindow(process, 400, "t/second");
  process.BeginExecution();
  first->BeginExecution();
  second->BeginExecution();
  const CCommandMessage closeBox(nullptr, CObjID("Tarvo/Window/CloseBox"));
  bool end = false;

  // A dialog over the first window, closed by its close box.
  CDialog dialog(first, kWin_CanMove | kWin_CanClose | kWin_CanTarget,
                 CWindowPlacement(kWinState_Normal, CRectL{200, 200, 500, 350}), CObjID("t/dialog"));
  WhenRunning(process, [&] { dialog.DispatchCommand(closeBox); });
  dialog.Execute();
  EXPECT_FALSE(dialog.IsRunning());
  // An alert over it, answered.
  CMessageAlert alert(first, 1, 0, "Message", "", "Title", CObjID("Tarvo/Alert/Ok"), false, false, false);
  WhenRunning(process, [&] { alert.GetButton(CObjID("Tarvo/Alert/Cancel"))->Press(); });
  CObjID result;
  EXPECT_EQ(alert.Run(result, nullptr), CObjID("Tarvo/Alert/Cancel"));
  // The second window closed by its close box.
  EXPECT_TRUE(second->DispatchCommand(closeBox));
  EXPECT_TRUE(second->IsEnding());
  EXPECT_FALSE(first->IsEnding());
  EXPECT_FALSE(process.IsEnding());
  EXPECT_TRUE(process.ContinueRunning(end));
  EXPECT_FALSE(second->IsRunning());
  EXPECT_TRUE(first->IsRunning());

  // The quit command ends what is left.
  EXPECT_TRUE(process.DispatchCommand(CCommandMessage(nullptr, CObjID(CCommandRange{}, "tarvo/command/quit"))));
  EXPECT_TRUE(process.IsEnding());
  end = false;
  EXPECT_FALSE(process.ContinueRunning(end));
  EXPECT_FALSE(first->IsRunning());
  EXPECT_TRUE(process.IsStopped());
  delete second;
  delete first;
}

TEST_F(DialogsTest, TheActiveDocumentFollowsTheTarget) {
  auto* document = new CDocument(CObjID("t/doc"), false);
  EXPECT_EQ(document->GetExecutable(), document);
  document->BeginExecution();
  document->SetActive(true);
  document->SetEnabled(true);
  ASSERT_TRUE(document->TakeTarget(true));
  EXPECT_EQ(CDocument::GetActiveDocument(), document);
  EXPECT_TRUE(document->DispatchCommand(CCommandMessage(nullptr, CObjID("tarvo/command/close"))));
  EXPECT_TRUE(document->IsEnding());
  delete document;
  EXPECT_EQ(CDocument::GetActiveDocument(), nullptr);
}

}  // namespace
}  // namespace dialogs_test
}  // namespace Tarvo::test
