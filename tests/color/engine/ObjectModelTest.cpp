// Pooled objects and the purge queue, allocation, stack reserve, kernel
// chunks and the kernel table, and buffer descriptors.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/transforms/ZelvBufferLayout.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_test;

namespace {

// An object with droppable working memory of a given size.
class Working : public ZelvPooled {
 public:
  Working(ZelvGlobals* c, uint64_t bytes) : ZelvPooled(c, nullptr), bytes_(bytes) {}
  uint64_t MemoryUsed() const override { return bytes_; }
  // Lock and Unlock only count calls, so the test can tell when the pool asks for working memory
  // and when it drops it.
  void Lock() override { ++locks; }
  void Unlock() override { ++unlocks; }
  int locks = 0, unlocks = 0;

 private:
  uint64_t bytes_;
};
}  // namespace

TEST(ZelvObjects, PurgeQueue) {
  Context c;
  auto make = [&](uint64_t bytes) { return ZelvNew<Working>(c.get()->Allocator(), c.get(), bytes); };
  Working* none = make(0);
  Working* huge = make(0x80001);
  // Neither size stays queued: 0 bytes leaves nothing to keep, and 0x80001 is dropped at once.
  // Each EndUse therefore unlocks immediately, and two rounds give two locks, two unlocks and a
  // zero stamp.
  for (Working* w : {none, huge}) {
    w->BeginUse();
    w->EndUse();
    w->BeginUse();
    w->EndUse();
    EXPECT_EQ(w->locks, 2);
    EXPECT_EQ(w->unlocks, 2);
    EXPECT_EQ(w->PurgeStamp(), 0u);
  }
  // Two of these total 0x60000 bytes and stay queued. The third EndUse brings the total to
  // 0x90000, which pushes out t[0], the first one released.
  Working* t[3] = {make(0x30000), make(0x30000), make(0x30000)};
  for (Working* w : t) {
    w->BeginUse();
    w->EndUse();
  }
  EXPECT_EQ(t[0]->unlocks, 1);  // oldest purged
  EXPECT_EQ(t[0]->PurgeStamp(), 0u);
  EXPECT_EQ(t[1]->unlocks, 0);
  EXPECT_NE(t[1]->PurgeStamp(), 0u);
  EXPECT_NE(t[2]->PurgeStamp(), 0u);
  // Back in use before its purge: no rebuild.
  t[1]->BeginUse();
  EXPECT_EQ(t[1]->locks, 1);
  EXPECT_EQ(t[1]->PurgeStamp(), 0u);
  // Uses nest: two BeginUse calls and one EndUse leave the count above zero, so the object is
  // still held.
  t[1]->BeginUse();
  t[1]->EndUse();
  EXPECT_NE(t[1]->UseCount(), 0);
  t[1]->EndUse();
  // An EndUse without a matching BeginUse fails, and the count stays at 0 instead of going
  // negative.
  EXPECT_EQ(StatusOf([&] { t[1]->EndUse(); }), F("gen "));
  EXPECT_EQ(t[1]->UseCount(), 0);
  // Destroying the context takes the remaining objects with it.
}

