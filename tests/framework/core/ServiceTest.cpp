/*
 * Covers services that create their instance on demand and enter a common list, which DisposeAll
 * empties from newest to oldest. Instances write to a global log as they are destroyed, and the
 * tests compare that log to see what was destroyed and in which order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/messaging/CService.h"

namespace Tarvo {
namespace {

std::vector<std::string> gDisposed;

// The number makes each instantiation a separate type with its own log entry.
template <int N>
struct Thing {
  ~Thing() { gDisposed.push_back("thing" + std::to_string(N)); }
};

struct Refusing : CServiceT<Thing<9>> {
  Thing<9>* Create() override { return nullptr; }
};

struct Throwing {
  Throwing() { throw 42; }
};

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Disposing comes before clearing, because leftover instances would write to the log.
    CService::DisposeAll();
    gDisposed.clear();
  }
  void TearDown() override { CService::DisposeAll(); }
};

TEST_F(ServiceFixture, GetWithoutCreateMakesNothing) {
  CServiceT<Thing<1>> service;
  EXPECT_EQ(service.Get(false), nullptr);
  EXPECT_EQ(service.Get(false), nullptr);
  Thing<1>* made = service.Get(true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(service.Get(false), made);
}

// Disposal destroys the instances but leaves the service objects usable. The second round lists
// only b, so only "thing2" is logged.
TEST_F(ServiceFixture, DisposedNewestFirstAndCreatedAgainAfterwards) {
  CServiceT<Thing<1>> a;
  CServiceT<Thing<2>> b;
  CServiceT<Thing<3>> c;
  a.Get(true);
  b.Get(true);
  c.Get(true);
  CService::DisposeAll();
  EXPECT_EQ(gDisposed, (std::vector<std::string>{"thing3", "thing2", "thing1"}));
  EXPECT_EQ(b.Get(false), nullptr);
  gDisposed.clear();
  EXPECT_NE(b.Get(true), nullptr);
  CService::DisposeAll();
  EXPECT_EQ(gDisposed, std::vector<std::string>{"thing2"});
}

// On an empty service Reset creates nothing; otherwise it destroys the old instance and makes a
// new one at once.
TEST_F(ServiceFixture, ResetReplacesOnlyAPresentInstance) {
  CServiceT<Thing<4>> service;
  service.Reset();
  EXPECT_EQ(service.Get(false), nullptr);
  service.Get(true);
  service.Reset();
  EXPECT_EQ(gDisposed, std::vector<std::string>{"thing4"});
  EXPECT_NE(service.Get(false), nullptr);
}

// Neither a null result nor an exception from creation may leave an entry for DisposeAll to visit.
TEST_F(ServiceFixture, FailedCreationListsNothing) {
  Refusing refusing;
  EXPECT_EQ(refusing.Get(true), nullptr);
  CServiceT<Throwing> throwing;
  EXPECT_THROW(throwing.Get(true), int);
  CService::DisposeAll();
  EXPECT_TRUE(gDisposed.empty());
}

TEST_F(ServiceFixture, AServiceObjectLeavingScopeUnlistsItself) {
  {
    CServiceT<Thing<5>> shortLived;
    shortLived.Get(true);
  }
  CService::DisposeAll();  // must not touch the destroyed service
  // A single entry: the service destroyed its instance on leaving scope, and DisposeAll added
  // nothing.
  EXPECT_EQ(gDisposed, std::vector<std::string>{"thing5"});
}

}  // namespace
}  // namespace Tarvo
