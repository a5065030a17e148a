/*
 * Checks the allocation layer, its recursive lock and the PackBits coder. A failed allocation asks
 * an existing virtual heap to purge, is tried once more, and then ends in a system error with code
 * 14. A fake heap that only records purge requests makes this path visible. The PackBits tests
 * decode and encode small known packets, feed in truncated input and finish with a long round
 * trip.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "framework/core/data/CCriticalSection.h"
#include "framework/core/data/Memory.h"
#include "framework/core/data/PackBits.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CService.h"

// Absurd allocations must come back as null, not abort the sanitizer run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace Tarvo {
namespace {

// Too large for any heap to grant, yet far enough below SIZE_MAX that a small addition for a
// header does not wrap around to a small size.
constexpr std::size_t kAbsurd = SIZE_MAX / 4;

// Notes the size of each purge and frees nothing, so a request that failed before the purge fails
// again after it.
struct FakeHeap : CVirtualHeap {
  std::vector<std::size_t> purges;
  void Purge(std::size_t size) override { purges.push_back(size); }
};

struct FakeHeapService : CServiceT<CVirtualHeap> {
  CVirtualHeap* Create() override { return new FakeHeap; }
};

// Installs the fake service for one test. It is taken out before it is disposed of, so that no
// allocation can reach a heap that is going away.
class VirtualHeapFixture : public ::testing::Test {
 protected:
  void SetUp() override { SetVirtualHeapService(&fService); }
  void TearDown() override {
    SetVirtualHeapService(nullptr);
    fService.Dispose();
  }
  // Get(true) creates the heap on first use. Tests that expect a purge call this first, because a
  // failed allocation does not create one.
  FakeHeap* Heap() { return static_cast<FakeHeap*>(fService.Get(true)); }
  FakeHeapService fService;
};

// Returns 0 when nothing was thrown. An exception of another type passes through and fails the
// test.
std::int32_t ErrorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return 0;
}

TEST(Memory, FailedAllocationsThrowOutOfMemoryWithoutAVirtualHeap) {
  EXPECT_EQ(ErrorCode([] { Alloc(kAbsurd, false); }), 14);
  EXPECT_EQ(ErrorCode([] { Alloc(kAbsurd, true); }), 14);
  void* p = Alloc(16, false);
  // The assignment takes place only if Realloc returns, so after the throw p still points to the
  // old block, which must be freed as usual.
  EXPECT_EQ(ErrorCode([&] { p = Realloc(p, kAbsurd); }), 14);
  EXPECT_NE(p, nullptr);  // the old block stays valid
  Free(p);
  EXPECT_EQ(ErrorCode([] { HeapAllocDirect(kAbsurd, false); }), 14);
}

TEST(Memory, ReallocOfNullAllocatesAndFreeOfNullIsHarmless) {
  void* p = Realloc(nullptr, 32);
  ASSERT_NE(p, nullptr);
  Free(p);
  Free(nullptr);
  char* q = static_cast<char*>(NewPtr(8));
  FreeAndNull(q, 8);
  EXPECT_EQ(q, nullptr);
}

TEST(Memory, MoveBytesWithZeroCountTouchesNothing) {
  MoveBytes(nullptr, nullptr, 0);
  char buffer[6] = "abcde";
  // The regions overlap by three bytes. A plain forward copy would spread the first letter and
  // give "aaaaa".
  MoveBytes(buffer, buffer + 1, 4);  // overlapping, source first
  EXPECT_STREQ(buffer, "aabcd");
}

TEST(Memory, PurgeAmountAddsAClampedSixteenth) {
  struct Case {
    // The extra is size / 16 held between 4096 and 65536. For 1000 it would be 62, so 4096 is
    // added; 160000 gives 10000 as it is; 1600000 would give 100000 and gets 65536.
    std::size_t size, expected;
  } cases[] = {{0, 4096}, {1000, 5096}, {16 * 10000, 160000 + 10000}, {16 * 100000, 1600000 + 65536}};
  for (const Case& c : cases) EXPECT_EQ(PurgeAmount(c.size), c.expected) << c.size;
}

TEST(Memory, ProcessHeapResizeKeepsTheSamePointerForTheSameSize) {
  void* p = HeapAllocate(24, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapSizeOf(p), 24u);
  EXPECT_EQ(HeapResize(p, 24), p);
  static_cast<char*>(p)[0] = 'x';
  // Growing may move the block, so the returned pointer replaces the old one. The contents must
  // come along.
  p = HeapResize(p, 4096);
  EXPECT_EQ(static_cast<char*>(p)[0], 'x');
  EXPECT_EQ(HeapSizeOf(p), 4096u);
  HeapFreeIf(p);
  HeapFreeIf(nullptr);
  EXPECT_EQ(HeapSizeOf(nullptr), 0u);
}

TEST(Memory, GlobalHandlesResizeAndPeek) {
  HGLOBAL h = GlobalAllocate(10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalResize(h, 10), h);
  h = GlobalResize(h, 100);
  EXPECT_EQ(GlobalSizeOf(h), 100u);
  EXPECT_NE(GlobalPeek(h), nullptr);
  EXPECT_EQ(GlobalPeek(nullptr), nullptr);
  EXPECT_EQ(GlobalSizeOf(nullptr), 0u);
  GlobalFreeIf(h);
  GlobalFreeIf(nullptr);
  EXPECT_GT(TotalPhysicalMemory(), 0u);
}

TEST_F(VirtualHeapFixture, AFailureIsRetriedOnceAfterAPurge) {
  Heap();
  int calls = 0;
  // The first call throws, the heap is asked for 5000 bytes, and the second call's 7 is returned.
  const int result = detail::WithPurgeRetry(5000, [&] {
    if (++calls == 1) throw CSystemError(14);
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Heap()->purges, std::vector<std::size_t>{5000});
}

TEST_F(VirtualHeapFixture, ASecondFailurePassesAsOutOfMemory) {
  Heap();
  EXPECT_EQ(ErrorCode([] { Alloc(kAbsurd, false); }), 14);
  // One entry means one purge for the two attempts. The size passed on is the request itself,
  // without the extra that PurgeAmount adds.
  EXPECT_EQ(Heap()->purges, std::vector<std::size_t>{kAbsurd});
}

TEST_F(VirtualHeapFixture, AFailedResizePurgesOnceAndKeepsTheOldBlock) {
  Heap();
  auto* p = static_cast<char*>(Realloc(nullptr, 16));
  p[0] = 'k';
  EXPECT_EQ(ErrorCode([&] { p = static_cast<char*>(Realloc(p, kAbsurd)); }), 14);
  EXPECT_EQ(Heap()->purges, std::vector<std::size_t>{kAbsurd});
  EXPECT_EQ(p[0], 'k');
  Free(p);
}

TEST_F(VirtualHeapFixture, AHeapThatWasNeverCreatedIsNotAsked) {
  EXPECT_EQ(FindVirtualHeap(), nullptr);
  EXPECT_EQ(ErrorCode([] { Alloc(kAbsurd, false); }), 14);
  // The failure must not have created a heap on the way; looking for one and creating one are
  // separate steps.
  EXPECT_EQ(FindVirtualHeap(), nullptr);
}

TEST(CriticalSection, GuardsACounterAcrossThreads) {
  CCriticalSection section;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CCriticalSectionLock lock(&section);
        // The same thread enters twice, which would hang on a lock that is not recursive. The
        // counter is a plain long, so the total of 4 times 10000 depends on the lock alone.
        CCriticalSectionLock again(&section);  // recursive, like Win32's
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  // A null section is accepted, and the guard then locks nothing.
  CCriticalSectionLock none(nullptr);
}

// PackBits

std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& in, std::size_t length, std::size_t* used = nullptr) {
  // Asks for exactly length bytes of output. The number of input bytes read goes to used if the
  // caller passed it.
  std::vector<std::uint8_t> out(length);
  const std::size_t consumed = PackBitsDecode(in.data(), in.size(), out.data(), length);
  if (used) *used = consumed;
  return out;
}

std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& in) {
  // The buffer is made for the worst case first and then cut to the length the encoder reports.
  std::vector<std::uint8_t> out(PackBitsMaxEncodedSize(in.size()));
  out.resize(PackBitsEncode(in.data(), out.data(), in.size()));
  return out;
}

TEST(PackBits, DecodesRunsLiteralsAndSkipsTheNoOpHeader) {
  struct Case {
    std::vector<std::uint8_t> in;
    std::size_t length;
    std::vector<std::uint8_t> out;
    std::size_t consumed;
  } cases[] = {
      {{0xFE, 0x41}, 3, {0x41, 0x41, 0x41}, 2},
      {{0x02, 1, 2, 3}, 3, {1, 2, 3}, 4},
      {{0x80, 0x00, 9}, 1, {9}, 3},
      {{0x00, 7, 0xFF, 8}, 3, {7, 8, 8}, 4},
      // A run longer than what is asked for is cut, not written past the end.
      {{0x81, 5}, 2, {5, 5}, 2},
      {{0x03, 1, 2, 3, 4}, 2, {1, 2}, 5},
  };
  for (const Case& c : cases) {
    std::size_t used = 0;
    EXPECT_EQ(Decode(c.in, c.length, &used), c.out);
    EXPECT_EQ(used, c.consumed);
  }
}

TEST(PackBits, TruncatedInputIsAnErrorNotAnOverread) {
  // The cases are no input, a header that promises six bytes but has two, a run without its byte,
  // and headers that produce nothing. Each runs out before the four bytes asked for.
  const std::vector<std::vector<std::uint8_t>> inputs = {{}, {0x05, 1, 2}, {0xFE}, {0x80, 0x80}};
  for (const auto& in : inputs) EXPECT_THROW(Decode(in, 4), CError);
}

TEST(PackBits, EncodesRepeatsLiteralsAndPairs) {
  // 0xFC is -4, so five copies. A pair is packed as a run when it stands alone, and a literal ends
  // where a run of three begins.
  EXPECT_EQ(Encode({7, 7, 7, 7, 7}), (std::vector<std::uint8_t>{0xFC, 7}));
  EXPECT_EQ(Encode({7, 7}), (std::vector<std::uint8_t>{0xFF, 7}));
  EXPECT_EQ(Encode({1, 2, 3}), (std::vector<std::uint8_t>{0x02, 1, 2, 3}));
  EXPECT_EQ(Encode({1, 2, 2, 2}), (std::vector<std::uint8_t>{0x00, 1, 0xFE, 2}));
  EXPECT_TRUE(Encode({}).empty());
}

TEST(PackBits, RoundTripsLongMixedData) {
  std::vector<std::uint8_t> data;
  // Seven zeros alternate with fourteen changing bytes, which mixes runs and literals. The 300
  // equal bytes at the end exceed the 128 that one packet can repeat, so the encoder has to split
  // them.
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<std::uint8_t>((i / 7) % 3 == 0 ? 0 : i * 31));
  data.insert(data.end(), 300, 0xAA);
  const auto packed = Encode(data);
  EXPECT_LE(packed.size(), PackBitsMaxEncodedSize(data.size()));
  std::size_t used = 0;
  EXPECT_EQ(Decode(packed, data.size(), &used), data);
  EXPECT_EQ(used, packed.size());
}

}  // namespace
}  // namespace Tarvo
