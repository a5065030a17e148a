// The tile table of virtual pixmaps: tiles made on demand or all at once,
// handed out locked, and given back to the heap, last entry first.
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/messaging/CException.h"
#include "framework/draw/CSwapFile.h"
#include "framework/widgets/CTileArray.h"

namespace Tarvo {
namespace {

// The tests check a tile table against the shared tile heap that this function returns, comparing
// tile addresses and free counts before and after each step. Because the heap outlives each table,
// its state carries over between tests, and most counts are compared with an earlier reading.
// TakeBack and GiveBack look into a free list by taking tiles from its front and releasing them
// again. FreeSpace limits the room the heap sees, to force failures.
CVirtualTileHeap& Heap() { return *CVirtualTileHeap::Get(true); }

// Restores the real free-space query however a test ends.
struct FreeSpace {
  explicit FreeSpace(std::uint64_t bytes) { CSwapFile::OverrideFreeSpace(bytes); }
  // The override is static state, so it affects every heap call until this runs, also when an
  // assertion or exception ends the test early. Nested guards would not bring back the outer
  // value.
  ~FreeSpace() { CSwapFile::OverrideFreeSpace(UINT64_MAX); }
};

// Entries that have no tile appear as null, so the result always has as many elements as the
// table.
std::vector<CVirtualTile*> Entries(const CTileArray& array) {
  std::vector<CVirtualTile*> tiles;
  for (std::uint32_t i = 0; i < array.GetCount(); ++i) tiles.push_back(array.Get(i));
  return tiles;
}

// A released tile goes to the front of its free list, so the tiles taken
// next come back in the reverse order of their release.
std::vector<CVirtualTile*> TakeBack(std::uint8_t sizeClass, std::size_t n) {
  std::vector<CVirtualTile*> tiles;
  for (std::size_t i = 0; i < n; ++i) tiles.push_back(Heap().AcquireTile(sizeClass, 1));
  return tiles;
}

// Releasing in the given order leaves the last tile at the front, so a list taken with TakeBack
// goes back reversed.
void GiveBack(const std::vector<CVirtualTile*>& tiles) {
  for (CVirtualTile* tile : tiles) Heap().ReleaseTile(tile);
}

TEST(TileArrayTest, ClassesAndSizes) {
  struct Case {
    std::uint8_t sizeClass;
    bool reduced;
    std::uint8_t storage;
    std::uint64_t bytes;
  };
  // The tile size is 256 bytes shifted left by the size class: class 8 gives 65536. Reducing
  // lowers only the storage class, by 6 and not below 0, so 8 becomes 2 and 5 becomes 0, while the
  // byte size stays.
  for (const Case& c : {Case{8, true, 2, 65536}, Case{5, true, 0, 8192}, Case{6, true, 0, 16384},
                        Case{15, true, 9, 8u << 20}, Case{0, false, 0, 256}, Case{8, false, 8, 65536}}) {
    const CTileArray array(c.sizeClass, c.reduced);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetSizeClass(), c.sizeClass);
    // The cast prints the class as a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(array.GetStorageClass(), c.storage) << int(c.sizeClass);
    EXPECT_EQ(array.GetTileBytes(), c.bytes);
  }
}

TEST(TileArrayTest, ShrinkingAndDestructionGiveTilesBackLastFirst) {
  std::vector<CVirtualTile*> made;
  {
    // Ten entries of size class 3, not reduced, with every tile made in the constructor.
    CTileArray array(10, 3, false, true);
    made = Entries(array);
    for (CVirtualTile* tile : made) ASSERT_NE(tile, nullptr);

    array.Resize(10);
    EXPECT_EQ(Entries(array), made);

    array.Resize(4);
    EXPECT_EQ(array.GetCount(), 4u);
    // Released 9, 8, ..., 4: the front of the free list is 4, then 5 ...
    const std::vector<CVirtualTile*> back = TakeBack(3, 6);
    EXPECT_EQ(back, std::vector<CVirtualTile*>(made.begin() + 4, made.end()));
    GiveBack(back);

    array.Resize(7);
    EXPECT_EQ(array.Get(3), made[3]);
    // Growing again makes empty entries. The tiles that once stood at 4 to 6 stay with the heap.
    for (std::uint32_t i = 4; i < 7; ++i) EXPECT_EQ(array.Get(i), nullptr);
  }
  const std::vector<CVirtualTile*> back = TakeBack(3, 4);
  // Destruction releases entries 3, 2, 1, 0, so taking four tiles yields them in the order 0 to 3.
  EXPECT_EQ(back, std::vector<CVirtualTile*>(made.begin(), made.begin() + 4));
  GiveBack(back);
}

TEST(TileArrayTest, CopiesHoldNoTiles) {
  CTileArray filled(5, 4, true, true);
  const CTileArray copy(filled);
  EXPECT_EQ(copy.GetCount(), 5u);
  EXPECT_EQ(copy.GetStorageClass(), 0);
  EXPECT_EQ(Entries(copy), std::vector<CVirtualTile*>(5, nullptr));

  CTileArray target(3, 9, false, true);
  const std::vector<CVirtualTile*> own = Entries(target);
  const std::uint32_t freeBefore = Heap().GetFreeTileCount(9);
  target = filled;
  // Assignment gives up the target's own three tiles of class 9 before it takes on the count and
  // classes of the source.
  EXPECT_EQ(Heap().GetFreeTileCount(9), freeBefore + 3);
  EXPECT_EQ(target.GetCount(), 5u);
  EXPECT_EQ(target.GetSizeClass(), 4);
  EXPECT_EQ(target.GetStorageClass(), 0);
  EXPECT_EQ(Entries(target), std::vector<CVirtualTile*>(5, nullptr));
  const CTileArray& same = target;
  // Through the reference this is a self-assignment, which must not lose the count.
  target = same;
  EXPECT_EQ(target.GetCount(), 5u);
  EXPECT_NE(filled.Get(4), nullptr);
}

TEST(TileArrayTest, AllocateAllFillsOnlyTheEmptyEntriesInOrder) {
  CTileArray array(8, 2, false, false);
  CTileBuffer* holder = nullptr;
  // Entries 1, 4 and 6 are left empty, so there are gaps between filled entries for AllocateAll to
  // find.
  for (std::uint32_t i : {0u, 2u, 3u, 5u, 7u}) {
    array.GetTile(i, holder, false);
    array.PutTile(i, holder, false, false);
  }
  const std::vector<CVirtualTile*> before = Entries(array);
  // The next three free tiles, in the order the heap hands them out.
  const std::vector<CVirtualTile*> next = TakeBack(2, 3);
  // Releasing in reverse restores the list as it was: for tiles x, y, z the order z, y, x puts x
  // at the front again.
  for (auto it = next.rbegin(); it != next.rend(); ++it) Heap().ReleaseTile(*it);
  const std::uint32_t freeBefore = Heap().GetFreeTileCount(2);

  array.AllocateAll();
  EXPECT_EQ(Heap().GetFreeTileCount(2), freeBefore - 3);
  for (std::uint32_t i : {0u, 2u, 3u, 5u, 7u}) EXPECT_EQ(array.Get(i), before[i]);
  EXPECT_EQ(array.Get(1), next[0]);
  EXPECT_EQ(array.Get(4), next[1]);
  EXPECT_EQ(array.Get(6), next[2]);
}

TEST(TileArrayTest, LockingAndTheEndOfRoom) {
  CTileArray array(2, 14, false, false);  // 4 MiB tiles
  CTileBuffer* holder = nullptr;

  // PutTile without an address, or for an empty entry, changes nothing.
  array.PutTile(0, holder, true, true);
  EXPECT_EQ(array.Get(0), nullptr);
  CTileBuffer* const stray = reinterpret_cast<CTileBuffer*>(&array);
  // The pointer serves only as a recognisable non-null value and is never dereferenced. Entry 1 is
  // empty, so PutTile must leave it untouched.
  holder = stray;
  array.PutTile(1, holder, true, true);
  EXPECT_EQ(holder, stray);
  holder = nullptr;
  // The forwards do nothing for empty entries.
  array.TouchTile(0);
  array.MarkTileModified(0);
  array.FlushTile(0);

  array.GetTile(0, holder, true);
  ASSERT_NE(holder, nullptr);
  CVirtualTile* tile = array.Get(0);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->GetLockCount(), 1);
  holder->GetData()[0] = 42;
  array.PutTile(0, holder, true, false);
  // PutTile clears the caller's pointer along with the lock, so the data address cannot be used by
  // mistake after the tile is unlocked.
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(tile->GetLockCount(), 0);
  EXPECT_EQ(tile->GetFlags() & CVirtualTile::kModified, CVirtualTile::kModified);
  array.FlushTile(0);
  // Flushing leaves kWritten as the only flag, so kModified is gone.
  EXPECT_EQ(tile->GetFlags(), CVirtualTile::kWritten);