TEST(ZelvObjects, AllocationAndStack) {
  AllocationCount count;
  ZelvAllocator allocator{CountingAllocate, CountingFree, &count};
  // A size within 8 bytes of 2^32 must be refused before the client callback runs, hence zero
  // calls.
  EXPECT_EQ(StatusOf([&] { ZelvAllocate(0xFFFFFFF8u, allocator); }), F("memF"));
  EXPECT_EQ(count.calls, 0);
  void* p = ZelvAllocate(10, allocator);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  ZelvFree(p);
  ZelvFree(nullptr);
  EXPECT_EQ(count.live, 0);
  Context c;
  EXPECT_EQ(c.get()->RunState().ditherSeed, 1);
  EXPECT_EQ(c.get()->RunState().stackCheck, 0);

  char here = 0;
  ZelvRunState state;
  state.stackCheck = 1;
  state.stackSize = 130048;
  // 120000 bytes already used (the stack grows down).
  state.stackBase = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(&here) + 120000);
  // About 10048 of the 130048 bytes remain. A reserve of 4096 fits, yet 0 fails, so 0 selects a
  // larger default reserve and does not mean that none is needed.
  EXPECT_EQ(StatusOf([&] { ZelvCheckStack(&state, 0); }), F("stkF"));
  EXPECT_EQ(StatusOf([&] { ZelvCheckStack(&state, 4096); }), 0u);
  state.stackCheck = 0;
  EXPECT_EQ(StatusOf([&] { ZelvCheckStack(&state, 0); }), 0u);
  EXPECT_EQ(StatusOf([&] { ZelvCheckStack(nullptr, 0); }), 0u);

  struct Chunk {
    uint32_t channels, pixels, stride, expected;
  } chunks[] = {{3, 1000, 4, 256}, {8, 1000, 8, 512}, {1, 1000, 4, 256}, {5, 10, 8, 10}, {15, 9999, 16, 256}};
  for (const auto& k : chunks) {
    auto chunk = std::make_unique<ZelvKernelChunk>();
    chunk->Init(k.channels, k.pixels);
    EXPECT_EQ(chunk->stride, k.stride);
    EXPECT_EQ(chunk->pixels, k.expected) << k.channels;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk->data) % 32, 0u);
  }
  auto chunk = std::make_unique<ZelvKernelChunk>();
  chunk->Init(3, 4);
  chunk->Set8(1, 2, 255);
  EXPECT_EQ(chunk->Get16(1, 2), 65535);
  // 0x4000 is one half where 0x8000 is 1.0. It reads back as 1 << 19, half of 1 << 20, and as
  // 127.5 rounded up to 128 in 8 bits.
  chunk->Set115(0, 0, 0x4000);
  EXPECT_EQ(chunk->Get1220(0, 0), 1 << 19);
  EXPECT_EQ(chunk->Get8(0, 0), 128);
}

TEST(ZelvObjects, KernelTableAndReservations) {
  ZelvInstallKernels(false);
  for (unsigned slot = 0; slot < kZelvKernelSlotCount; ++slot)
    EXPECT_EQ(ZelvKernelEntry(slot), ZelvReferenceKernel(slot));
  // The callback is a plain function pointer, so its lambda cannot capture; static variables
  // remain reachable without a capture.
  static int64_t granted = 0;
  static bool refuse = false;
  ZelvCreateOptions record{};
  record.version = 2;
  record.reserveMemory = [](int64_t n) -> uint32_t {
    // Only growth is refused. Releases arrive as negative counts and still pass, which lets
    // ReleaseAll bring the total back to 0 while refuse is set.
    if (refuse && n > 0) return 0;
    granted += n;
    return 1;
  };
  ZelvGlobals* c = nullptr;
  ASSERT_EQ(ZelvInitialize(&c, &record), 0u);
  ZelvMemoryReservation r;
  r.context = c;
  r.Reserve(100);
  r.Reserve(50);
  EXPECT_EQ(granted, 150);
  refuse = true;
  EXPECT_EQ(StatusOf([&] { r.Reserve(1); }), F("memF"));
  // The refused byte is not added, so a later release returns exactly the 150 bytes granted.
  EXPECT_EQ(r.reserved, 150u);
  r.ReleaseAll();
  EXPECT_EQ(granted, 0);
  EXPECT_EQ(r.reserved, 0u);
  ZelvTerminate(c);
}

