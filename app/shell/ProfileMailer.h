// The e-mail submission of finished lens profiles: the send-profiles dialog
// hands over the chosen files and the body, and a timer on the UI thread
// sends one message to the fixed submission address through the desktop's
// mail program, after the dialog has gone. One per process.
#pragma once

#include <string>
#include <vector>

namespace Tarvo {
class CTimer;
}

namespace kst {

class ProfileMailer {
 public:
  static constexpr const char* kAddress = "lens-profiles@kestrin.invalid";
  static constexpr const char* kRecipientName = "Kestrin Lens Profiles";

  static ProfileMailer& Get();

  // (Re)starts the timer and forgets a submission not yet sent.
  void Arm();
  void Submit(std::vector<std::u16string> attachments, std::string body);
  bool IsPending() const { return fPending; }
  // What the timer does: sends a pending submission, telling the user when
  // the mail program could not be started.
  void SendPending();

 private:
  ProfileMailer();
  ~ProfileMailer() = delete;

  Tarvo::CTimer* fTimer;
  bool fPending = false;
  std::vector<std::u16string> fAttachments;
  std::string fBody;
};

}  // namespace kst
