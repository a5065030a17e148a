// The virtual heap, its swap files and the tiled virtual pixmap over it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include "framework/core/messaging/CException.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CVirtualPixmap.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CVirtualTileHeap.h"
#include "framework/draw/PixelPrimitives.h"

namespace Tarvo {
namespace {

// Drives the virtual heap through tiles and pixmaps and compares the results with numbers worked
// out by hand or with pixels written earlier. A tile has a slot in a swap file and gains a buffer
// in memory when it is locked; unlocking says whether it was modified, and swapping out writes
// modified pixels and gives the buffer up. The tests share one heap, so its budget, pooled buffers
// and free tiles carry over from one test to the next. Tests that change the budget therefore put
// it back, and tiles taken straight from the heap are released.
constexpr std::uint64_t kMiB = 1ull << 20, kGiB = 1ull << 30;

CVirtualTileHeap& Heap() { return *CVirtualTileHeap::Get(true); }

// Restores the real free-space query however a test ends.
struct FreeSpace {
  // Sets the number of free bytes that the swap files are told about. The end of the scope returns
  // to the real query and not to an earlier override, so two of these must not be nested.
  explicit FreeSpace(std::uint64_t bytes) { CSwapFile::OverrideFreeSpace(bytes); }
  ~FreeSpace() { CSwapFile::OverrideFreeSpace(UINT64_MAX); }
};

// Gives the code of the CSystemError that f throws, or -1 if f returns normally. An error of
// another type passes through and fails the test.
std::int32_t SystemCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return -1;
}

TEST(VirtualPixmapTest, TileGeometry) {
  struct Case {
    std::uint8_t sizeClass, depthCode;
    std::int32_t width, height, resolvedClass;
  };
  // The depth code is the base-2 logarithm of the bits per pixel, and class n holds 256 << n
  // bytes. With the 0x80 bit set, the low bits n ask for a square tile of side 64 << n, and the
  // class follows from the depth: 0x82 at code 4 means 256 x 256 pixels of 16 bits, 128 KiB, which
  // is class 9.
  const Case cases[] = {
      {0, 0, 64, 32, 0},       {4, 3, 64, 64, 4},         {0, 5, 8, 8, 0},
      {15, 0, 8192, 8192, 15}, {10, 5, 256, 256, 10},     {0x82, 4, 256, 256, 9},
      {0x80, 0, 64, 64, 1},    {0x84, 5, 1024, 1024, 14}, {0x80, 3, 64, 64, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.sizeClass) << " at depth code " << int(c.depthCode));
    const std::uint8_t resolved = CVirtualPixmap::SizeClassFor(c.sizeClass, c.depthCode);
    EXPECT_EQ(resolved, c.resolvedClass);
    const CPointL size = CVirtualPixmap::TileSizeFor(resolved, c.depthCode);
    EXPECT_EQ(size.x, c.width);
    EXPECT_EQ(size.y, c.height);
    EXPECT_EQ(std::uint64_t(size.x) * std::uint64_t(size.y) << c.depthCode, TileBytes(resolved) * 8);
  }

  // Sizes round up to whole tiles: 1000 / 64 gives 16 across and 700 / 64 gives 11 down, so three
  // planes need 528.
  CVirtualPixmap flat(3, 1000, 700, 3, 4, false, false);
  EXPECT_EQ(flat.GetTilesAcross(), 16);
  EXPECT_EQ(flat.GetTilesDown(), 11);
  EXPECT_EQ(flat.GetTileCount(), 528u);
  // A flat layout stores plane after plane: 2 * 176 + 5 * 16 + 3 = 435.
  EXPECT_EQ(flat.GetTileIndex(3, 5, 2), 435u);
  EXPECT_EQ(flat.GetRowBytes(), 64);
  EXPECT_EQ(flat.GetPlaneBytes(), 0);
  CVirtualPixmap interleaved(3, 1000, 700, 3, 4, true, false);
  // Interleaving puts the planes of one tile position next to each other: (5 * 16 + 3) * 3 + 2 =
  // 251.
  EXPECT_EQ(interleaved.GetTileIndex(3, 5, 2), 251u);

