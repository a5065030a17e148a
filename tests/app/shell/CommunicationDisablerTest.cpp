#include <gtest/gtest.h>

#include "app/shell/CommunicationDisabler.h"

namespace {

class CountingListener : public Tarvo::CListener {
 public:
  void HandleBroadcast(const Tarvo::CBroadcast&, Tarvo::CBroadcaster*) override { ++heard; }
  int heard = 0;
};

TEST(CommunicationDisabler, MutesWhileAliveAndRestoresOnlyWhatItSwitchedOff) {
  Tarvo::CBroadcaster broadcaster;
  CountingListener listener;
  broadcaster.AddListener(&listener);
  const Tarvo::CBroadcast change(Tarvo::CObjID("Project/Messaging/ActiveImageChanged"));
  {
    kst::CommunicationDisabler outer(&broadcaster, &listener);
    EXPECT_TRUE(broadcaster.Broadcast(change));  // muted, and still answers true
    EXPECT_EQ(listener.heard, 0);
    {
      kst::CommunicationDisabler inner(&broadcaster);
      EXPECT_FALSE(broadcaster.IsBroadcasting());
    }
    // The inner guard found it off and left it off.
    EXPECT_FALSE(broadcaster.IsBroadcasting());
    EXPECT_FALSE(listener.IsListening());
  }
  EXPECT_TRUE(broadcaster.IsBroadcasting());
  EXPECT_TRUE(listener.IsListening());
  broadcaster.Broadcast(change);
  EXPECT_EQ(listener.heard, 1);

  // What was off before the guard stays off after it.
  listener.DisableListening();
  { kst::CommunicationDisabler guard(&listener); }
  EXPECT_FALSE(listener.IsListening());
  // Nulls do nothing.
  { kst::CommunicationDisabler guard(nullptr, nullptr); }
}

}  // namespace
