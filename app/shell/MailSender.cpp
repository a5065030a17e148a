#include "app/shell/MailSender.h"

#include <utility>

#include "app/shell/Application.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CTimer.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CWindow.h"
#include "platform/WinShellExecute.h"

namespace kst {
namespace {

void MailSenderTick(Tarvo::CTimer*, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* sender) {
  static_cast<MailSender*>(sender)->OnTimer();
}

bool RunMailProgram(const std::vector<std::u16string>& args) {
  std::vector<LPCWSTR> pointers;
  for (const std::u16string& arg : args) pointers.push_back(arg.c_str());
  const std::u16string program = Tarvo::CString(MailSender::kMailProgram).ToU16String();
  return KestrinRunProgramAndWaitW(program.c_str(), pointers.data(), static_cast<int>(pointers.size()), nullptr);
}

HWND AlertOwner() {
  Tarvo::CApplication* application = Tarvo::CApplication::GetApplication();
  auto* window = application ? dynamic_cast<Tarvo::CWindow*>(application->GetMainWindow()) : nullptr;
  return window ? window->GetHandle() : nullptr;
}

}  // namespace

MailSender& GetMailSender() {
  // Made on first use and never deleted: its timer and a mail program still
  // open may outlive every window.
  static MailSender* sender = new MailSender;
  return *sender;
}

MailSender::MailSender() : fTimer(new Tarvo::CTimer(Tarvo::CTimeStamp(kInterval))) {}

bool MailSender::IsTimerRunning() const { return fTimer->IsRunning(); }

void MailSender::Schedule() {
  fTimer->SetCallback(MailSenderTick, this);
  fTimer->Start();
  fPending = false;
}

void MailSender::SetRequest(std::vector<std::u16string> files, std::string message) {
  fFiles = std::move(files);
  fMessage = std::move(message);
  fPending = true;
}

std::vector<std::u16string> MailSender::Arguments(const std::vector<std::u16string>& files,
                                                  const std::string& message) {
  Tarvo::CString subject("$$$/Project/SendEmail/Title=Kelbo Lens Profiles Submission");
  subject.Localize();
  // Every part is an argument of its own, in UTF-8 whatever the locale:
  // nothing of the body or the file names can become an option, reach a
  // shell or lose a character.
  std::vector<std::u16string> args{u"--utf8", u"--subject", subject.ToU16String(), u"--body",
                                   Tarvo::CString::FromUTF8(message).ToU16String()};
  for (const std::u16string& path : files) {
    args.push_back(u"--attach");
    args.push_back(path);
  }
  args.push_back(Tarvo::CString(kAddress).ToU16String());
  return args;
}

bool MailSender::Send(const std::vector<std::u16string>& files, const std::string& message) {
  if (files.empty()) return false;
  return RunMailProgram(Arguments(files, message));
}

void MailSender::OnTimer() {
  if (IsSending()) {
    if (!fDone) return;
    fWorker.join();
    Finish(fSent);
    // A pass during the alert may have taken the next request.
    if (IsSending()) return;
  }
  if (!fPending) {
    if (!IsSending()) fTimer->Stop();
    return;
  }
  fPending = false;
  std::vector<std::u16string> args;
  try {
    if (!fFiles.empty()) args = Arguments(fFiles, fMessage);
  } catch (...) {
    args.clear();
  }
  if (args.empty()) {
    Finish(false);
    if (!fPending && !IsSending()) fTimer->Stop();
    return;
  }
  fDone = false;
  fSent = false;
  // The mail program may stay open until its compose window closes; the
  // timer keeps running to collect its answer.
  fWorker = std::thread([this, args = std::move(args)] {
    bool sent = false;
    try {
      sent = RunMailProgram(args);
    } catch (...) {
      sent = false;
    }
    fSent = sent;
    fDone = true;
  });
}

void MailSender::Finish(bool sent) {
  if (sent) return;
  Tarvo::CString message(
      "$$$/Project/SendEmailDialog/SendProfileFailed/Message=Sending email failed, please check your default email "
      "client setting.");
  message.Localize();
  Tarvo::ShowSystemAlert({0, 3, 0, message, Tarvo::CString(), GetDialogTitle(), Tarvo::AlertOk(), AlertOwner()});
}

}  // namespace kst