  // A point left of the image is held to column 0, and the offset goes negative to say how far
  // outside it lies.
  EXPECT_EQ(flat.GetTileColumn(-1), 0);
  EXPECT_EQ(flat.GetTileOffsetX(-1), -1);
  // Tile positions follow the origin: x = 300 lies 200 from the left edge, in column 3, and y = 50
  // lies 70 from the top, 6 into its tile. Byte offsets are counted within a tile and do not
  // depend on the origin.
  flat.SetOrigin(100, -20);
  EXPECT_EQ(flat.GetTileLeft(2), 228);
  EXPECT_EQ(flat.GetTileTop(1), 44);
  EXPECT_EQ(flat.GetTileColumn(300), 3);
  EXPECT_EQ(flat.GetTileOffsetY(50), 6);
  EXPECT_EQ(flat.GetBounds(), CRectL(100, -20, 1100, 680));
  EXPECT_EQ(flat.GetByteOffset(3, 2), 2 * 64 + 3);
  CVirtualPixmap bits(0, 100, 100, 1, 0, false, false);
  EXPECT_EQ(bits.GetBitOffset(5, 2), 2 * 64 + 5);
  EXPECT_EQ(bits.GetPixelBytes(), 0);

  // Bad geometry is refused before anything is made.
  const std::function<void()> bad[] = {
      [] { CVirtualPixmap(6, 10, 10, 1, 0, false, false); },
      [] { CVirtualPixmap(3, 10, 10, 1, 16, false, false); },
      [] { CVirtualPixmap(3, 10, 10, 1, 0x85, false, false); },
      [] { CVirtualPixmap(3, -1, 10, 1, 0, false, false); },
      [] { CVirtualPixmap(3, 10, 10, 0, 0, false, false); },
      [] { CVirtualPixmap(0, 0x7FFFFFFF, 0x7FFFFFFF, 4, 0, false, false); },
  };
  // The first five cases each put one argument out of range: depth code, size class, square-tile
  // class, width and plane count.
  EXPECT_EQ(SystemCode(bad[0]), 87);
  EXPECT_EQ(SystemCode(bad[1]), 87);
  EXPECT_EQ(SystemCode(bad[2]), 87);
  EXPECT_EQ(SystemCode(bad[3]), 87);
  EXPECT_EQ(SystemCode(bad[4]), 87);
  // Here the arguments are valid one by one, but 2^25 by 2^26 tiles in four planes make 2^53, far
  // beyond a 32-bit tile count, so the code is a different one.
  EXPECT_EQ(SystemCode(bad[5]), 8);
  CTileBuffer* holder = nullptr;
  EXPECT_EQ(SystemCode([&] { flat.LockTile(16, 0, 0, holder, false); }), 87);
  EXPECT_EQ(holder, nullptr);
}

