/*
 * Exercises the toolkit's reader/writer lock, its counted start-up and shutdown, alias
 * registration and whole-object cloning. The lock tests run real threads and use the lock's
 * waiting counts to learn when a thread is queued, so order is established by polling and not by
 * guessing at delays. The toolkit tests watch the global tables appear and vanish as the start-up
 * count moves, measured from the count found on entry. The object tests run on the shared fixture,
 * because aliases and path expansion need the toolkit started.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XMPTestSupport.h"
#include "xmp/XMPMeta.h"

namespace {

// Spins (briefly sleeping) until cond holds; fails the test after a while
// instead of hanging.
template <class Cond>
bool WaitFor(Cond cond) {
  // 20000 sleeps of at least 100 microseconds give a condition two seconds or more. Running out
  // merely returns false; it is the caller's ASSERT_TRUE that fails the test.
  for (int i = 0; i < 20000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// Order of events across threads. Get returns a copy made under the mutex, so the main thread can
// compare it while others may still be adding.
class EventLog {
 public:
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> g(m);
    events.push_back(e);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> g(m);
    return events;
  }

 private:
  std::mutex m;
  std::vector<std::string> events;
};

TEST(XMPRWLock, WaitingWriterGoesBeforeLaterReaders) {
  XMP_RWLock lock;
  EventLog log;
  lock.AcquireShared();  // the first reader

  std::thread writer([&] {
    // The guard blocks here while the main thread holds its shared lock. Logging happens inside
    // the guard's scope, so the order of the entries is the order in which the lock was granted.
    XMP_LockGuard guard(lock, kXMP_WriteLock);
    log.Add("writer");
  });
  // The writer must be queued before the reader thread starts; otherwise the reader could join the
  // first one at once and the order would prove nothing.
  ASSERT_TRUE(WaitFor([&] { return lock.WaitingWriters() == 1; }));

  std::thread reader([&] {
    XMP_LockGuard guard(lock, kXMP_ReadLock);
    log.Add("reader");
  });
  // The new reader queues behind the waiting writer even though only readers
  // hold the lock.
  ASSERT_TRUE(WaitFor([&] { return lock.WaitingReaders() == 1; }));
  EXPECT_TRUE(log.Get().empty());

  // Gives back the one shared hold that keeps both threads out. The writer enters first, and the
  // reader follows when the writer's guard ends.
  lock.ReleaseShared();
  writer.join();
  reader.join();
  EXPECT_EQ(log.Get(), (std::vector<std::string>{"writer", "reader"}));
}

TEST(XMPRWLock, ReadersShareWriterWaitsForAll) {
  XMP_RWLock lock;
  std::atomic<bool> writerIn{false};
  lock.AcquireShared();
  // This hold outlives the thread that took it. The main thread later releases both, so the test
  // relies on shared holds being counted and not tied to a thread.
  std::thread second([&] { lock.AcquireShared(); });  // does not block on the first
  second.join();

  std::thread writer([&] {
    lock.AcquireExclusive();
    writerIn = true;
    lock.ReleaseExclusive();
  });
  ASSERT_TRUE(WaitFor([&] { return lock.WaitingWriters() == 1; }));
  lock.ReleaseShared();
  // Two holds minus one leaves one, so the writer is still queued. The next release brings the
  // count to zero and lets it in.
  EXPECT_EQ(lock.WaitingWriters(), 1);  // one reader still holds
  EXPECT_FALSE(writerIn);
  lock.ReleaseShared();
  writer.join();
  EXPECT_TRUE(writerIn);

  // Free again for both kinds.
  XMP_LockGuard guard(lock, kXMP_WriteLock);
  guard.Release();
  guard.Acquire(lock, kXMP_ReadLock);
}

TEST(XMPRWLock, WritersExcludeEachOtherUnderLoad) {
  XMP_RWLock lock;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // About a third of the passes write, and adding t staggers them so that threads meet in
        // mixed roles.
        if ((i + t) % 3 == 0) {
          XMP_LockGuard guard(lock, kXMP_WriteLock);
          // Reading and storing in separate steps widens the gap in which an overlapping writer
          // would lose an increment and leave counter too low.
          int seen = counter;
          counter = seen + 1;
        } else {
          XMP_LockGuard guard(lock, kXMP_ReadLock);
          // volatile keeps the compiler from dropping a read whose result is unused.
          volatile int seen = counter;
          (void)seen;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  int expected = 0;
  for (int t = 0; t < 4; ++t) {
    // Counts the writing passes with the same test as the threads: 667, 666, 667 and 667 for t = 0
    // to 3, so counter must end at 2667.
    for (int i = 0; i < 2000; ++i) expected += (i + t) % 3 == 0;
  }
  EXPECT_EQ(counter, expected);
}

TEST(XMPToolkit, NestedStartUpAndShutDown) {
  // The count need not be zero here, since other code in the process may hold the toolkit started.
  // The checks are therefore relative to base.
  const XMP_Int32 base = XMP_ToolkitInitCount();
  ASSERT_TRUE(XMP_InitializeToolkit());
  XMP_NamespaceTable* table = sNamespaceTable;
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(XMP_InitializeToolkit());
  EXPECT_EQ(sNamespaceTable, table);  // the second start-up only counts
  EXPECT_EQ(XMP_ToolkitInitCount(), base + 2);

  XMP_TerminateToolkit();
  // One of the two start-ups is still open, so the tables must survive this shutdown with their
  // contents intact.
  ASSERT_NE(sNamespaceTable, nullptr);
  EXPECT_TRUE(sNamespaceTable->PrefixOf(kXMP_NS_DC));
  EXPECT_EQ(*sXDefaultName, "x-default");
  EXPECT_NE(sAliasMap, nullptr);
  EXPECT_EQ(sPlaceholderSchema->name, "dummy:schema/");

  XMP_TerminateToolkit();
  EXPECT_EQ(XMP_ToolkitInitCount(), base);
  // The globals go away with the last owner, so their teardown can be checked just when nobody
  // held the toolkit before this test.
  if (base == 0) {
    EXPECT_EQ(sNamespaceTable, nullptr);
    EXPECT_EQ(sAliasMap, nullptr);
    EXPECT_EQ(sXDefaultName, nullptr);
    EXPECT_EQ(sPlaceholderSchema, nullptr);
    XMP_TerminateToolkit();  // one too many: harmless
    EXPECT_EQ(XMP_ToolkitInitCount(), 0);
    ASSERT_TRUE(XMP_InitializeToolkit());  // and a later start-up builds afresh
    EXPECT_NE(sNamespaceTable, nullptr);
    XMP_TerminateToolkit();
  }
}

TEST(XMPToolkit, StartUpCountSurvivesConcurrentOwners) {
  const XMP_Int32 base = XMP_ToolkitInitCount();
  std::vector<std::thread> owners;
  for (int t = 0; t < 4; ++t) {
    owners.emplace_back([] {
      // Each pass nets one start-up (+1, -1, +1), so 4 threads of 200 passes leave 800 open. Early
      // on the count can fall back to zero while another thread is starting up, which sets
      // teardown against construction.
      for (int i = 0; i < 200; ++i) {
        XMP_InitializeToolkit();
        XMP_TerminateToolkit();
        XMP_InitializeToolkit();
      }
    });
  }
  for (auto& t : owners) t.join();
  EXPECT_EQ(XMP_ToolkitInitCount(), base + 800);
  EXPECT_NE(sNamespaceTable, nullptr);
  for (int i = 0; i < 800; ++i) XMP_TerminateToolkit();
  EXPECT_EQ(XMP_ToolkitInitCount(), base);
}

using XMPMetaObject = XMPToolkitTest;

TEST_F(XMPMetaObject, AliasRegistrationAgreesOrFails) {
  // Same alias, same form: nothing changes.
  XMPMeta::RegisterAlias(kXMP_NS_XMP, "Author", kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered);
  // The stored path holds the schema at index 0, the property at 1 and, for an alias to an array
  // item, the item selector at 2.
  const XMP_ExpandedPath& author = sAliasMap->at("xmp:Author");
  ASSERT_EQ(author.size(), 3u);
  EXPECT_EQ(author[1].options & kXMP_PropArrayFormMask, 0x600u);
  EXPECT_EQ(author[2].step, "[1]");
  // An alias to an alt-text array selects the default-language item by its qualifier, where an
  // ordered array uses the first position.
  EXPECT_EQ(sAliasMap->at("gravenmor:Title")[2].step, "[?xml:lang=\"x-default\"]");
  EXPECT_EQ(sAliasMap->at("gravenmor:Title")[1].options & kXMP_PropArrayFormMask, 0x1E00u);

  // Each row departs in one respect from the registration that succeeded above: the form, the
  // target name, a target that is itself a path, or a flag that is no array form.
  const struct {
    XMP_StringPtr actualNS;
    const char* actual;
    XMP_OptionBits form;
    XMP_Int32 id;
    const char* message;
  } cases[] = {
      {kXMP_NS_DC, "creator", 0, kXMPErr_BadParam, "Mismatch with existing alias array form"},
      {kXMP_NS_DC, "title", 0x400, kXMPErr_BadParam, "Mismatch with existing actual name"},
      {kXMP_NS_DC, "creator[1]", 0x400, kXMPErr_BadXPath, "Alias and actual property names must be simple"},
      {kXMP_NS_DC, "creator", kXMP_PropValueIsStruct, kXMPErr_BadOptions, "Only array form flags are allowed"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(RaisesXMPError([&] { XMPMeta::RegisterAlias(kXMP_NS_XMP, "Author", c.actualNS, c.actual, c.form); },
                               c.id, c.message))
        << c.message;
  }

  // An alias of an alias points at the final property.
  XMPMeta::RegisterAlias(kXMP_NS_EXIF, "Owner", kXMP_NS_XMP, "Authors", 0);
  // Authors stands for the whole dc:creator array, so the chain collapses to that property. Author
  // already ends in an item, and asking for an array form on top would need an item inside an
  // item, which is refused below.
  EXPECT_EQ(sAliasMap->at("exif:Owner")[1].step, "dc:creator");
  EXPECT_TRUE(RaisesXMPError(
      [&] { XMPMeta::RegisterAlias(kXMP_NS_EXIF, "First", kXMP_NS_XMP, "Author", kXMP_PropArrayIsOrdered); },
      kXMPErr_BadParam, "Can't alias an array item to an array item"));
}

TEST_F(XMPMetaObject, CloneCopiesEverythingAndResetsTarget) {
  XMPMeta source;
  source.tree.name = "about";
  XMP_ExpandedPath path;
  ExpandPath(kXMP_NS_DC, "dc:format", &path);
  XMP_Node* format = FindPathNode(&source.tree, path, true);
  ExpandPath(kXMP_NS_DC, "dc:format/?xml:lang", &path);
  FindPathNode(&source.tree, path, true);  // an empty qualifier
  ExpandPath(kXMP_NS_DC, "dc:empty", &path);
  FindPathNode(&source.tree, path, true);
  // Non-zero, so that the 0 expected in the target shows the value is not carried over.
  source.writerToolkitVersion = 7;

  XMPMeta target;
  // Content that must be gone afterwards: the target ends with the dc schema alone.
  ExpandPath(kXMP_NS_EXIF, "exif:Old", &path);
  FindPathNode(&target.tree, path, true);
  source.Clone(&target);

  EXPECT_EQ(target.tree.name, "about");
  EXPECT_EQ(target.writerToolkitVersion, 0u);
  ASSERT_EQ(target.tree.children.size(), 1u);
  const XMP_Node* schema = target.tree.children[0];
  // A copied node has to point at its new parent; a pointer left at the source tree would dangle
  // once the source is destroyed.
  EXPECT_EQ(schema->parent, &target.tree);
  ASSERT_EQ(schema->children.size(), 2u);
  EXPECT_EQ(schema->children[0]->options, format->options);
  EXPECT_EQ(schema->children[0]->qualifiers.size(), 1u);
  EXPECT_EQ(schema->children[1]->name, "dc:empty");

  EXPECT_TRUE(RaisesXMPError([&] { source.Clone(nullptr); }, kXMPErr_BadParam, "Null clone pointer"));
}

}  // namespace

namespace {

TEST(XMPRWLock, PairsInOppositeOrdersDoNotDeadlock) {
  XMP_RWLock a, b;
  std::atomic<int> done{0};
  auto copy = [&](XMP_RWLock& source, XMP_RWLock& dest) {
    for (int i = 0; i < 3000; ++i) {
      // The guards start out empty and give up their locks at the end of each pass, so the two
      // threads contend afresh 3000 times.
      XMP_LockGuard sourceGuard, destGuard;
      XMP_AcquirePair(sourceGuard, source, kXMP_ReadLock, destGuard, dest, kXMP_WriteLock);
    }
    ++done;
  };
  // One thread reads a and writes b, the other reads b and writes a. If each took its source first
  // and then waited for its target, both could wait for ever, and the joins below would hang
  // rather than report a failure.
  std::thread forth(copy, std::ref(a), std::ref(b));
  std::thread back(copy, std::ref(b), std::ref(a));
  forth.join();
  back.join();
  EXPECT_EQ(done, 2);

  // One object named twice is locked once, exclusively.
  XMP_LockGuard g1, g2;
  XMP_AcquirePair(g1, a, kXMP_ReadLock, g2, a, kXMP_WriteLock);
  EXPECT_TRUE(g1.Holds());
  // The second guard stays empty, so the single hold is released once when both guards go out of
  // scope.
  EXPECT_FALSE(g2.Holds());
}

}  // namespace
