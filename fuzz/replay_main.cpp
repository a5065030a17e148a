// Replays a committed fuzz corpus through a fuzz target's entry point so that
// every input that once found a fault keeps being checked by CTest, with
// whatever compiler builds the tree. One program holds the targets of a
// folder; the first argument names the one to run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/replay_targets.h"

namespace {

void ListTargets() {
  for (const KestrinReplayTarget* t = kKestrinReplayTargets; t->name; ++t) std::fprintf(stderr, "  %s\n", t->name);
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
  bool unread = false;
  auto run = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], p.c_str());
      unread = true;
      return;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target->run(bytes.data(), bytes.size());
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
  if (count == 0) target->run(nullptr, 0);
  std::printf("replayed %zu inputs of %s\n", count, target->name);
  return 0;
}
