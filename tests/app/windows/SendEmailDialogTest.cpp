// The send-profiles dialog, headless: how it opens, the manual option's
// copy to the clipboard, the desktop option's one submission with the
// chosen files and the edited body as one argument vector, and the profile
// folder that cannot be opened.
#include <gtest/gtest.h>

#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/MailSender.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/SendEmailDialog.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CTimer.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CRadioButton.h"
#include "framework/widgets/InstallWidgets.h"
#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinShellExecute.h"
#include "tests/app/windows/DialogTestFolder.h"

namespace kst {
namespace {

// One entry per launch, each with its full argument list. It is global because the launcher is a
// plain function with no context argument to carry it.
std::vector<std::vector<std::string>> gLaunched;

// Copies the arguments, which end at a null pointer, so that they can be checked after the call.
// Returning TRUE reports a started program although none was run.
BOOL RecordLaunch(const char* const* argv, const char*, BOOL) {
  std::vector<std::string> args;
  for (; *argv; ++argv) args.emplace_back(*argv);
  gLaunched.push_back(args);
  return TRUE;
}

// "(closed)" tells a clipboard that could not be opened from one that holds no text, which gives
// an empty string.
std::string ClipboardText() {
  if (!OpenClipboard(nullptr)) return "(closed)";
  std::string text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    // The text is copied while the block is locked. The block belongs to the clipboard, so it is
    // unlocked but not freed.
    text = Tarvo::CString(std::u16string(static_cast<const char16_t*>(GlobalLock(block)))).ToUTF8String();
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

class SendEmailDialogTest : public test::DialogTestFolder {
 protected:
  void SetUp() override {
    DialogTestFolder::SetUp();
    KestrinHeadlessReset();
    Tarvo::InstallWidgets();
    gLaunched.clear();
    KestrinSetLauncher(RecordLaunch);
    // The preference is shared by the whole process; it is kept here and put back in TearDown.
    savedFolder_ = WorkProjectManager::Get().ProfileFolder;
    WorkProjectManager::Get().ProfileFolder = Tarvo::CString((folder_ + "/").c_str());
    GetMailSender().Schedule();
    window_.reset(Tarvo::CreateWindowFromLayout(Tarvo::CLayoutSource::Resource(SendEmailDialog::kLayoutName), nullptr));
    dialog_ = dynamic_cast<SendEmailDialog*>(window_.get());
    // A failed assertion here makes the test body be skipped, so the tests can use `dialog_` and
    // `body_` without checking them again.
    ASSERT_NE(dialog_, nullptr);
    dialog_->BeginExecution();
    body_ = dialog_->GetBodyField();
    ASSERT_NE(body_, nullptr);
  }
  void TearDown() override {
    // The dialog goes first, while the launcher and profile folder it was opened with are still in
    // place.
    window_.reset();
    KestrinSetLauncher(nullptr);
    WorkProjectManager::Get().ProfileFolder = savedFolder_;
    DialogTestFolder::TearDown();
  }
  Tarvo::CRadioButton* Option(const char* name) const {
    return dynamic_cast<Tarvo::CRadioButton*>(dialog_->FindSubViewByID(
        Tarvo::CObjID((std::string("Project/SendEmailDialog/RadioButton/") + name).c_str()), true));
  }
  // Timer passes until the request is sent and its answer reported.
  static void Deliver() {
    MailSender& sender = GetMailSender();
    for (int i = 0; i < 10000 && (sender.IsPending() || sender.IsSending()); ++i) {
      sender.OnTimer();
      if (sender.IsSending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Press(const char* id) const { dialog_->HandleCommand(Tarvo::CCommandMessage(nullptr, Tarvo::CObjID(id))); }

  Tarvo::CString savedFolder_;
  std::unique_ptr<Tarvo::CWindow> window_;
  SendEmailDialog* dialog_ = nullptr;
  Tarvo::CEditString* body_ = nullptr;
};

TEST_F(SendEmailDialogTest, OpensOnTheDesktopOptionWithTheCaretAfterTheStatement) {
  EXPECT_TRUE(Option("AutoSendRadioButton")->IsOn());
  EXPECT_FALSE(Option("ManualSendRadioButton")->IsOn());
  const std::string statement = body_->GetText().ToUTF8String();
  EXPECT_NE(statement.find("non-exclusive, worldwide, royalty-free"), std::string::npos);
  std::int32_t start = 0, end = 0;
  body_->GetSelection(start, end);
  // Start and end both at the text length make an empty selection there, which is the caret behind
  // the last character.
  EXPECT_EQ(start, body_->GetTextLength());
  EXPECT_EQ(end, body_->GetTextLength());
}

TEST_F(SendEmailDialogTest, TheManualOptionCopiesExactlyTheSelectedText) {
  Option("ManualSendRadioButton")->Clicked();
  EXPECT_TRUE(Option("ManualSendRadioButton")->IsOn());
  EXPECT_FALSE(Option("AutoSendRadioButton")->IsOn());
  // Choosing the option selects the whole text. That is why OK copies all of it, although only the
  // selection is ever copied.
  EXPECT_TRUE(body_->IsAllSelected());
  const std::string statement = body_->GetText().ToUTF8String();
  Press("Project/SendEmailDialog/OkButton");
  EXPECT_TRUE(dialog_->IsEnding());
  EXPECT_EQ(ClipboardText(), statement);
  EXPECT_FALSE(GetMailSender().IsPending());
  // Only what is selected goes.
  body_->SetSelection(0, 2);
  // Send is called directly, as the dialog has already ended. The selection counts characters and
  // substr counts bytes, which agree as long as the statement's first two characters are ASCII.
  dialog_->Send();
  EXPECT_EQ(ClipboardText(), statement.substr(0, 2));
  // Gives a wrongly queued request the chance to go out before the check that nothing was
  // launched.
  Deliver();
  EXPECT_TRUE(gLaunched.empty());
}

TEST_F(SendEmailDialogTest, ThreeProfilesGoAsOneMessageWithTheEditedBody) {
  // The names include a space and a leading hyphen, which must not split an argument or be read as
  // an option.
  const std::vector<std::string> files{MakeFile("A.lcp"), MakeFile("B b.lcp"), MakeFile("-C.lcp")};
  std::vector<std::u16string> answer;
  for (const std::string& file : files) answer.push_back(Tarvo::CString(file.c_str()).ToU16String());
  KestrinHeadlessQueueDialogAnswers(answer);
  body_->SetText(Tarvo::CString("Edited by Maren Holt; \"quoted\" $(not run)"), false);
  Press("Project/SendEmailDialog/OkButton");
  EXPECT_TRUE(dialog_->IsEnding());
  ASSERT_TRUE(GetMailSender().IsPending());
  Deliver();
  ASSERT_EQ(gLaunched.size(), 1u);
  // Every file has its own "--attach" and the address comes last. The body is one argument, so its
  // quotes, semicolon and "$(...)" must arrive as typed, with no shell to interpret them.
  const std::vector<std::string> expected{"xdg-email",
                                          "--utf8",
                                          "--subject",
                                          "Kelbo Lens Profiles Submission",
                                          "--body",
                                          "Edited by Maren Holt; \"quoted\" $(not run)",
                                          "--attach",
                                          files[0],
                                          "--attach",
                                          files[1],
                                          "--attach",
                                          files[2],
                                          MailSender::kAddress};
  EXPECT_EQ(gLaunched[0], expected);
  // One more timer pass after delivery must not send the message again.
  GetMailSender().OnTimer();
  EXPECT_EQ(gLaunched.size(), 1u);
  EXPECT_FALSE(GetMailSender().IsTimerRunning());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SendEmailDialogTest, TheSendProfilesCommandRunsTheDialogAndReturnSends) {
  // The fixture's dialog is dropped because Run opens its own.
  window_.reset();
  Tarvo::CProcess process;  // the modal run's event pump
  const std::string file = MakeFile("Objektiv \u00c4.lcp");
  KestrinHeadlessQueueDialogAnswers({Tarvo::CString::FromUTF8(file).ToU16String()});
  // Return once the dialog is up; Escape much later, should Return not end it.
  static int ticks;
  // Static so that the timer function, which captures nothing, can reach it. The initial value is
  // set only once per process, hence the reset for a repeated run.
  ticks = 0;
  Tarvo::CTimer keys(
      Tarvo::CTimeStamp(0.01),
      [](Tarvo::CTimer* timer, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void*) {
        // Tick 1 sends Return, ticks 2 to 300 send nothing and tick 301 sends Escape, so a dialog
        // that ignores Return still closes and the test fails instead of hanging.
        const UINT key = ++ticks == 1 ? VK_RETURN : ticks > 300 ? VK_ESCAPE : 0;
        if (key == VK_ESCAPE) timer->Stop();
        if (!key) return;
        KestrinHeadlessKey(key, TRUE);
        KestrinHeadlessKey(key, FALSE);
      },
      nullptr);
  keys.Start();
  // Blocks until the dialog has ended; the timer supplies the keys meanwhile.
  SendEmailDialog::Run(nullptr);
  keys.Stop();
  Deliver();
  ASSERT_EQ(gLaunched.size(), 1u);
  ASSERT_GE(gLaunched[0].size(), 3u);
  // The last attachment stands just before the address. The size check above keeps this index from
  // wrapping below zero. The name has a non-ASCII letter, so it must survive the way through
  // UTF-16 and back.
  EXPECT_EQ(gLaunched[0][gLaunched[0].size() - 2], file);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SendEmailDialogTest, NoFileOrNoProfileFolderQueuesNothing) {
  // Answers the file dialog that Send is about to open.
  Cancel();
  dialog_->Send();
  EXPECT_FALSE(GetMailSender().IsPending());
  EXPECT_TRUE(Boxes().empty());

  WorkProjectManager::Get().ProfileFolder = Tarvo::CString((folder_ + "/missing/").c_str());
  // No file answer is queued this time: the missing folder has to be reported by an alert instead.
  dialog_->Send();
  EXPECT_FALSE(GetMailSender().IsPending());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Cannot open profile directory."}));

  // A mail program that cannot be started is reported.
  KestrinSetLauncher([](const char* const*, const char*, BOOL) -> BOOL { return FALSE; });
  GetMailSender().Schedule();
  // The request is set without the dialog. The path needs no real file, since this launcher
  // refuses whatever it is given.
  GetMailSender().SetRequest({u"/tmp/x.lcp"}, "body");
  Deliver();
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"Sending email failed, please check your default email client setting."}));
}

}  // namespace
}  // namespace kst
