// Holds a profile file's append lock, as another program writing that file
// does, until it is killed; prints "held" once it has the lock. The tests of
// the command's and the window's appends run it beside them.
#include <unistd.h>

#include <cstdio>

#include "calibration/profiles/LensProfileWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hold_profile_lock FILE.lcp\n");
    return 2;
  }
  const LensProfileWriter::ProfileFileLock lock(argv[1]);
  if (!lock.Held()) {
    std::fprintf(stderr, "hold_profile_lock: %s\n", lock.Error().c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}
