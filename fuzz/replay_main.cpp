// Replays a committed fuzz corpus through a fuzz target's entry point so that
// every input that once found a fault keeps being checked by CTest, with
// whatever compiler builds the tree. One program holds the targets of a
// folder; the first argument names the one to run. A target that aborts,
// traps or crashes on an input, or lets an exception out, is told with the
// input's path, so that a failed replay names what to run again.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/replay_targets.h"

namespace {

void ListTargets() {
  for (const KestrinReplayTarget* t = kKestrinReplayTargets; t->name; ++t) std::fprintf(stderr, "  %s\n", t->name);
}

// The line a fatal signal writes, made before each input: a handler may
// only write what is ready.
std::string gFailureLine;

void WriteAll(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

extern "C" void TellFatalSignal(int signal) {
  WriteAll(gFailureLine);
  // The default action ends the program as the signal would have.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Signals a sanitizer already handles keep its handler, which reports and
// then aborts: the abort comes here.
void CatchFatalSignals() {
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = TellFatalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR_OR_FILE...\ntargets:\n", argv[0]);
    ListTargets();
    return 2;
  }
  const KestrinReplayTarget* target = kKestrinReplayTargets;
  while (target->name && std::strcmp(target->name, argv[1]) != 0) ++target;
  if (!target->name) {
    std::fprintf(stderr, "%s: no fuzz target %s; targets:\n", argv[0], argv[1]);
    ListTargets();
    return 2;
  }
  std::size_t count = 0;
  bool unread = false, threw = false;
  CatchFatalSignals();
  auto replay = [&](const uint8_t* data, size_t size, const std::string& input) {
    const std::string failed = std::string(argv[0]) + ": fuzz target " + target->name + " failed on " + input;
    gFailureLine = failed + " (killed by a signal; replay that input alone to see where)\n";
    try {
      target->run(data, size);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: it let an exception out: %s\n", failed.c_str(), e.what());
      threw = true;
    } catch (...) {
      std::fprintf(stderr, "%s: it let an exception out\n", failed.c_str());
      threw = true;
    }
  };
  auto run = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], p.c_str());
      unread = true;
      return;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replay(bytes.data(), bytes.size(), p.string());
    ++count;
  };
  for (int i = 2; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    // A corpus that is not there would pass having checked nothing.
    std::error_code error;
    if (!std::filesystem::exists(p, error)) {
      std::fprintf(stderr, "%s: no corpus %s\n", argv[0], argv[i]);
      return 2;
    }
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) run(e.path());
    } else {
      run(p);
    }
  }
  if (unread) return 2;
  // An empty corpus still exercises the empty input.
  if (count == 0) replay(nullptr, 0, "the empty input");
  if (threw) return 1;
  std::printf("replayed %zu inputs of %s\n", count, target->name);
  return 0;
}
