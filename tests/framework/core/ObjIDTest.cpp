/*
 * Checks how CObjID maps names to numbers and how the hash table CNameTable stores them. The first
 * construction with a name registers it in the range chosen by the tag argument, and later ones
 * find the same number again. The last test fills a table of its own and does not touch the shared
 * one.
 */
#include <gtest/gtest.h>

#include "framework/core/data/CNameTable.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CObjID.h"

namespace Tarvo {
namespace {

// The atom table is process-wide, so every test uses names of its own.

TEST(ObjID, ANameKeepsItsFirstNumber) {
  const CObjID a("test/objid/same");
  const CObjID b("test/objid/same");
  EXPECT_EQ(a, b);
  EXPECT_TRUE(IsGeneralNumber(a.GetNumber()));
  const CObjID command(CCommandRange{}, "test/objid/command-first");
  // The range matters only at first registration: without a tag this still finds the command
  // number.
  const CObjID later("test/objid/command-first");
  EXPECT_EQ(later, command);
  EXPECT_TRUE(IsCommandName("test/objid/command-first"));
  EXPECT_FALSE(IsGeneralName("test/objid/command-first"));
  const CObjID menu(CMenuRange{}, "test/objid/menu");
  EXPECT_TRUE(IsMenuNumber(menu.GetNumber()));
  EXPECT_EQ(menu.GetName().ToUTF8String(), "test/objid/menu");
}

TEST(ObjID, EmptyNamesAndUnregisteredNames) {
  const CObjID empty("");
  EXPECT_EQ(empty.GetNumber(), 0u);
  EXPECT_TRUE(empty.IsName(""));
  EXPECT_TRUE(CObjID(static_cast<const char*>(nullptr)).IsName(nullptr));
  EXPECT_FALSE(CObjID("test/objid/x").IsName(""));
  // Asking about an unknown name must not register it, which the next check confirms.
  EXPECT_FALSE(empty.IsName("test/objid/never-registered"));
  EXPECT_FALSE(IsRegisteredName("test/objid/never-registered"));
  EXPECT_TRUE(empty.GetName().IsEmpty());
}

TEST(ObjID, CountsReserveBlocksAndOffsetsHaveNoName) {
  // Reserves 100 consecutive numbers, so the next new general name lands 100 higher. Nothing else
  // may register a general name between these two lines.
  const CObjID tabs("test/objid/tabs", 100);
  const CObjID next("test/objid/after-tabs");
  EXPECT_EQ(next.GetNumber(), tabs.GetNumber() + 100);
  // The third argument is an offset into the block. Only the block's first number has a name, so
  // number + 5 has none.
  const CObjID fifth("test/objid/tabs", 1, 5);
  EXPECT_EQ(fifth.GetNumber(), tabs.GetNumber() + 5);
  EXPECT_TRUE(fifth.GetName().IsEmpty());
  EXPECT_TRUE(fifth.InRange(tabs.GetNumber(), tabs.GetNumber() + 99));
  EXPECT_LT(tabs.Compare(fifth), 0);
}

TEST(ObjID, AUsedUpRangeRefusesNewNames) {
  // More than the whole menu range in one reservation.
  EXPECT_THROW(CObjID(CMenuRange{}, "test/objid/too-many-menus", 20000), CError);
  // A refused reservation leaves neither the name behind nor the range unusable.
  EXPECT_FALSE(IsRegisteredName("test/objid/too-many-menus"));
  const CObjID fine(CMenuRange{}, "test/objid/menu-after-refusal");
  EXPECT_TRUE(IsMenuNumber(fine.GetNumber()));
}

TEST(NameTable, HashesInsertsAndVisitsInBucketOrder) {
  // The bytes are read as base-256 digits: 97 * 256 + 98 = 24930, which modulo 1021 is 426. A null
  // pointer hashes to 0 whatever the length.
  EXPECT_EQ(CNameTable::Hash("ab", 2, 1021), (97u * 256 + 98) % 1021);
  EXPECT_EQ(CNameTable::Hash(nullptr, 3, 1021), 0u);
  CNameTable table(7);
  // The last argument allows overwriting: with false the old value 1 stays, with true it becomes
  // 3.
  EXPECT_TRUE(table.Insert("one", 3, 1, false));
  EXPECT_FALSE(table.Insert("one", 3, 2, false));
  EXPECT_EQ(table.Find("one", 3)->value, 1u);
  EXPECT_TRUE(table.Insert("one", 3, 3, true));
  EXPECT_EQ(table.Find("one", 3)->value, 3u);
  EXPECT_EQ(table.Find("on", 2), nullptr);
  table.Insert("two", 3, 4, false);
  CNameTable copy(table);
  int visited = 0;
  // Returning false stops the walk. The first call makes visited 1, and 1 < 1 is false, so the
  // second entry is not visited.
  copy.ForEach([&](const char*, std::uint32_t, std::uint32_t) { return ++visited < 1; });
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(copy.Find("two", 3)->value, 4u);
  table.Clear();
  EXPECT_EQ(table.Find("one", 3), nullptr);
}

}  // namespace
}  // namespace Tarvo
