// The tests' rule for independent programs they check against
// (tests/support/Peers.h): a peer that cannot start skips its test, or fails
// it naming the peer where KESTRIN_REQUIRE_PEERS asks for every check; a
// peer that can start lets the test go on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "tests/support/Peers.h"

namespace {

// KESTRIN_REQUIRE_PEERS set to `value` (unset when empty) for one scope.
class RequirePeers {
 public:
  explicit RequirePeers(const char* value) {
    if (const char* old = getenv("KESTRIN_REQUIRE_PEERS")) fOld = old;
    if (*value)
      setenv("KESTRIN_REQUIRE_PEERS", value, 1);
    else
      unsetenv("KESTRIN_REQUIRE_PEERS");
  }
  ~RequirePeers() {
    if (fOld)
      setenv("KESTRIN_REQUIRE_PEERS", fOld->c_str(), 1);
    else
      unsetenv("KESTRIN_REQUIRE_PEERS");
  }

 private:
  std::optional<std::string> fOld;
};

bool gReachedTheCheck = false;

void NeedAbsentPeer() {
  gReachedTheCheck = false;
  KESTRIN_NEED_PEERS("sh", "kestrin-absent-peer", "/nonexistent/kestrin-absent-peer");
  gReachedTheCheck = true;
}

void NeedPresentPeers() {
  gReachedTheCheck = false;
  KESTRIN_NEED_PEERS("sh", "/bin/sh", "/usr", "python3:sys");
  gReachedTheCheck = true;
}

// What one call reported: the part results it recorded, caught in
// `results` instead of becoming this test's.
void Report(void (*call)(), testing::TestPartResultArray& results) {
  testing::ScopedFakeTestPartResultReporter catcher(
      testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
  call();
}

TEST(AbsentPrograms, AMissingPeerSkipsOrUnderTheRequirementFailsNamingEachMissingOne) {
  const struct {
    const char* require;
    testing::TestPartResult::Type reported;
  } cases[] = {{"", testing::TestPartResult::kSkip},
               {"0", testing::TestPartResult::kSkip},
               {"1", testing::TestPartResult::kFatalFailure},
               {"yes", testing::TestPartResult::kFatalFailure}};
  for (const auto& c : cases) {
    RequirePeers require(c.require);
    EXPECT_EQ(kestrin_test::PeersRequired(), c.reported == testing::TestPartResult::kFatalFailure) << c.require;
    testing::TestPartResultArray results;
    Report(&NeedAbsentPeer, results);
    EXPECT_FALSE(gReachedTheCheck) << c.require;
    ASSERT_EQ(results.size(), 1) << c.require;
    EXPECT_EQ(results.GetTestPartResult(0).type(), c.reported) << c.require;
    EXPECT_NE(std::string(results.GetTestPartResult(0).message())
                  .find("peer missing: kestrin-absent-peer, /nonexistent/kestrin-absent-peer"),
              std::string::npos)
        << results.GetTestPartResult(0).message();
  }
}

void SomeCasesNeedAnAbsentPeer() { gReachedTheCheck = !kestrin_test::PeersForSomeCases({"kestrin-absent-peer"}); }

// A test whose other cases need no peer goes on without it, failing under
// the requirement.
TEST(AbsentPrograms, CasesWithoutTheirPeerAreLeftOutOrUnderTheRequirementFail) {
  for (const char* require : {"", "1"}) {
    RequirePeers set(require);
    testing::TestPartResultArray results;
    Report(&SomeCasesNeedAnAbsentPeer, results);
    EXPECT_TRUE(gReachedTheCheck) << require;
    ASSERT_EQ(results.size(), *require ? 1 : 0) << require;
    if (*require) {
      EXPECT_EQ(results.GetTestPartResult(0).type(), testing::TestPartResult::kNonFatalFailure);
      EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("peer missing: kestrin-absent-peer"),
                std::string::npos);
    }
  }
}

TEST(AbsentPrograms, PeersThatCanStartLetTheTestGoOn) {
  for (const char* require : {"", "1"}) {
    RequirePeers set(require);
    testing::TestPartResultArray results;
    Report(&NeedPresentPeers, results);
    EXPECT_EQ(results.size(), 0) << require;
    EXPECT_TRUE(gReachedTheCheck) << require;
  }
  // A module the system's interpreter cannot import is missing.
  EXPECT_FALSE(kestrin_test::PeerPresent("python3:kestrin_absent_module"));
}

}  // namespace
