// The e-mail submission of finished lens profiles: the send-profiles dialog
// hands over the chosen files and the body, and a 0.05 s timer on the UI
// thread gives one message for the fixed submission address to the
// desktop's mail program once the dialog has gone. The mail program runs on
// a thread of its own so that the windows keep drawing while it is open;
// the timer collects its answer, tells the user of a failure and stops.
// One per process.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Tarvo {
class CTimer;
}

namespace kst {

class MailSender {
 public:
  static constexpr const char* kAddress = "lens-profiles@kestrin.invalid";
  static constexpr const char* kRecipientName = "Kestrin Lens Profiles";
  static constexpr const char* kMailProgram = "xdg-email";
  static constexpr double kInterval = 0.05;

  // Starts the timer and forgets a request not yet taken.
  void Schedule();
  // The full paths of the attachments, in order, and the body (UTF-8).
  void SetRequest(std::vector<std::u16string> files, std::string message);
  // Gives the mail to the mail program and waits until it is done with it:
  // true when it took the mail. No file is a failure.
  bool Send(const std::vector<std::u16string>& files, const std::string& message);
  // One timer pass: takes a pending request, or reports the answer of the
  // one under way; stops the timer once nothing is left to do.
  void OnTimer();

  bool IsPending() const { return fPending; }
  // A mail program runs for a request and its answer is not yet reported.
  bool IsSending() const { return fWorker.joinable(); }
  bool IsTimerRunning() const;

  // The mail program's argument vector for a submission.
  static std::vector<std::u16string> Arguments(const std::vector<std::u16string>& files, const std::string& message);

 private:
  friend MailSender& GetMailSender();
  MailSender();
  ~MailSender() = delete;

  void Finish(bool sent);

  Tarvo::CTimer* fTimer;
  bool fPending = false;
  std::vector<std::u16string> fFiles;
  std::string fMessage;
  std::thread fWorker;
  std::atomic<bool> fDone{false};
  std::atomic<bool> fSent{false};
};

// The sender, made on first use and kept for the life of the process.
MailSender& GetMailSender();

}  // namespace kst