TEST(VirtualPixmapTest, BudgetsPlansAndPurges) {
  // Half the given amount, but at least 16 MiB: half of 24 MiB would be 12.
  EXPECT_EQ(CVirtualTileHeap::BudgetFor(24 * kMiB), 16 * kMiB);
  EXPECT_EQ(CVirtualTileHeap::BudgetFor(2 * kGiB), 1 * kGiB);
  EXPECT_EQ(CVirtualTileHeap::BudgetFor(0), 16 * kMiB);

  using Plan = std::vector<std::uint32_t>;
  EXPECT_EQ(CVirtualTileHeap::PlanSwapFiles({200 * kGiB}), (Plan{0, 0, 0, 0}));
  EXPECT_EQ(CVirtualTileHeap::PlanSwapFiles({200 * kGiB, 200 * kGiB, 200 * kGiB}).size(), 12u);
  EXPECT_EQ(CVirtualTileHeap::PlanSwapFiles({2000 * kGiB}).size(), 16u);
  // A plan has one entry per swap file, holding the index of the list item it belongs to. Larger
  // items get more files: 100 GiB gets two and 10 GiB gets one.
  EXPECT_EQ(CVirtualTileHeap::PlanSwapFiles({100 * kGiB, 10 * kGiB}), (Plan{0, 0, 1}));
  EXPECT_EQ(CVirtualTileHeap::PlanSwapFiles({64 * kGiB}), (Plan{0}));
  EXPECT_EQ(CVirtualTileHeap::PlanSwapFiles({}), Plan{});
  EXPECT_EQ(CVirtualTileHeap::SwapFileName(412, 905, 0), "412_905_TVM_0.tmp");

  // The surplus over the request is 4096 bytes for the small one and 65536 for both large ones.
  EXPECT_EQ(PurgeAmount(100), 4196u);
  EXPECT_EQ(PurgeAmount(1048576), 1114112u);
  EXPECT_EQ(PurgeAmount(4000000), 4065536u);

  // A purge gives back pooled memory, smallest classes first.
  CVirtualTileHeap& heap = Heap();
  EXPECT_EQ(FindVirtualHeap(), &heap);
  std::vector<CVirtualTile*> tiles;
  for (int i = 0; i < 8; ++i) {
    tiles.push_back(heap.AcquireTile(6, 1));  // 16 KiB
    CTileBuffer* holder = nullptr;
    // A new tile has no memory yet. Locking it once gives it a buffer, which goes to the pool when
    // the tile is released.
    tiles.back()->Lock(holder, true);
    tiles.back()->Unlock(holder, false, false);
  }
  for (CVirtualTile* tile : tiles) heap.ReleaseTile(tile);
  const std::uint64_t pooled = heap.GetPooledBytes(), allocated = heap.GetAllocatedBytes();
  ASSERT_GE(pooled, 8 * 16384u);
  heap.Purge(100);  // 4196 bytes: one 16 KiB buffer, unless smaller ones are pooled
  EXPECT_LT(heap.GetAllocatedBytes(), allocated);
  // Buffers are freed whole, so the drop may exceed the 4196 bytes asked for, but it stays within
  // one 16 KiB buffer.
  EXPECT_GE(heap.GetAllocatedBytes(), allocated - 16384);
  EXPECT_EQ(allocated - heap.GetAllocatedBytes(), pooled - heap.GetPooledBytes());
}

TEST(VirtualPixmapTest, ReservationsAndTheEndOfRoom) {
  CVirtualTileHeap& heap = Heap();
  ASSERT_GE(heap.GetSwapFileCount(), 1u);

  // Small classes are reserved 64 KiB at a time; from class 8 one by one.
  ASSERT_EQ(heap.GetFreeTileCount(2), 0u);
  CVirtualTile* small = heap.AcquireTile(2, 1);
  // Class 2 tiles are 1 KiB, so one reservation makes 64, of which one is taken.
  EXPECT_EQ(heap.GetFreeTileCount(2), 63u);
  EXPECT_EQ(small->GetFlags(), 0);
  EXPECT_FALSE(small->IsResident());
  ASSERT_EQ(heap.GetFreeTileCount(9), 0u);
  CVirtualTile* large = heap.AcquireTile(9, 1);
  EXPECT_EQ(heap.GetFreeTileCount(9), 0u);
  EXPECT_EQ(large->GetSlotOffset() % 256, 0u);
  heap.ReleaseTile(small);
  heap.ReleaseTile(large);
  heap.ReleaseTile(nullptr);
  EXPECT_EQ(heap.GetFreeTileCount(2), 64u);

  // With 10 MiB free a file grows by 2 MiB at most: as many tiles as fit,
  // then the error.
  std::vector<std::uint64_t> lengths;
  for (std::uint32_t i = 0; i < heap.GetSwapFileCount(); ++i) lengths.push_back(heap.GetSwapFileLength(i));
  {
    FreeSpace tight(10 * kMiB);
    const std::uint32_t free = heap.ReserveTiles(11, 1000);  // 512 KiB each
    // 2 MiB / 512 KiB = 4, although 1000 were asked for: the call reports what is free and does
    // not throw.
    EXPECT_EQ(free, 4u);
    EXPECT_EQ(heap.GetSwapFileLength(0), lengths[0] + 2 * kMiB);
    for (std::uint32_t i = 1; i < heap.GetSwapFileCount(); ++i) EXPECT_EQ(heap.GetSwapFileLength(i), lengths[i]);
    std::vector<CVirtualTile*> taken;
    for (std::uint32_t i = 0; i < free; ++i) taken.push_back(heap.AcquireTile(11, 1));
    try {
      heap.AcquireTile(11, 1);
      ADD_FAILURE() << "no error";
    } catch (const CError& e) {
      EXPECT_EQ(e.GetExplanation().ToUTF8String(),
                "$$$/Tarvo/VirtualHeap/AcquireTileError=No more virtual tiles can be allocated.");
    }
    for (CVirtualTile* tile : taken) heap.ReleaseTile(tile);
  }
  EXPECT_EQ(heap.GetFreeTileCount(11), 4u);
  EXPECT_EQ(SystemCode([&] { heap.AcquireTile(16, 1); }), 87);
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // i * 7 repeats after 256 bytes, so i >> 9 adds a step every 512 bytes; without it, data shifted
  // by whole blocks would look right.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
  return bytes;
}

