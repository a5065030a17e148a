/*
 * Exercises the two-way link between broadcasters and listeners, and above all what happens when
 * that link changes while a broadcast is being delivered. Recorder appends its letter to a string
 * shared by the listeners of a test, so the final string gives both who heard and in what order.
 * Its fAction then runs inside the delivery, where it throws, edits the listener list, or destroys
 * a listener or the broadcaster itself. Each log is declared before the objects that write to it
 * and so outlives them, since a dying broadcaster still sends a last message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "framework/core/messaging/CBroadcaster.h"

namespace Tarvo {
namespace {

// Records what it hears into a shared log and may act while hearing it.
class Recorder : public CListener {
 public:
  Recorder(char name, std::string* log) : fName(name), fLog(log) {}
  void HandleBroadcast(const CBroadcast& broadcast, CBroadcaster*) override {
    *fLog += fName;
    // Letter and broadcast are stored before the action runs, because an action may throw or may
    // look at fLast to decide what to do.
    fLast = broadcast;
    if (fAction) fAction();
  }
  std::function<void()> fAction;
  CBroadcast fLast;

 private:
  char fName;
  // Not owned; the string has to outlive the recorder.
  std::string* fLog;
};

TEST(Broadcaster, LinksBothSidesOnce) {
  std::string log;
  CBroadcaster broadcaster;
  Recorder a('a', &log);
  broadcaster.AddListener(&a);
  broadcaster.AddListener(&a);
  broadcaster.AddListener(nullptr);
  EXPECT_EQ(broadcaster.CountListeners(), 1u);
  EXPECT_TRUE(a.HasBroadcaster(&broadcaster));
  int object = 0;
  const auto value = reinterpret_cast<std::intptr_t>(&object);
  EXPECT_TRUE(broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed"), value)));
  EXPECT_EQ(log, "a");
  EXPECT_EQ(a.fLast.GetValue(), value);  // full pointer width survives
  // First the listener is deaf while the broadcaster speaks, then the reverse; neither call may
  // add to the log.
  a.DisableListening();
  broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed")));
  broadcaster.DisableBroadcasting();
  a.EnableListening();
  // A silenced broadcaster still reports success, since no listener threw.
  EXPECT_TRUE(broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed"))));
  EXPECT_EQ(log, "a");
  broadcaster.RemoveListener(&a);
  EXPECT_FALSE(a.HasBroadcaster(&broadcaster));
  EXPECT_EQ(broadcaster.CountListeners(), 0u);
}

TEST(Broadcaster, GuardedBroadcastReachesEveryoneAndReportsAThrow) {
  std::string log;
  CBroadcaster broadcaster;
  Recorder a('a', &log), b('b', &log), c('c', &log);
  b.fAction = [] { throw std::runtime_error("listener failed"); };
  for (Recorder* r : {&a, &b, &c}) broadcaster.AddListener(r);
  EXPECT_FALSE(broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed"), CObjID(), CBroadcast::kGuarded, 0)));
  EXPECT_EQ(log, "abc");
  log.clear();
  // Without kGuarded the exception leaves Broadcast at once, so c is not reached.
  EXPECT_THROW(broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed"))), std::runtime_error);
  EXPECT_EQ(log, "ab");
}

TEST(Broadcaster, ListenersEditingTheListMidBroadcast) {
  struct Case {
    const char* name;
    // Acts when 'b' hears the broadcast.
    std::function<void(CBroadcaster&, Recorder&, Recorder&, Recorder&, Recorder&)> action;
    // Letters in the order heard. A listener removed before its turn is skipped, one added during
    // the walk waits for the next broadcast, and removing an earlier one must not make the walk
    // skip or repeat a neighbour.
    const char* heard;
  };
  const Case cases[] = {
      {"b removes itself",
       [](CBroadcaster& br, Recorder&, Recorder& b, Recorder&, Recorder&) { br.RemoveListener(&b); }, "abcd"},
      {"b removes a", [](CBroadcaster& br, Recorder& a, Recorder&, Recorder&, Recorder&) { br.RemoveListener(&a); },
       "abcd"},
      {"b removes c", [](CBroadcaster& br, Recorder&, Recorder&, Recorder& c, Recorder&) { br.RemoveListener(&c); },
       "abd"},
      {"b adds e", [](CBroadcaster& br, Recorder&, Recorder&, Recorder&, Recorder& e) { br.AddListener(&e); }, "abcd"},
      {"b removes everyone",
       [](CBroadcaster& br, Recorder& a, Recorder& b, Recorder& c, Recorder&) {
         br.RemoveListener(&a);
         br.RemoveListener(&b);
         br.RemoveListener(&c);
       },
       "abd"},
  };
  // The actions take the recorders as parameters because each round builds a new set, long after
  // the table was filled.
  for (const Case& c : cases) {
    std::string log;
    CBroadcaster broadcaster;
    Recorder ra('a', &log), rb('b', &log), rc('c', &log), rd('d', &log), re('e', &log);
    for (Recorder* r : {&ra, &rb, &rc, &rd}) broadcaster.AddListener(r);
    bool acted = false;
    rb.fAction = [&] {
      if (acted) return;
      acted = true;
      c.action(broadcaster, ra, rb, rc, re);
    };
    broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed")));
    EXPECT_EQ(log, c.heard) << c.name;
  }
}

TEST(Broadcaster, ListenerDeletedByAnotherIsNotCalled) {
  std::string log;
  CBroadcaster broadcaster;
  Recorder a('a', &log);
  // Held by pointer so that a can destroy it in the middle of the walk, just before its turn.
  auto b = std::make_unique<Recorder>('b', &log);
  Recorder c('c', &log);
  broadcaster.AddListener(&a);
  broadcaster.AddListener(b.get());
  broadcaster.AddListener(&c);
  a.fAction = [&] { b.reset(); };
  broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed")));
  EXPECT_EQ(log, "ac");
  // The destroyed listener took itself off the list.
  EXPECT_EQ(broadcaster.CountListeners(), 2u);
}

TEST(Broadcaster, EitherSideMayGoFirst) {
  std::string log;
  Recorder a('a', &log);
  {
    CBroadcaster broadcaster;
    broadcaster.AddListener(&a);
    {
      Recorder b('b', &log);
      broadcaster.AddListener(&b);
    }
    EXPECT_EQ(broadcaster.CountListeners(), 1u);
    broadcaster.Broadcast(CBroadcast(CObjID("Test/Broadcast/Changed")));
    EXPECT_EQ(log, "a");
  }
  // The second letter comes from the broadcaster's destructor, which announces its end to the
  // listeners still linked.
  EXPECT_EQ(log, "aa");
  EXPECT_EQ(a.fLast.GetWhat(), BroadcasterDisposedID());
  EXPECT_EQ(a.fLast.GetOptions(), CBroadcast::kGuarded);
  EXPECT_FALSE(a.HasBroadcaster(nullptr));
}

// A listener that destroys the broadcaster ends the walk there, whether it
// does so in a guarded broadcast or in one nested inside another; the rest
// hear only the broadcaster's last word. ASan sees any read of the dead object.
TEST(Broadcaster, DestroyedByItsListenerMidBroadcast) {
  for (const bool guarded : {false, true}) {
    for (const bool nested : {false, true}) {
      std::string log;
      auto broadcaster = std::make_unique<CBroadcaster>();
      Recorder a('a', &log), b('b', &log), c('c', &log);
      broadcaster->AddListener(&a);
      broadcaster->AddListener(&b);
      broadcaster->AddListener(&c);
      const CBroadcast changed(CObjID("Test/Broadcast/Changed"), CObjID(),
                               guarded ? std::uint32_t(CBroadcast::kGuarded) : 0u, 0);
      int depth = 0;
      a.fAction = [&] {
        // The depth test lets the outer delivery alone start a nested one; without it a would
        // recurse without end.
        if (nested && depth++ == 0) broadcaster->Broadcast(changed);
      };
      b.fAction = [&] {
        // reset() clears the pointer before it deletes the object, and b hears the disposal
        // message during that deletion, so both tests keep b from acting a second time.
        if (broadcaster && b.fLast.GetWhat() != BroadcasterDisposedID()) broadcaster.reset();
      };
      // The unique_ptr is null by the time Broadcast returns. After that call the test uses raw as
      // an address to look up and does not dereference it.
      CBroadcaster* raw = broadcaster.get();
      EXPECT_TRUE(raw->Broadcast(changed));
      EXPECT_EQ(broadcaster, nullptr);
      // a (twice when nested), b, then the last word to a, b and c.
      EXPECT_EQ(log, nested ? "aababc" : "ababc") << guarded << nested;
      EXPECT_EQ(c.fLast.GetWhat(), BroadcasterDisposedID());
      EXPECT_FALSE(a.HasBroadcaster(raw));
      EXPECT_FALSE(c.HasBroadcaster(raw));
    }
  }
}

// A listener whose own side cannot be recorded leaves the broadcaster as it was.
TEST(Broadcaster, AddingIsAtomic) {
  struct Refusing : CListener {
    void AddBroadcaster(CBroadcaster*) override { throw std::runtime_error("no room"); }
  } refusing;
  CBroadcaster broadcaster;
  // AddListener has to undo its own half of the link, or the list would hold a listener that does
  // not know the broadcaster.
  EXPECT_THROW(broadcaster.AddListener(&refusing), std::runtime_error);
  EXPECT_EQ(broadcaster.CountListeners(), 0u);
}

}  // namespace
}  // namespace Tarvo
