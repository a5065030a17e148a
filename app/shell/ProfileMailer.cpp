#include "app/shell/ProfileMailer.h"

#include <utility>

#include "app/shell/Application.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CTimer.h"
#include "framework/core/text/CString.h"
#include "platform/WinShellExecute.h"

namespace kst {
namespace {

void MailerTick(Tarvo::CTimer*, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* mailer) {
  static_cast<ProfileMailer*>(mailer)->SendPending();
}

}  // namespace

ProfileMailer& ProfileMailer::Get() {
  // Made on first use and kept for the life of the process, as its timer is.
  static ProfileMailer* mailer = new ProfileMailer;
  return *mailer;
}

ProfileMailer::ProfileMailer() : fTimer(new Tarvo::CTimer(Tarvo::CTimeStamp(0.1), MailerTick, this)) {}

void ProfileMailer::Arm() {
  fPending = false;
  fTimer->Stop();
  fTimer->Start();
}

void ProfileMailer::Submit(std::vector<std::u16string> attachments, std::string body) {
  fAttachments = std::move(attachments);
  fBody = std::move(body);
  fPending = true;
}

void ProfileMailer::SendPending() {
  if (!fPending) return;
  fPending = false;
  fTimer->Stop();
  Tarvo::CString subject("$$$/Project/SendEmail/Title=Kelbo Lens Profiles Submission");
  subject.Localize();
  // Every part is an argument of its own: nothing of the body or the file
  // names can become an option or reach a shell.
  std::vector<std::u16string> args{u"--utf8", u"--subject", subject.ToU16String(), u"--body",
                                   Tarvo::CString::FromUTF8(fBody).ToU16String()};
  for (const std::u16string& path : fAttachments) {
    args.push_back(u"--attach");
    args.push_back(path);
  }
  args.push_back(Tarvo::CString(kAddress).ToU16String());
  std::vector<LPCWSTR> pointers;
  for (const std::u16string& arg : args) pointers.push_back(arg.c_str());
  if (KestrinRunProgramW(u"xdg-email", pointers.data(), static_cast<int>(pointers.size()), nullptr)) return;
  Tarvo::CString message(
      "$$$/Project/SendEmailDialog/SendProfileFailed/Message=Sending email failed, please check your default email "
      "client setting.");
  message.Localize();
  Tarvo::ShowSystemAlert({0, 3, 0, message, Tarvo::CString(), GetDialogTitle(), Tarvo::AlertOk(), nullptr});
}

}  // namespace kst