TEST(VirtualPixmapTest, TilesComeBackFromTheirSlots) {
  CVirtualTileHeap& heap = Heap();
  const std::size_t size = TileBytes(7);
  CVirtualTile* tile = heap.AcquireTile(7, 1);
  CTileBuffer* holder = nullptr;
  tile->Lock(holder, true);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(tile->GetLockCount(), 1);
  const auto a = Pattern(size, 1), b = Pattern(size, 99);
  std::memcpy(holder->GetData(), a.data(), size);
  tile->Unlock(holder, true, false);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(tile->GetFlags(), CVirtualTile::kModified);
  // Writes the pixels to the slot and gives up the buffer, so the next Lock has to read them back.
  // kWritten replaces kModified.
  tile->SwapOut();
  EXPECT_FALSE(tile->IsResident());
  EXPECT_EQ(tile->GetFlags(), CVirtualTile::kWritten);
  tile->Lock(holder, false);
  EXPECT_EQ(std::memcmp(holder->GetData(), a.data(), size), 0);
  tile->Unlock(holder, false, false);
  tile->Unlock(holder, true, true);  // an empty holder: nothing
  EXPECT_EQ(tile->GetFlags(), CVirtualTile::kWritten);

  // Released and acquired again, the slot is not read: the tile shows what
  // the buffer it gets held, here another tile's pixels.
  CVirtualTile* other = heap.AcquireTile(7, 1);
  heap.ReleaseTile(tile);
  other->Lock(holder, true);
  std::memcpy(holder->GetData(), b.data(), size);
  other->Unlock(holder, true, false);
  // Gives up the buffer that holds b's pixels, so the tile acquired next can receive it.
  other->SwapOut();
  CVirtualTile* again = heap.AcquireTile(7, 1);
  // The rest means something only if the same tile, with a's pixels still in its slot, is handed
  // out again.
  ASSERT_EQ(again, tile);
  again->Lock(holder, true);
  EXPECT_NE(std::memcmp(holder->GetData(), a.data(), size), 0);
  again->Unlock(holder, false, false);
  heap.ReleaseTile(again);
  heap.ReleaseTile(other);
}

TEST(VirtualPixmapTest, AFailedWriteKeepsTheTile) {
  CVirtualTileHeap& heap = Heap();
  const std::size_t size = TileBytes(10);
  CVirtualTile* tile = heap.AcquireTile(10, 1);
  CTileBuffer* holder = nullptr;
  tile->Lock(holder, true);
  const auto a = Pattern(size, 5);
  std::memcpy(holder->GetData(), a.data(), size);
  tile->Unlock(holder, true, false);

  // Writes past a file-size limit fail (EFBIG) like a full disk would.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit low = before;
  // The limit sits exactly at the start of this tile's slot, so no byte of it can be written. Just
  // the soft limit is lowered, which lets the process raise it again.
  low.rlim_cur = tile->GetSlotOffset();
  // By default SIGXFSZ ends the process; when it is ignored, the write returns an error instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  EXPECT_THROW(tile->SwapOut(), CSystemError);
  heap.Purge(size);  // purging swallows the failure and keeps the tile
  // The limit applies to the whole process, so it is lifted before the test goes on.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(tile->IsResident());
  EXPECT_EQ(tile->GetFlags(), CVirtualTile::kModified);
  EXPECT_EQ(tile->GetLockCount(), 0);

  tile->SwapOut();
  EXPECT_FALSE(tile->IsResident());
  tile->Lock(holder, false);
  EXPECT_EQ(std::memcmp(holder->GetData(), a.data(), size), 0);
  tile->Unlock(holder, false, false);
  heap.ReleaseTile(tile);
}

