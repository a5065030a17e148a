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

}  // namespace kst