TEST(ZelvLayouts, DescriptorsAlignmentAndBlocks) {
  struct Size {
    const char code[5];
    int32_t bytes;
  } sizes[] = {{"null", 0}, {"FCLR", 30}, {"CS0D", 16}, {"fRGB", 16}, {"rgb ", 3}, {"nope", -1}};
  for (const auto& s : sizes) EXPECT_EQ(ZelvLayoutPixelSize(ZelvFourCC(s.code)), s.bytes) << s.code;
  alignas(16) uint8_t mem[64];
  EXPECT_FALSE(ZelvLayoutIsAligned(F("PRGB"), mem + 4));  // 8-byte pixels need 8
  EXPECT_TRUE(ZelvLayoutIsAligned(F("PRGB"), mem + 8));
  // Alignment does not follow pixel size alone: these 16-byte pixels are accepted at offset 4.
  EXPECT_TRUE(ZelvLayoutIsAligned(F("CS0D"), mem + 4));
  EXPECT_TRUE(ZelvLayoutIsAligned(F("rgb "), mem + 1));

  ZelvBufferDescriptor none{};
  EXPECT_EQ(ZelvPackedLayout(none), F("null"));
  ZelvBufferDescriptor rgb{};
  rgb.colorSpace = F("RGB ");
  rgb.channels = 3;
  rgb.bytesPerSample = 2;
  // The three 2-byte samples sit at offsets 0, 2 and 4, next to each other, which lets separate
  // planes be recognised as one packed layout.
  for (int i = 0; i < 3; ++i) rgb.planes[i].base = mem + 2 * i;
  EXPECT_EQ(ZelvPackedLayout(rgb), F("PRGB"));
  EXPECT_EQ(StatusOf([&] { ZelvCheckBufferAlignment(rgb); }), 0u);
  // Offset 3 is odd, which 2-byte samples cannot use; the same address passes once samples are one
  // byte.
  rgb.planes[1].base = mem + 3;
  EXPECT_EQ(StatusOf([&] { ZelvCheckBufferAlignment(rgb); }), F("alig"));
  rgb.bytesPerSample = 1;
  EXPECT_EQ(StatusOf([&] { ZelvCheckBufferAlignment(rgb); }), 0u);
  rgb.channels = 4;
  EXPECT_EQ(StatusOf([&] { ZelvPackedLayout(rgb); }), F("uPac"));
  none.channels = 1;
  EXPECT_EQ(StatusOf([&] { ZelvPackedLayout(none); }), F("uPac"));

  ZelvBufferDescriptor packed{};
  packed.layout = F("prgb");
  packed.planes[0].base = mem;
  ZelvBufferDescriptor block{};
  // Row 2, column 3 with rows of 5 pixels is pixel 13, or byte 52 at 4 bytes a pixel.
  ZelvSubBlock(block, packed, 2, 3, 5);
  EXPECT_EQ(block.planes[0].base, mem + 4 * (3 + 2 * 5));
  EXPECT_EQ(block.position[0], 2);
  EXPECT_EQ(block.position[1], 3);
  ZelvBufferDescriptor planar{};
  planar.colorSpace = F("GRAY");
  planar.channels = 1;
  planar.bytesPerSample = 1;
  planar.planes[0] = {mem, 10, 2, 1};
  // Planar data uses the plane's own steps: 1 * 10 + 2 * 2 = 14. The width of 99 has no effect
  // here.
  ZelvSubBlock(block, planar, 1, 2, 99);
  EXPECT_EQ(block.planes[0].base, mem + 14);
  EXPECT_EQ(block.planes[0].invert, 1);
  ZelvBufferDescriptor nested{};
  // Positions add up through nested blocks: (1, 2) plus (1, 1) gives (2, 3).
  ZelvSubBlock(nested, block, 1, 1, 99);
  EXPECT_EQ(nested.position[0], 2);
  EXPECT_EQ(nested.position[1], 3);
  ZelvBufferDescriptor constant{};
  constant.layout = F("null");
  // A constant source has no memory to step through, so the base must stay null with no offset
  // added, replacing the pointer block held before.
  ZelvSubBlock(block, constant, 4, 4, 8);
  EXPECT_EQ(block.planes[0].base, nullptr);
}