TEST(VirtualPixmapTest, SwapFilesArePrivateAndNameless) {
  CVirtualTileHeap& heap = Heap();
  ASSERT_GE(heap.GetSwapFileCount(), 1u);
  int found = 0;
  DIR* fds = opendir("/proc/self/fd");
  ASSERT_NE(fds, nullptr);
  while (dirent* entry = readdir(fds)) {
    char target[4096] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target).find(heap.GetBaseName()) == std::string::npos) continue;
    ++found;
    EXPECT_NE(std::string(target).find(" (deleted)"), std::string::npos) << target;
    EXPECT_NE(std::string(target).find("/Kestrin/swap-"), std::string::npos) << target;
    struct stat st {};
    // Following the /proc link reaches the open file itself, so this works though its path is
    // gone. A link count of 0 means the system frees the space once the last descriptor closes.
    ASSERT_EQ(stat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);
  }
  closedir(fds);
  EXPECT_EQ(found, int(heap.GetSwapFileCount()));
}

TEST(VirtualPixmapTest, CopiesSizesAndErase) {
  CVirtualPixmap pixmap(3, 300, 200, 2, 0x80, false, true);  // 64 x 64 tiles
  EXPECT_EQ(pixmap.GetTileCount(), 5u * 4u * 2u);
  for (std::uint32_t i = 0; i < pixmap.GetTileCount(); ++i)
    ASSERT_NE(pixmap.GetTile(i % 5, (i / 5) % 4, i / 20), nullptr);
  pixmap.SetOrigin(7, 9);

  CVirtualPixmap copy(pixmap);
  EXPECT_EQ(copy.GetBounds(), pixmap.GetBounds());
  EXPECT_EQ(copy.GetTileWidth(), 64);
  EXPECT_EQ(copy.GetTileCount(), pixmap.GetTileCount());
  // A copy takes over size, origin and layout but no tiles; this one is made when it is first
  // locked.
  EXPECT_EQ(copy.GetTile(1, 1, 1), nullptr);
  CTileBuffer* holder = nullptr;
  copy.LockTile(1, 1, 1, holder, true);
  ASSERT_NE(copy.GetTile(1, 1, 1), nullptr);
  EXPECT_NE(copy.GetTile(1, 1, 1), pixmap.GetTile(1, 1, 1));
  copy.UnlockTile(1, 1, 1, holder, true, false);

  // The same size keeps every tile; another keeps tiles by index.
  CVirtualTile* first = pixmap.GetTile(0, 0, 0);
  CVirtualTile* last = pixmap.GetTile(4, 3, 1);
  pixmap.SetSize(300, 200);
  EXPECT_EQ(pixmap.GetTile(0, 0, 0), first);
  EXPECT_EQ(pixmap.GetTile(4, 3, 1), last);
  pixmap.SetSize(100, 64);
  EXPECT_EQ(pixmap.GetTileCount(), 2u * 1u * 2u);
  EXPECT_EQ(pixmap.GetTile(0, 0, 0), first);
  // 130 pixels reach into a third tile, so each plane grows to 3 x 3, and the added tiles are
  // there at once.
  pixmap.SetSize(CPointL{130, 130});
  EXPECT_EQ(pixmap.GetTileCount(), 3u * 3u * 2u);
  for (std::uint32_t i = 0; i < pixmap.GetTileCount(); ++i)
    ASSERT_NE(pixmap.GetTile(i % 3, (i / 3) % 3, i / 9), nullptr);

  // A size whose tiles cannot be made leaves the old one.
  {
    FreeSpace full(0);
    try {
      // 313 x 313 tiles in two planes come to about 800 MB, which cannot be reserved with no free
      // space. The checks that follow find the old size and tile count intact.
      pixmap.SetSize(20000, 20000);
      ADD_FAILURE() << "no error";
    } catch (const CError&) {
    }
  }
  EXPECT_EQ(pixmap.GetWidth(), 130);
  EXPECT_EQ(pixmap.GetTileCount(), 18u);

  pixmap.Erase();
  for (std::int32_t p = 0; p < 2; ++p)
    for (std::int32_t r = 0; r < 3; ++r)
      for (std::int32_t c = 0; c < 3; ++c) {
        pixmap.LockTile(c, r, p, holder, false);
        const std::uint8_t* data = holder->GetData();
        ASSERT_TRUE(std::all_of(data, data + 4096, [](std::uint8_t v) { return v == 0; }));
        pixmap.UnlockTile(c, r, p, holder, false, false);
      }

  copy = pixmap;
  EXPECT_EQ(copy.GetWidth(), 130);
  EXPECT_EQ(copy.GetTile(0, 0, 0), nullptr);
  // Assigning an object to itself must keep its layout.
  const auto& sameCopy = copy;
  copy = sameCopy;
  EXPECT_EQ(copy.GetTileCount(), 18u);
  // Another class comes along with the layout.
  CVirtualPixmap wide(5, 100, 100, 1, 10, false, false);
  copy = wide;
  EXPECT_EQ(copy.GetSizeClass(), 10);
  EXPECT_EQ(copy.GetTileWidth(), 256);
  EXPECT_EQ(copy.GetDepth(), 32);
  EXPECT_EQ(copy.GetTileCount(), 1u);
}

