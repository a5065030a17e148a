// Test support: xdotool, the display tests' pointer, keys and window
// activation, always behind a deadline.
#pragma once

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace kestrin_test {

// xdotool's `--sync` waits for ever for what it waits on, and a run that
// hangs until CTest kills it says nothing of why: every call is cut after
// `seconds` and then counts as failed.
inline std::vector<std::string> XdotoolArgv(const std::vector<std::string>& args, int seconds) {
  std::vector<std::string> argv{"timeout", std::to_string(seconds), "xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

inline bool Xdotool(const std::vector<std::string>& args, int seconds = 30) {
  return RunProgram(XdotoolArgv(args, seconds)) == 0;
}

// What xdotool printed (a search's window ids, a window's name); empty when
// it failed or ran out of time.
inline std::string XdotoolOutput(const std::vector<std::string>& args, int seconds = 30) {
  return ProgramOutput(XdotoolArgv(args, seconds));
}

}  // namespace kestrin_test
