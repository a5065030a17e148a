// Another process holding a profile file's append lock (hold_profile_lock),
// for the tests of what an append does meanwhile.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/RunProgram.h"

namespace kestrin_test {

class ProfileLockHolder {
 public:
  // Returns once the holder has the lock, or has failed to get it.
  explicit ProfileLockHolder(const std::string& path) {
    int output = -1;
    fPid = SpawnWithOutput({KESTRIN_HOLD_PROFILE_LOCK, path}, output);
    if (!fPid) return;
    std::string said;
    char buffer[64];
    for (ssize_t n; said.find('\n') == std::string::npos && (n = read(output, buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<size_t>(n));
    close(output);
    fHeld = said == "held\n";
  }
  ProfileLockHolder(const ProfileLockHolder&) = delete;
  ProfileLockHolder& operator=(const ProfileLockHolder&) = delete;
  ~ProfileLockHolder() { Release(); }

  bool Held() const { return fHeld; }
  // The holder ends; the system drops its lock with it.
  void Release() {
    if (fPid <= 0) return;
    kill(fPid, SIGKILL);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = 0;
    fHeld = false;
  }

 private:
  pid_t fPid = 0;
  bool fHeld = false;
};

}  // namespace kestrin_test