  {
    FreeSpace full(0);
    // With a free tile of this class the heap could serve the request without new room, and the
    // failure would not occur.
    ASSERT_EQ(Heap().GetFreeTileCount(14), 0u);
    try {
      array.GetTile(1, holder, true);
      ADD_FAILURE() << "no error";
    } catch (const CError& e) {
      EXPECT_EQ(e.GetExplanation().ToUTF8String(),
                "$$$/Tarvo/VirtualHeap/AcquireTileError=No more virtual tiles can be allocated.");
    }
    EXPECT_EQ(array.Get(1), nullptr);
    EXPECT_EQ(holder, nullptr);
  }
  // With the limit lifted, the same entry can be filled: the failed attempt left it empty but
  // usable.
  array.GetTile(1, holder, true);
  EXPECT_NE(array.Get(1), nullptr);
  array.PutTile(1, holder, false, false);
}

TEST(TileArrayTest, AFailedAllocatingConstructionGivesEveryTileBack) {
  FreeSpace tight(10u << 20);
  // Asks for far more tiles than 10 MiB can hold; the return value is the number actually free.
  const std::uint32_t free = Heap().ReserveTiles(12, 1000);  // 1 MiB tiles
  ASSERT_GT(free, 0u);
  // Two entries more than there are tiles: with 8 free, the constructor fills 8 of 10 and then
  // throws. The count afterwards must be 8 again.
  EXPECT_THROW(CTileArray(free + 2, 12, false, true), CError);
  EXPECT_EQ(Heap().GetFreeTileCount(12), free);
}

}  // namespace
}  // namespace Tarvo
