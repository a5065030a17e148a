// The archive library's reader trusts its input: crafted class numbers make
// it index its tables out of bounds. Files from outside (projects, and the
// preferences, which anything may have damaged) are therefore first read in
// a child process, which checks what it read and answers with the same
// content written anew by our own writer; only that answer is read here.
#pragma once

#include <functional>
#include <string>

namespace kst {

// Runs `work` in a child process. It returns the canonical bytes, or throws
// with the reason the input is refused. False (with the reason) when it
// threw, or the child crashed, hung past `timeoutMs` or could not start.
bool RunArchiveSandbox(const std::function<std::string()>& work, std::string& canonical, std::string& reason,
                       int timeoutMs = 20000);

// A reader of one kind of file ('P' projects, 'M' preferences): returns the
// canonical bytes of `bytes` or throws with the reason they are refused.
using ArchiveChecker = std::string (*)(const std::string& bytes);
bool RegisterArchiveChecker(char kind, ArchiveChecker checker);

// A child forked from a process that runs other threads inherits whatever
// locks they held (the allocator's among them) and can hang on them. A
// program therefore starts, while it still has one thread, a server process
// that forks each check from itself; without one, checks fork directly.
void StartArchiveSandboxServer();

// The registered checker of `kind` run on `bytes` as above.
bool RunArchiveSandbox(char kind, const std::string& bytes, std::string& canonical, std::string& reason,
                       int timeoutMs = 20000);

}  // namespace kst