// The second number in statm is the resident size in pages. If the file cannot be opened, the
// result is 0.
std::uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// One word of the test image: a function of the tile and the place in it.
std::uint64_t Word(std::uint32_t tile, std::uint32_t index) {
  // Tile and index fill separate halves of the word, and the steps after that can all be undone,
  // so two different places never give the same value.
  std::uint64_t z = (std::uint64_t{tile} << 32 | index) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  return z ^ (z >> 31);
}

TEST(VirtualPixmapTest, TwoHundredMegabytesUnderASixteenMegabyteBudget) {
  CVirtualTileHeap& heap = Heap();
  const std::uint64_t oldBudget = heap.GetBudget();
  heap.SetBudget(16 * kMiB);
  // 14336 x 14336 bytes in 3136 tiles of 256 x 256: 205.5 MB.
  CVirtualPixmap pixmap(3, 14336, 14336, 1, 0x82, false, true);
  const std::uint32_t across = std::uint32_t(pixmap.GetTilesAcross()), down = std::uint32_t(pixmap.GetTilesDown());
  const std::size_t words = TileBytes(pixmap.GetSizeClass()) / 8;
  ASSERT_EQ(across * down, 3136u);

  // Slack: the allocator's own pages and the test's stack and tables; the
  // address sanitizer adds shadow memory and redzones around every buffer.
#if defined(KESTRIN_ADDRESS_SANITIZED)
  constexpr std::uint64_t kSlack = 16 * kMiB;
#else
  constexpr std::uint64_t kSlack = 8 * kMiB;
#endif
  // Taken after the pixmap is made, so its tile tables do not count as growth.
  const std::uint64_t baseline = ResidentBytes();
  std::uint64_t peak = baseline;
  CTileBuffer* holder = nullptr;
  for (std::uint32_t r = 0; r < down; ++r)
    for (std::uint32_t c = 0; c < across; ++c) {
      pixmap.LockTile(std::int32_t(c), std::int32_t(r), 0, holder, true);
      auto* data = reinterpret_cast<std::uint64_t*>(holder->GetData());
      for (std::size_t i = 0; i < words; ++i) data[i] = Word(r * across + c, std::uint32_t(i));
      pixmap.UnlockTile(std::int32_t(c), std::int32_t(r), 0, holder, true, false);
      if (c % 16 == 0) peak = std::max(peak, ResidentBytes());
    }
  EXPECT_LE(heap.GetAllocatedBytes(), 16 * kMiB);
  std::uint32_t wrong = 0;
  // The comparison runs before the decrement, so the unsigned r goes from down - 1 to 0. Starting
  // with the rows written last, the walk first meets tiles that may still be in memory and later
  // those that must be read back.
  for (std::uint32_t r = down; r-- > 0;)
    for (std::uint32_t c = 0; c < across; ++c) {
      pixmap.LockTile(std::int32_t(c), std::int32_t(r), 0, holder, true);
      const auto* data = reinterpret_cast<const std::uint64_t*>(holder->GetData());
      // Mismatches are counted and checked once at the end, as there are 3136 * 8192 words, nearly
      // 26 million.
      for (std::size_t i = 0; i < words; ++i) wrong += data[i] != Word(r * across + c, std::uint32_t(i));
      pixmap.UnlockTile(std::int32_t(c), std::int32_t(r), 0, holder, false, false);
      if (c % 16 == 0) peak = std::max(peak, ResidentBytes());
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_LE(peak, baseline + 16 * kMiB + kSlack) << "grew by " << (peak - baseline) / kMiB << " MiB";
  RecordProperty("resident_growth_kib", std::to_string((peak - baseline) / 1024));
  heap.SetBudget(oldBudget);
}

}  // namespace
}  // namespace Tarvo

