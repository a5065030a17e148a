// Test support: the independent programs a test checks against. A test whose
// peer cannot start skips, except where KESTRIN_REQUIRE_PEERS is set (as
// scripts/test sets it): there it fails and names what is missing, so that a
// run without its peers can never pass as one that checked. A peer that
// started and then failed is always the test's failure, never a skip.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/RunProgram.h"

namespace kestrin_test {

inline bool PeersRequired() {
  const char* value = std::getenv("KESTRIN_REQUIRE_PEERS");
  return value && *value && std::string(value) != "0";
}

// Whether one peer can start. `peer` is a program name looked up on PATH as
// RunProgram does, an absolute path to a program or to a folder of a peer's
// data, or "python3:MODULE" for a module of the system's interpreter.
inline bool PeerPresent(const std::string& peer) {
  if (peer.rfind("python3:", 0) == 0) {
    static std::map<std::string, bool> imports;  // one interpreter start per module and process
    const auto known = imports.find(peer);
    if (known != imports.end()) return known->second;
    const bool present =
        access(kSystemPython, X_OK) == 0 && RunProgram({kSystemPython, "-c", "import " + peer.substr(8)}) == 0;
    return imports[peer] = present;
  }
  if (peer.find('/') != std::string::npos) {
    std::error_code ignored;
    return std::filesystem::is_directory(peer, ignored) || access(peer.c_str(), X_OK) == 0;
  }
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + peer;
    std::error_code ignored;
    if (!std::filesystem::is_directory(candidate, ignored) && access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The peers of `peers` that cannot start, comma-separated; empty when all can.
inline std::string MissingPeers(std::initializer_list<std::string> peers) {
  std::string missing;
  for (const std::string& peer : peers)
    if (!PeerPresent(peer)) missing += (missing.empty() ? "" : ", ") + peer;
  return missing;
}

// For a test whose cases need the peers named only in part: whether they
// can start; when not, under KESTRIN_REQUIRE_PEERS, a failure naming them,
// while the test goes on with its other cases.
inline bool PeersForSomeCases(std::initializer_list<std::string> peers) {
  const std::string missing = MissingPeers(peers);
  if (missing.empty()) return true;
  if (PeersRequired()) ADD_FAILURE() << "peer missing: " << missing;
  return false;
}

}  // namespace kestrin_test

// In a test body or SetUp: skips the test, or fails it under
// KESTRIN_REQUIRE_PEERS, when any of the peers named cannot start.
#define KESTRIN_NEED_PEERS(...)                                                                 \
  do {                                                                                          \
    const std::string kestrin_missing_peers = ::kestrin_test::MissingPeers({__VA_ARGS__});      \
    if (!kestrin_missing_peers.empty()) {                                                       \
      if (::kestrin_test::PeersRequired()) FAIL() << "peer missing: " << kestrin_missing_peers; \
      GTEST_SKIP() << "peer missing: " << kestrin_missing_peers;                                \
    }                                                                                           \
  } while (false)
