/*
 * Checks the path from a "$$$/key=default" text to what the user sees. Localize looks in the
 * string table, may ask the process hooks, and otherwise takes the default with its caret escapes
 * expanded; the result is cached in the table. Further tests cover parameters, parsing of UTF-16
 * string resources and tables loaded from a module. The string table service and the hooks are
 * global, so the fixture clears both around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/data/CBlock.h"
#include "framework/core/messaging/CProcessHooks.h"
#include "framework/core/messaging/CService.h"
#include "framework/core/text/CString.h"
#include "framework/core/text/CStringTable.h"
#include "platform/WinResources.h"

extern "C" const KestrinResourceEntry* KestrinCoreTestResources(std::size_t* count);

namespace Tarvo {
namespace localize_test {
namespace {

CString U8(const char* text) { return CString::FromUTF8(text); }

// Localize changes the string in place. Starting from a new CString each time means that a
// repeated call can be answered faster only through the shared table, not through the string
// itself.
std::string Localized(const char* text) {
  CString s(text);
  s.Localize();
  return s.ToUTF8String();
}

// Each test starts from a fresh string table and no process object.
class LocalizeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProcessHooks(nullptr);
    GetStringTableService().Dispose();
  }
  void TearDown() override {
    // The hooks in these tests are local objects that are gone once the test body ends, so the
    // process must not keep a pointer to them.
    SetProcessHooks(nullptr);
    GetStringTableService().Dispose();
  }
};

TEST(Escapes, ExpandTheirTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"^!^\"^#^A^B^C^D^E^F^I^L", "\xC2\xAC\"\xE2\x8C\x98'\xE2\x80\xA2\xC2\xA9\xC2\xB0\xC3\xAA/\xE2\x88\x86\\"},
      {"^N^O^P^Q^R^S^T^U^V", "\r\nControlAlt?\xC2\xAE\xE2\x88\x91\xE2\x84\xA2\"|"},
      {"^[^]^^^`^b^e^l^n^o^p^r^t^{^}",
       "\xE2\x80\x9C\xE2\x80\x9D^`\b\xC3\xA9\\\ncontrolalt\r\t\xE2\x80\x98\xE2\x80\x99"},
      {"^5 items", "^5 items"},
      {"100^", "100^"},
      {"^z^N", "^z\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(c.in).ExpandEscapes().ToUTF8String(), c.out) << c.in;
}

TEST(Escapes, TextWithoutEscapesKeepsItsBuffer) {
  const CString original("plain ^5 text");
  CString copy(original);
  copy.ExpandEscapes();
  // With nothing to expand the string must not be copied; it goes on sharing the original's
  // buffer.
  EXPECT_TRUE(copy.SharesBufferWith(original));
}

TEST_F(LocalizeFixture, DefaultsExpandAndAreCachedEachUnderItsOwnText) {
  EXPECT_EQ(Localized("$$$/A/B=Hello ^[you^]"), "Hello \xE2\x80\x9Cyou\xE2\x80\x9D");
  CString stored;
  // The cache entry is filed under the whole text, marker and default included, and holds the
  // value after expansion.
  ASSERT_TRUE(GetStringTable(false)->Lookup("$$$/A/B=Hello ^[you^]", stored));
  EXPECT_EQ(stored.ToUTF8String(), "Hello \xE2\x80\x9Cyou\xE2\x80\x9D");
  // The same key with another default, or none, keeps its own.
  EXPECT_EQ(Localized("$$$/A/B=Other"), "Other");
  EXPECT_EQ(Localized("$$$/A/B"), "");
  EXPECT_EQ(Localized("$$$/A/B=Hello ^[you^]"), "Hello \xE2\x80\x9Cyou\xE2\x80\x9D");
  EXPECT_EQ(Localized("$$$/A/B=Other"), "Other");
  // A translation of the key wins over every default.
  GetStringTable(false)->Store("/A/B", CString("Translated"), true);
  EXPECT_EQ(Localized("$$$/A/B=Other"), "Translated");
  EXPECT_EQ(Localized("$$$/A/B=Hello ^[you^]"), "Translated");
}

TEST_F(LocalizeFixture, KeysWithoutDefaultsAndNonLocalizableTexts) {
  EXPECT_EQ(Localized("$$$/A/NoDefault"), "");
  // The "x" is there to be overwritten: an empty result then proves that the lookup found an entry
  // and wrote its empty value.
  CString stored("x");
  EXPECT_TRUE(GetStringTable(false)->Lookup("$$$/A/NoDefault", stored));
  EXPECT_TRUE(stored.IsEmpty());
  // An empty key gives an empty text and leaves no entry under "". Two dollar signs are not the
  // marker, so that text passes through unchanged.
  EXPECT_EQ(Localized("$$$=x"), "");
  EXPECT_FALSE(GetStringTable(false)->Lookup("", stored));
  EXPECT_EQ(Localized("$$x=y"), "$$x=y");
  EXPECT_EQ(Localized("plain"), "plain");
}

TEST_F(LocalizeFixture, TheProcessHookIsAskedUnlessDefaultsOnly) {
  // Counts how often it is asked, which shows whether the cache or the hook gave an answer.
  struct Hooks : CProcessHooks {
    bool defaultsOnly = false;
    int asked = 0;
    bool WantsDefaultTextsOnly() override { return defaultsOnly; }
    bool LocalizeText(CString& s) override {
      ++asked;
      s = "^t translated";
      return true;
    }
  } hooks;
  SetProcessHooks(&hooks);
  EXPECT_EQ(Localized("$$$/Hook/One=default"), "^t translated");  // no expansion of the hook's text
  EXPECT_EQ(Localized("$$$/Hook/One=default"), "^t translated");
  // The second call was answered from the table; the hook's text is cached just like a default.
  EXPECT_EQ(hooks.asked, 1);

  Hooks defaultsOnly;
  // In this mode the hook is passed over and the default is expanded as usual, so ^t turns into a
  // tab here.
  defaultsOnly.defaultsOnly = true;
  SetProcessHooks(&defaultsOnly);
  EXPECT_EQ(Localized("$$$/Hook/Two=default^t"), "default\t");
  EXPECT_EQ(defaultsOnly.asked, 0);
}

TEST_F(LocalizeFixture, ReplaceParamLocalisesTheValueAndFillsTheFirstPlaceholder) {
  // A placeholder is a caret with a single digit, so "^10" is parameter 1 followed by a 0 and ends
  // as "one0". One call fills one place: the second ^0 stays, and HasParam still finds it.
  CString text("^0 and ^0, ^10");
  text.ReplaceParam(0, CString("$$$/Param/Value=v^D"));
  EXPECT_EQ(text.ToUTF8String(), "v\xC2\xB0 and ^0, ^10");
  EXPECT_TRUE(text.HasParam(0));
  text.ReplaceParam(1, CString("one"));
  EXPECT_EQ(text.ToUTF8String(), "v\xC2\xB0 and ^0, one0");
  EXPECT_FALSE(text.HasParam(7));
}

TEST_F(LocalizeFixture, WorkerThreadsLocaliseTogether) {
  std::vector<std::thread> threads;
  // Each thread counts in its own element and the vector does not grow while they run, so the
  // counts need no lock.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 300; ++i) {
        const std::string key = "$$$/Threads/" + std::to_string(i % 50) + "=value " + std::to_string(i % 50);
        CString s(key.c_str());
        s.Localize();
        if (s.ToUTF8String() != "value " + std::to_string(i % 50)) ++wrong[t];
        // Of 300 rounds over 50 keys, the table is reset halfway. Texts must come out right
        // whether they are found in the old table, the new one or not yet at all.
        if (i == 150 && t == 0) GetStringTableService().Reset();  // a rebuild while others read
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Writes the bytes in the order asked for, whatever the machine's own order: '/' becomes 00 2F in
// big-endian and 2F 00 otherwise. The mark goes through the same path, so it always agrees with
// the text after it.
CMemoryBlock UTF16(const std::u16string& text, bool bigEndian, bool bom) {
  CMemoryBlock block;
  auto put = [&](char16_t u) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(bigEndian ? u >> 8 : u & 0xFF),
                                   static_cast<std::uint8_t>(bigEndian ? u & 0xFF : u >> 8)};
    block.Insert(block.GetLength(), bytes, 0, 2);
  };
  if (bom) put(0xFEFF);
  for (char16_t u : text) put(u);
  return block;
}

TEST(StringTable, ParsesLinesKeysAndValues) {
  CStringTable table(CStringTable::kBucketCount, true);
  // The value starts after the first equal sign, so "a=b" survives inside one. Quotes and dollar
  // signs before a key are dropped, a line without an equal sign gives an empty value, and a line
  // with an empty key is left out. Both kinds of line ending are accepted.
  table.LoadStrings(
      UTF16(u"\"$$$/K/One=Tab\"\r\n/K/Two=x\\\\y\\\"\n$$$/K/Three=a=b^n\n\"$\"/K/Four\n=v\n", false, true), true);
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"/K/One", "Tab"}, {"/K/Two", "x\\y"}, {"/K/Three", "a=b\n"}, {"/K/Four", ""}};
  for (const Case& c : cases) {
    CString value;
    ASSERT_TRUE(table.Lookup(c.key, value)) << c.key;
    EXPECT_EQ(value.ToUTF8String(), c.value) << c.key;
  }
  CString none;
  EXPECT_FALSE(table.Lookup("", none));
}

TEST(StringTable, ByteOrderMarksAndTinyResources) {
  CStringTable table(CStringTable::kBucketCount, true);
  // Big-endian text must be recognised even without a byte order mark.
  table.LoadStrings(UTF16(u"/Order/Big=big", true, false), true);
  table.LoadStrings(UTF16(u"/Order/BigMarked=marked", true, true), true);
  CString value;
  EXPECT_TRUE(table.Lookup("/Order/Big", value));
  EXPECT_EQ(value.ToUTF8String(), "big");
  EXPECT_TRUE(table.Lookup("/Order/BigMarked", value));
  CStringTable empty(CStringTable::kBucketCount, true);
  // A resource that holds nothing but the mark adds no entries.
  empty.LoadStrings(UTF16(u"", true, true), true);
  // Three bytes are a mark and half a character, so the odd byte must not become an entry. The
  // literal is split because A is a hex digit and would otherwise join the escape before it.
  empty.LoadStrings(CMemoryBlock(reinterpret_cast<const void*>("\xFF\xFE"
                                                               "A"),
                                 0, 3, 1),
                    true);
  CStringTable copy(empty);
  EXPECT_FALSE(copy.Lookup("A", value));
}

TEST(StringTable, StoreReplacesOnlyWhenAsked) {
  CStringTable table(7, true);
  // Store returns whether it wrote the value. Without the replace flag an existing entry stays as
  // it is.
  EXPECT_TRUE(table.Store("k", CString("1"), false));
  EXPECT_FALSE(table.Store("k", CString("2"), false));
  EXPECT_TRUE(table.Store("k", CString("3"), true));
  CString value;
  table.Lookup("k", value);
  EXPECT_EQ(value.ToUTF8String(), "3");
}

// The test tables are compiled into the test program from tests/data.
class CompiledTableFixture : public LocalizeFixture {
 protected:
  static HMODULE Module() {
    // The static makes the module once, on first use, and the tests that ask for it share it. The
    // call that returns the entries also fills in their count.
    static HMODULE module = [] {
      HMODULE m = KestrinCreateResourceModule();
      std::size_t count = 0;
      const KestrinResourceEntry* entries = KestrinCoreTestResources(&count);
      KestrinRegisterResources(m, entries, count);
      return m;
    }();
    return module;
  }
};

TEST_F(CompiledTableFixture, ResourcesLoadInOrderAndLaterOnesWin) {
  const CStringTable table(Module());
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"/Test/Greeting", "Hello \xE2\x80\x9C^0\xE2\x80\x9D"},
      {"/Test/Quoted", "Tab"},
      {"/Test/Escaped", "a\\b \"quoted"},
      {"/Test/Both", "from B"},
      {"/Test/NoEquals", ""},
      {"/Test/Equals", "a=b"},
      {"/Test/Unicode", "caf\xC3\xA9 \xE2\x84\xA2"},
  };
  for (const Case& c : cases) {
    CString value;
    ASSERT_TRUE(table.Lookup(c.key, value)) << c.key;
    EXPECT_EQ(value.ToUTF8String(), c.value) << c.key;
  }
}

TEST_F(CompiledTableFixture, ALocalisableTextFindsItsTranslationWithParameters) {
  // The service's table is built from the program module: give it the test
  // tables as well, and rebuild it.
  static const bool registered = [] {
    std::size_t count = 0;
    const KestrinResourceEntry* entries = KestrinCoreTestResources(&count);
    KestrinRegisterResources(nullptr, entries, count);
    return true;
  }();
  ASSERT_TRUE(registered);
  GetStringTableService().Dispose();
  CString text("$$$/Test/Greeting=Hi ^0");
  // Localize returns the string itself, so the parameter goes into the translation and not into
  // the default "Hi ^0". The value is localised too: no translation exists for it, so its default
  // becomes "Kim" with the registered sign.
  text.Localize().ReplaceParam(0, CString("$$$/Test/Name=Kim^R"));
  EXPECT_EQ(text.ToUTF8String(), "Hello \xE2\x80\x9CKim\xC2\xAE\xE2\x80\x9D");
  EXPECT_EQ(Localized("$$$/Test/Missing=Fallback ^[x^]"), "Fallback \xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(Localized("$$$/Test/Both=ignored"), "from B");
}

}  // namespace
}  // namespace localize_test
}  // namespace Tarvo