namespace Tarvo {
namespace {

TEST(VirtualPixmapTest, PixmapDriversWalkItsTiles) {
  CVirtualTileHeap& heap = Heap();
  const std::uint64_t oldBudget = heap.GetBudget();
  // 64 KiB holds 16 such tiles, while the pixmap has 5 * 3 * 2 = 30.
  heap.SetBudget(64 * 1024);                                // a handful of 4 KiB tiles: the walks evict
  CVirtualPixmap tiled(3, 300, 170, 2, 0x80, true, false);  // 64 x 64 tiles, 5 x 3 of them
  tiled.SetOrigin(-10, 20);
  CMemoryPixmap source(8, 300, 170, 2, 4, 0), back(8, 300, 170, 2, 4, 0);
  for (std::uint32_t i = 0; i < source.GetStorageLength(); ++i)
    source.GetBaseAddress()[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
  source.SetOrigin(-10, 20);
  back.SetOrigin(-10, 20);
  back.Erase();

  PixmapCopy(tiled, source, 0, -1, 0, -1);
  const std::uint8_t values[2] = {7, 9};
  // Measured from the origin it spans x 60 to 200 and y 40 to 130, so it crosses the vertical tile
  // edges at 64, 128 and 192 and the horizontal ones at 64 and 128.
  const CRectL patch(50, 60, 190, 150);  // across tile edges
  PixmapFillArea(tiled, patch, values, 0, 2);
  PixmapCopy(back, tiled, 0, -1, 0, -1);
  for (std::int32_t p = 0; p < 2; ++p)
    for (std::int32_t y = 20; y < 190; ++y)
      for (std::int32_t x = -10; x < 290; ++x) {
        // Undoes the origin (-10, 20): the point (50, 60) in plane 1 lies one plane, 40 rows and
        // 60 bytes from the base address.
        const std::int64_t at =
            std::int64_t(p) * source.GetPlaneBytes() + std::int64_t(y - 20) * source.GetRowBytes() + (x + 10);
        // The right and bottom edges are outside the patch: x = 189 is filled, x = 190 is not.
        const bool inPatch = x >= patch.left && x < patch.right && y >= patch.top && y < patch.bottom;
        ASSERT_EQ(back.GetBaseAddress()[at], inPatch ? values[p] : source.GetBaseAddress()[at])
            << x << "," << y << " plane " << p;
      }
  EXPECT_LE(heap.GetAllocatedBytes(), 64u * 1024u);
  heap.SetBudget(oldBudget);
}

}  // namespace
}  // namespace Tarvo
