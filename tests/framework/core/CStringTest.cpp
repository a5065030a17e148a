/*
 * Pins down the string class: conversion between encodings, buffer sharing between copies,
 * iterators that count characters instead of bytes, searching, comparing, editing and the
 * serialised form. Text is held as UTF-8, so a character index and a byte offset drift apart after
 * the first non-ASCII character, and many cases use two- to four-byte characters to expose a
 * mix-up. Copies share one buffer until one of them is edited. The last test runs conversions on
 * several threads at once to show that their results do not mix.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/text/CString.h"

namespace Tarvo {
namespace {

// The plain const char* constructor takes seven-bit ASCII, so text with UTF-8 bytes has to come in
// through here.
CString U8(const char* text) { return CString::FromUTF8(text); }

TEST(String, EightBitTextIsSevenBitASCII) {
  CString s("caf\xE9");
  EXPECT_EQ(s.ToUTF8String(), "caf?");
  EXPECT_EQ(s.GetLength(), 4u);
  // The cast settles which constructor a null pointer selects.
  EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(CString("").IsEmpty());
}

TEST(String, ForeignTextsConvertAndCountCodePoints) {
  const CString smile(u"a\U0001F600");
  // One ASCII character and one beyond the 16-bit range: two characters, three UTF-16 units, and 1
  // + 4 = 5 bytes of UTF-8.
  EXPECT_EQ(smile.GetLength(), 2u);
  EXPECT_EQ(smile.GetByteLength(), 5u);
  EXPECT_EQ(smile.GetCharAt(1), 0x1F600u);
  EXPECT_EQ(smile.ToU16String(), u"a\U0001F600");
  EXPECT_EQ(CString(U"x\u00E9\U0001F600").ToUTF8String(), "x\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(CString(char32_t{0xE9}, 3).ToUTF8String(), "\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_TRUE(CString(char32_t{'x'}, 0).IsEmpty());
  CString cp;
  cp.AssignCodePage("caf\xE9", 1252);
  EXPECT_EQ(cp.ToUTF8String(), "caf\xC3\xA9");
  std::string back;
  EXPECT_EQ(cp.ToStdString(back, 1252), 4u);
  EXPECT_EQ(back, "caf\xE9");
  EXPECT_STREQ(cp.GetCodePage(1252), "caf\xE9");
  EXPECT_STREQ(cp.GetUTF8(), "caf\xC3\xA9");
  EXPECT_EQ(std::u16string(cp.GetUTF16()), u"caf\u00E9");
  EXPECT_EQ(cp.GetUTF32()[3], 0xE9u);
}

TEST(String, FailedCodePageConversionsGiveEmptyResults) {
  CString s("kept");
  s.AssignCodePage("abc", 54321);  // no such code page
  // A failed conversion leaves an empty string, not the old "kept".
  EXPECT_TRUE(s.IsEmpty());
  CMemoryBlock block(reinterpret_cast<const void*>("xyz"), 0, 3, 1);
  EXPECT_EQ(CString("abc").ToCodePageBlock(block, 54321), 0u);
  EXPECT_EQ(block.GetLength(), 0u);
  // The pointer form reports failure as an empty string, so the result can still be read as text.
  EXPECT_STREQ(CString("abc").GetCodePage(54321), "");
}

TEST(String, CopiesShareUntilOneChanges) {
  const CString first("shared text");
  using Edit = void (*)(CString&);
  // Each edit has to detach the copy from the shared buffer before it writes, or first would
  // change with it.
  const Edit edits[] = {
      [](CString& s) { s.Insert(s.Begin(), CString(">")); },
      [](CString& s) { s.Erase(s.Begin(), 1); },
      [](CString& s) { s.ToUpper(); },
      [](CString& s) { s.AppendChar('!'); },
      [](CString& s) { s.ReplaceAll(CString("t"), CString("T")); },
      [](CString& s) { s.Truncate(3); },
  };
  for (Edit edit : edits) {
    CString copy(first);
    EXPECT_TRUE(copy.SharesBufferWith(first));
    edit(copy);
    EXPECT_FALSE(copy.SharesBufferWith(first));
    EXPECT_EQ(first.ToUTF8String(), "shared text");
  }
  const CString separate("shared text");
  // Equality goes by the text; two strings built apart are equal without sharing.
  EXPECT_EQ(separate, first);
  EXPECT_FALSE(separate.SharesBufferWith(first));
}

TEST(String, ErasingEverythingLeavesNoRecord) {
  CString s("abc");
  s.Erase(s.Begin(), 3);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetBytes(), nullptr);
}

TEST(String, IteratorsWalkCharacters) {
  // Characters of 1, 2, 3, 4 and 1 bytes. Index 3 therefore starts at byte 1 + 2 + 3 = 6, and
  // index 4 at byte 10.
  const CString s = U8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  CStringIterator it(&s, 3);
  EXPECT_EQ(it.GetOffset(), 6u);
  EXPECT_EQ(it.Get(), 0x1F600u);
  it.Move(-2);
  EXPECT_EQ(it.Get(), 0xE9u);
  EXPECT_EQ(it.GetAndNext(), 0xE9u);
  EXPECT_EQ(it.Get(), 0x20ACu);
  // An index past the end stops at the end.
  it.SetIndex(100);
  EXPECT_TRUE(it.IsAtEnd());
  // GetPrevious moves back before it reads, which leaves the iterator on the last character.
  EXPECT_EQ(it.GetPrevious(), 'z');
  EXPECT_TRUE(it.IsAtLast());
  EXPECT_EQ(s.Last().Get(), 'z');
  it.ToStart();
  EXPECT_TRUE(it.IsAtStart());
  EXPECT_EQ(CStringIterator(&s, 4).GetOffset(), 10u);
}

TEST(String, MidHeadTailAndSubstring) {
  const CString s("0123456789");
  const CStringIterator a(&s, 2), b(&s, 5);
  // The range is half-open: the character at b is left out. Head likewise stops before its
  // iterator, while Tail includes it.
  EXPECT_EQ(s.Mid(a, b).ToUTF8String(), "234");
  // Ends given in the wrong order yield an empty string.
  EXPECT_TRUE(s.Mid(b, a).IsEmpty());
  EXPECT_EQ(s.Head(a).ToUTF8String(), "01");
  EXPECT_EQ(s.Tail(b).ToUTF8String(), "56789");
  EXPECT_EQ(s.Substring(a, 4).ToUTF8String(), "2345");
  CString t(s);
  // Unlike Substring, Extract and TakeChar also remove what they return, which is why t ends up
  // without its first and last characters.
  EXPECT_EQ(t.Extract(CStringIterator(&t, 8), 2).ToUTF8String(), "89");
  EXPECT_EQ(t.TakeChar(t.Begin()), '0');
  EXPECT_EQ(t.ToUTF8String(), "1234567");
}

TEST(String, FindCountAndReplace) {
  CString s("abcabcab");
  CStringIterator it = s.Begin();
  EXPECT_TRUE(it.Find(CString("ca")));
  EXPECT_EQ(it.GetIndex(), 2u);
  EXPECT_FALSE(it.Find(CString("zz")));
  // A failed search moves the iterator too: to the end going forward, to the start going backward.
  EXPECT_TRUE(it.IsAtEnd());
  EXPECT_TRUE(it.FindBackward('c'));
  EXPECT_EQ(it.GetIndex(), 5u);
  EXPECT_FALSE(it.FindBackward(CString("zz")));
  EXPECT_EQ(it.GetOffset(), 0u);
  EXPECT_EQ(CString("aaaa").Count(CString("aa")), 3u);  // overlapping matches count
  EXPECT_EQ(s.Count('b'), 3u);
  EXPECT_EQ(s.CountBackward(CString("ab")), 3u);
  EXPECT_EQ(s.WithAllReplaced(CString("ab"), CString("X")).ToUTF8String(), "XcXcX");
  EXPECT_EQ(s.ToUTF8String(), "abcabcab");
  CStringIterator at(&s, 1);
  // The search starts at index 1, so it passes the "ab" at 0 and replaces the one at 3. The
  // iterator ends behind the new text, at 3 + 2 = 5.
  EXPECT_TRUE(s.Replace(at, CString("ab"), CString("<>")));
  EXPECT_EQ(s.ToUTF8String(), "abc<>cab");
  EXPECT_EQ(at.GetIndex(), 5u);
  EXPECT_EQ(s.ReplaceAll(CString("a"), CString("aa")), 2u);  // no endless loop
  // An empty search text matches nothing here.
  EXPECT_EQ(s.ReplaceAll(CString(), CString("x")), 0u);
}

TEST(String, ComparisonRules) {
  // The first flag makes case count and the second makes accents count.
  EXPECT_EQ(CString("a").Compare(CString("A"), false, true, false), 0);
  EXPECT_NE(CString("a").Compare(CString("A"), true, true, false), 0);
  EXPECT_TRUE(CString("a") != CString("A"));
  EXPECT_EQ(U8("e\xCC\x81").Compare(CString("e"), true, false, false), 0);  // marks ignored when asked
  EXPECT_EQ(CString().Compare(CString("a"), true, true, false), -1);
  EXPECT_EQ(CString("a").Compare(CString(), true, true, false), 1);
  EXPECT_EQ(CString().Compare(CString(), true, true, false), 0);
  EXPECT_LT(CString("apple"), CString("banana"));
  EXPECT_EQ(CString().CompareBytes(CString("a"), true), -1);
  EXPECT_EQ(CString("a").CompareBytes(CString(), true), 1);
  // A text that is a prefix of the other sorts first.
  EXPECT_EQ(CString("ab").CompareBytes(CString("abc"), true), -1);
  EXPECT_EQ(CString("ABC").CompareBytes("abc", false), 0);
  // By byte value 'A' (0x41) comes before 'a' (0x61).
  EXPECT_EQ(CString("ABC").CompareBytes("abc", true), -1);
  EXPECT_EQ(CString("abc").CompareBytes("ab", true), 1);
  EXPECT_TRUE(CString("Hello World").StartsWith(CString("hello"), false));
  EXPECT_FALSE(CString("Hello").StartsWith(CString("hello"), true));
  EXPECT_TRUE(CString("Hello World").EndsWith(CString("World"), true));
  EXPECT_TRUE(CString("Hello World").Contains(CString("O W"), false));
  // An empty text is not contained in anything, unlike the usual substring rule.
  EXPECT_FALSE(CString("Hi").Contains(CString(), false));
  EXPECT_TRUE(CString("zh_CN").StartsWithText("ZH", false));
  EXPECT_TRUE(CString("report.TXT").EndsWithText(".txt", false));
  EXPECT_TRUE(CString("abc").ContainsText("bc", true));
  EXPECT_FALSE(CString("abc").ContainsText("abcd", true));
  EXPECT_TRUE(CString("   ").IsBlank());
  EXPECT_TRUE(CString().IsBlank());
  EXPECT_TRUE(CString("$$$/x").IsLocalizable());
  EXPECT_FALSE(CString("$$").IsLocalizable());
}

TEST(String, CaseMappingIsUnicodeAware) {
  // The literal is split because the letter e after \x9F would be read as one more hex digit. Just
  // the first four letters are compared, which leaves the upper case of the sharp s open.
  EXPECT_EQ(U8("stra\xC3\x9F"
               "e \xC3\xA9")
                .ToUpper()
                .ToUTF8String()
                .substr(0, 4),
            "STRA");
  EXPECT_EQ(U8("\xC3\x89T\xC3\x89").ToLower().ToUTF8String(), "\xC3\xA9t\xC3\xA9");
}

TEST(String, EditingAtIterators) {
  CString s("ac");
  s.Insert(CStringIterator(&s, 1), 'b', 2);
  EXPECT_EQ(s.ToUTF8String(), "abbc");
  // Two characters at index 1 give way to one: "abbc" loses both b's and gains a single accented
  // e, four characters becoming three.
  s.ReplaceChars(CStringIterator(&s, 1), 2, 0xE9, 1);
  EXPECT_EQ(s.ToUTF8String(),
            "a\xC3\xA9"
            "c");
  EXPECT_EQ(s.GetLength(), 3u);
  s.ReplaceRange(CStringIterator(&s, 1), 1, CString("--"));
  EXPECT_EQ(s.ToUTF8String(), "a--c");
  s.Prepend(CString("<")).Append(CString(">")).PrependChar('[', 2);
  EXPECT_EQ(s.ToUTF8String(), "[[<a--c>");
  // The argument is the string being changed, so its eight characters must be read before the
  // buffer they live in is replaced.
  s.Append(s);
  EXPECT_EQ(s.GetLength(), 16u);
  CString c;
  c.Copy(s);
  // Copy duplicates the buffer at once, where the copy constructor would share it.
  EXPECT_FALSE(c.SharesBufferWith(s));
}

TEST(String, SerialisedFormRoundTrips) {
  CMemoryContainer container;
  const CString text = U8("h\xC3\xA9llo");
  text.WriteTo(container);
  CString().WriteTo(container);
  // Each string starts with a four-byte length. A non-empty one adds a four-byte character count
  // and its bytes, here 6 for five characters; an empty one writes the length alone.
  EXPECT_EQ(container.GetSize(), 4u + 4u + 6u + 4u);
  container.SetReadPosition(0);
  CString back("old");
  back.ReadFrom(container);
  EXPECT_EQ(back, text);
  const std::uint64_t before = container.GetPosition();
  back.ReadFrom(container);
  EXPECT_TRUE(back.IsEmpty());
  EXPECT_EQ(container.GetPosition() - before, 4u);
}

TEST(String, CorruptSerialisedStringsFailCleanly) {
  // A length far beyond the data: an end-of-data error, not a huge allocation.
  CMemoryContainer container;
  container.Write(std::uint32_t{0xFFFFFFF0}).Write(std::uint32_t{3});
  container.WriteBytes("abc", 3);
  container.SetReadPosition(0);
  CString s("kept?");
  EXPECT_THROW(s.ReadFrom(container), CError);
  // The failed read has already dropped the old text.
  EXPECT_TRUE(s.IsEmpty());
  // A character count that disagrees with the bytes is not trusted.
  CMemoryContainer lying;
  // Two bytes follow, yet the count claims 1000 characters. Believing it would give a wrong length
  // and an end iterator far beyond the text.
  lying.Write(std::uint32_t{2}).Write(std::uint32_t{1000});
  lying.WriteBytes("ab", 2);
  lying.SetReadPosition(0);
  s.ReadFrom(lying);
  EXPECT_EQ(s.GetLength(), 2u);
  EXPECT_TRUE(s.End().IsAtEnd());
}

TEST(String, ScratchConversionsArePerThread) {
  std::vector<std::thread> threads;
  // Each thread writes to its own element, so the counters need no lock.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      const CString mine(std::string(40, static_cast<char>('a' + t)).c_str());
      for (int i = 0; i < 2000; ++i) {
        // With a scratch buffer common to all threads, p could show another thread's letter.
        const char* p = mine.GetUTF8();
        CString copy(mine);  // contends on the sharing lock too
        if (std::string(p) != std::string(40, static_cast<char>('a' + t))) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace Tarvo
