// Engine strings: the ICC text tags, code tables, ASCII forms, comparison
// and the engine's own texts.
#include <gtest/gtest.h>

#include <iconv.h>

#include "EngineTestSupport.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/profiles/ZelvString.h"

using namespace zelv_test;

namespace {

// Builds ICC text tags in memory, reads them through the engine and checks the resulting strings,
// then tests strings made directly from Unicode, bytes or engine texts. StatusOf captures a
// failure as a four-character status code, with 0 for success. Returned strings carry a reference
// the test must give up, through ZelvHold or Release. Tests that need globals take them from a
// Context, except the last, which creates its own so that it can install callbacks.
ZelvString* Read(ZelvGlobals* c, const std::vector<uint8_t>& tag, uint32_t platform = F("APPL")) {
  return ZelvReadDescription(c, tag.data(), uint32_t(tag.size()), platform);
}

std::u16string Best(const ZelvString* s) { return s->BestUnicode() ? s->BestUnicode()->text : u"<none>"; }

// The peer's view of one byte in a named character set.
char16_t Iconv(const char* charset, uint8_t b) {
  // Naming the byte order keeps iconv from writing a byte order mark ahead of the character, which
  // would be taken for the answer.
  iconv_t cd = iconv_open("UTF-16LE", charset);
  if (cd == iconv_t(-1)) return 0;
  char in[1] = {char(b)};
  char out[4] = {};
  char *ip = in, *op = out;
  size_t il = 1, ol = 4;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Zero means the system has no character for this byte; byte 0 itself also converts to 0.
  if (r == size_t(-1)) return 0;
  return char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
}
}  // namespace

TEST(ZelvStringTables, AgreeWithTheSystemCharacterSets) {
  // Where the tables deliberately differ from the system's character sets:
  // the older Macintosh currency and Ohm signs, the command key, the
  // increment sign and the maker's logo at its private-use code; and the
  // Windows codes that stand for themselves.
  const std::map<uint8_t, char16_t> macExceptions = {
      {0xBD, 0x2126}, {0xDB, 0x00A4}, {0x11, 0x2318}, {0xC6, 0x2206}, {0xF0, 0xF8FF}};
  for (int b = 0; b < 256; ++b) {
    const auto it = macExceptions.find(uint8_t(b));
    const char16_t peer = Iconv("MACINTOSH", uint8_t(b));
    if (it != macExceptions.end()) {
      EXPECT_EQ(ZelvMacintoshChar(uint8_t(b)), it->second);
    } else if (peer) {
      EXPECT_EQ(ZelvMacintoshChar(uint8_t(b)), peer) << b;
    }
    const char16_t win = Iconv("CP1252", uint8_t(b));
    // CP1252 maps these three bytes to the euro sign and the two z-caron letters, while the engine
    // keeps them as U+0080, U+008E and U+009E. Bytes the system leaves undefined, such as 0x81,
    // must also map to themselves.
    if (b == 0x80 || b == 0x8E || b == 0x9E || !win) {
      EXPECT_EQ(ZelvWindowsChar(uint8_t(b)), char16_t(b)) << b;
    } else {
      EXPECT_EQ(ZelvWindowsChar(uint8_t(b)), win) << b;
    }
  }
}

TEST(ZelvStringAscii, TransliterationAndEscapes) {
  EXPECT_EQ(ZelvDeriveAscii(u"\u00C4\u00A9"), "A(C)");
  // A character with no ASCII form becomes its hexadecimal code in brackets: four digits here, two
  // for the codes below 0x100 in the next case.
  EXPECT_EQ(ZelvDeriveAscii(u"\u4E2D"), "[4E2D]");
  EXPECT_EQ(ZelvDeriveAscii(u"a\u0007\u00D0\u2026\uFB01"), "a[07][D0]...fi");
  EXPECT_EQ(ZelvTransliterate(0x00D7), nullptr);
  EXPECT_STREQ(ZelvTransliterate(0x00F7), "/");
  EXPECT_STREQ(ZelvTransliterate(0xFB02), "fl");
}

TEST(ZelvStringTags, VersionTwoDescriptions) {
  Context c;
  struct Case {
    const char* name;
    std::vector<uint8_t> tag;
    uint32_t platform;
    uint32_t status;
    std::string ascii;
    std::u16string unicode;
  };
  auto oneLonger = DescTag("plain");
  oneLonger.push_back(0);
  // U+FFFE is a byte order mark with its bytes reversed, so the units after it are swapped too:
  // 0x7300 becomes 0x0073, 's'.
  auto bom = DescTag("swapped", u"\uFFFE\u7300\u7700\u6100\u7000");  // byte-swapped "swap"
  // The Unicode part holds the byte 0x8E widened to a unit. With APPL it is read through the
  // Macintosh table as U+00E9, giving the ASCII form "cafe"; with MSFT it stays U+008E, which has
  // no ASCII form and shows as [8E].
  auto accented = DescTag("caf\x8E", u"caf\u008E");                  // widened bytes
  // The explicit length keeps the text after the zero, which a plain literal would lose. The
  // expected result is the ASCII text, not a cut-off "ab".
  auto embeddedZero = DescTag("zero", std::u16string(u"ab\0cd", 5));
  std::vector<uint8_t> script = DescTag("script");
  // The offset adds 12 bytes of type, reserved field and ASCII count, 7 for "script" with its
  // terminator, 8 for the empty Unicode language and count, and 2 for the script's code: count at
  // 29, text at 30.
  script[12 + 7 + 8 + 2] = 1;  // ScriptCode count 1, text "x" in the Macintosh script
  script[12 + 7 + 8 + 3] = 'x';
  std::vector<uint8_t> empty = DescTag("");
  std::vector<uint8_t> wrongType = DescTag("typed");
  wrongType[0] = 'X';
  std::vector<Case> cases = {
      {"ascii", DescTag("Display"), F("APPL"), 0, "Display", u"Display"},
      {"unicode", DescTag("Name", u"N\u00E4me"), F("APPL"), 0, "Name", u"N\u00E4me"},
      {"size one larger", oneLonger, F("APPL"), 0, "plain", u"plain"},
      {"swapped mark", bom, F("APPL"), 0, "swapped", u"swap"},
      {"widened bytes, mac", accented, F("APPL"), 0, "cafe", u"caf\u00E9"},
      {"widened bytes, windows", accented, F("MSFT"), 0, "caf[8E]", u"caf\u008E"},
      {"zero inside unicode", embeddedZero, F("APPL"), 0, "zero", u"zero"},
      {"script code", script, F("APPL"), 0, "script", u"x"},
      {"empty", empty, F("APPL"), F("bDes"), "", u""},
      {"other type read as desc", wrongType, F("APPL"), 0, "typed", u"typed"},
      {"too short", {'d', 'e', 's'}, F("APPL"), F("bDes"), "", u""},
  };
  for (const auto& k : cases) {
    // Stays null when the read fails, so failing rows are judged by status alone.
    ZelvString* s = nullptr;
    EXPECT_EQ(StatusOf([&] { s = Read(c, k.tag, k.platform); }), k.status) << k.name;
    if (!s) continue;
    EXPECT_EQ(s->Ascii().value_or("<none>"), k.ascii) << k.name;
    EXPECT_EQ(Best(s), k.unicode) << k.name;
    s->Release();
  }
}

TEST(ZelvStringTags, MultiLocalizedAndText) {
  Context c;
  const auto tag = MlucTag({{"de", "DE", u"Bildschirm"}, {"en", "US", u"Display"}, {"nb", "NO", u"Skjerm"}});
  ZelvHold<ZelvString> s(Read(c, tag));
  EXPECT_EQ(Best(s.Get()), u"Display");
  EXPECT_EQ(*s->Ascii(), "Display");
  EXPECT_EQ(s->FindLocalized(0x6465, 0)->text, u"Bildschirm");   // language only
  EXPECT_EQ(s->FindLocalized(0x6E6F, 0x4E4F)->text, u"Skjerm");  // 'no' finds 'nb'
  EXPECT_EQ(s->PreferredUnicode()->text, u"Display");
  // The preferred text follows the context's 'lang' default at the time of the call, so the same
  // string now answers in Norwegian.
  c.get()->Defaults().Set(c, F("lang"), 0x6E6F);
  EXPECT_EQ(s->PreferredUnicode()->text, u"Skjerm");

  // Each entry breaks one field of a valid tag. 0x40000000 records of 12 bytes come to
  // 0x300000000, which is 0 in 32 bits, so a 32-bit size check would wrongly pass. The three
  // records end at 16 + 36 = 52, so a text offset of 20 points into them.
  struct Bad {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } bad[] = {
      {"no records", [](std::vector<uint8_t>& t) { PutBE32(t, 8, 0); }},
      {"record size 11", [](std::vector<uint8_t>& t) { PutBE32(t, 12, 11); }},
      {"count overflows", [](std::vector<uint8_t>& t) { PutBE32(t, 8, 0x40000000); }},
      {"odd length", [](std::vector<uint8_t>& t) { PutBE32(t, 16 + 4, 3); }},
      {"text inside records", [](std::vector<uint8_t>& t) { PutBE32(t, 16 + 8, 20); }},
      {"text past the end", [](std::vector<uint8_t>& t) { PutBE32(t, 16 + 4, 0xFFF0); }},
  };
  for (const auto& k : bad) {
    auto t = tag;
    k.damage(t);
    EXPECT_EQ(StatusOf([&] { ZelvReadTextTag(c, t.data(), uint32_t(t.size()), 0, F("desc")); }), F("bPro")) << k.name;
  }

  const auto text = TextTag("Copyright \xA9 test");
  ZelvHold<ZelvString> t(ZelvReadTextTag(c, text.data(), uint32_t(text.size()), F("MSFT"), F("text")));
  EXPECT_EQ(Best(t.Get()), u"Copyright \u00A9 test");
  EXPECT_EQ(*t->Ascii(), "Copyright (C) test");
  EXPECT_EQ(StatusOf([&] { ZelvReadTextTag(c, text.data(), 8, 0, F("text")); }), F("bPro"));
  EXPECT_EQ(StatusOf([&] { ZelvReadTextTag(c, text.data(), 3, 0, F("text")); }), F("bPro"));

  // 'desc' and 'dscm' together: the localised one unless both say the same.
  const auto desc = DescTag("Same");
  const auto same = MlucTag({{"en", "US", u"Same"}});
  const auto other = MlucTag({{"en", "US", u"Other"}});
  ZelvHold<ZelvString> p1(
      ZelvReadDescriptionPair(c, desc.data(), uint32_t(desc.size()), same.data(), uint32_t(same.size()), 0));
  // The 'mluc' text would carry the language "en", so 0 tells which tag supplied the result.
  EXPECT_TRUE(p1->Localized().front().language == 0);  // the 'desc' result
  ZelvHold<ZelvString> p2(
      ZelvReadDescriptionPair(c, desc.data(), uint32_t(desc.size()), other.data(), uint32_t(other.size()), 0));
  EXPECT_EQ(Best(p2.Get()), u"Other");
  EXPECT_EQ(StatusOf([&] { ZelvReadDescriptionPair(c, nullptr, 0, nullptr, 0, 0); }), F("bPro"));
}

TEST(ZelvStringObject, CopyCompareAndEngineTexts) {
  Context c;
  ZelvHold<ZelvString> seven(ZelvStringFromUnicode(c, u"seven!!", nullptr));
  char16_t buf[8];
  uint32_t length = 0;
  // A capacity of 5 takes four characters and the terminator. The length reported on overflow is
  // 6, one more than the capacity, not the 8 units the whole text needs.
  EXPECT_EQ(StatusOf([&] { seven->CopyUnicode(buf, 5, &length); }), F("strO"));
  EXPECT_EQ(std::u16string(buf), u"seve");
  EXPECT_EQ(length, 6u);
  // ASCII text given by the caller is kept, not derived; SameText below still matches this string
  // by its Unicode "abc".
  ZelvHold<ZelvString> three(ZelvStringFromUnicode(c, u"abc", "given"));
  EXPECT_EQ(StatusOf([&] { three->CopyUnicode(buf, 5, &length); }), 0u);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(*three->Ascii(), "given");

  ZelvHold<ZelvString> upper(ZelvStringFromText(c, "ABC", nullptr));
  ZelvHold<ZelvString> lower(ZelvStringFromText(c, "abc", nullptr));
  ZelvHold<ZelvString> later(ZelvStringFromText(c, "abd", nullptr));
  EXPECT_EQ(upper->SortCompare(*later.Get()), -1);
  EXPECT_EQ(later->SortCompare(*lower.Get()), 1);
  // Equal but for case: the exact comparison breaks the tie.
  EXPECT_EQ(upper->SortCompare(*lower.Get()), -1);
  EXPECT_EQ(upper->SortCompare(*upper.Get()), 0);
  EXPECT_FALSE(upper->SameText(*lower.Get()));
  EXPECT_TRUE(three->SameText(*lower.Get()));  // Unicode against ASCII
  EXPECT_TRUE(lower->AsciiEquals(*ZelvHold<ZelvString>(ZelvStringFromText(c, "abc", nullptr)).Get()));
  ZelvHold<ZelvString> mac(ZelvStringFromText(c, "\x8E", u"\u00E9"));
  EXPECT_TRUE(mac->UnicodeMatchesBytes(*mac.Get()));

  char small[256];
  ZelvCopyStringText256(small,
                        *ZelvHold<ZelvString>(ZelvStringFromUnicode(c, std::u16string(300, u'\u00E9'), nullptr)).Get());
  EXPECT_EQ(std::string(small), std::string(255, 'e'));
  ZelvFormat256(small, "%s-%d", std::string(300, 'x').c_str(), 7);
  EXPECT_EQ(std::strlen(small), 255u);

  // The text after '=' is the default. "^." stands for the context's decimal separator and "^^"
  // for a caret; an unknown escape such as "^x" fails.
  ZelvHold<ZelvString> number(ZelvEngineText(c, "$$$/Zelv/Number=1^.5 ^^ok"));
  const std::u16string expected = std::u16string(u"1") + char16_t(c.get()->DecimalSeparator()) + u"5 ^ok";
  EXPECT_EQ(Best(number.Get()), expected);
  EXPECT_EQ(StatusOf([&] { ZelvEngineText(c, "$$$/Zelv/Bad=1^x"); }), F("gen "));
  ZelvHold<ZelvString> longText(ZelvEngineText(c, ("$$$/Zelv/Long=" + std::string(400, 'w')).c_str()));
  EXPECT_EQ(Best(longText.Get()).size(), 255u);
}

TEST(ZelvStringObject, ClientCallbacks) {
  static std::string asked;
  ZelvCreateOptions record{};
  record.version = 2;
  record.localize = [](ZelvString** out, const char* text, uint32_t one) -> ZelvStatus {
    asked = text;
    *out = nullptr;
    // Success with a null string makes the engine use its own default text, while a failing status
    // is passed on to the caller. The callback also fails if its third argument is not 1.
    return std::strstr(text, "Refused") ? ZelvFourCC("io  ") : (one == 1 ? 0u : ZelvFourCC("parm"));
  };
  // Orders by length, whatever the texts say.
  record.compare = [](const ZelvString* a, const ZelvString* b, int32_t* result) -> ZelvStatus {
    *result = int32_t(a->Ascii()->size()) - int32_t(b->Ascii()->size());
    return a->Ascii()->empty() ? ZelvFourCC("gen ") : 0u;
  };
  ZelvGlobals* c = nullptr;
  ASSERT_EQ(ZelvInitialize(&c, &record), 0u);
  ZelvHold<ZelvString> text(ZelvEngineText(c, "$$$/Zelv/Name=Default"));
  EXPECT_EQ(asked, "$$$/Zelv/Name=Default");
  EXPECT_EQ(Best(text.Get()), u"Default");
  EXPECT_EQ(StatusOf([&] { ZelvEngineText(c, "$$$/Zelv/Refused=x"); }), F("io  "));
  ZelvHold<ZelvString> shortText(ZelvStringFromText(c, "zz", nullptr));
  ZelvHold<ZelvString> longText(ZelvStringFromText(c, "aaaa", nullptr));
  ZelvHold<ZelvString> none(ZelvStringFromText(c, "", nullptr));
  // By length, 2 - 4 = -2, which the engine reduces to -1; alphabetical order would put "zz" last.
  EXPECT_EQ(shortText->SortCompare(*longText.Get()), -1);
  EXPECT_EQ(longText->SortCompare(*shortText.Get()), 1);
  EXPECT_EQ(StatusOf([&] { none->SortCompare(*shortText.Get()); }), F("gen "));
  // The strings must go before the globals: left to their destructors, they would be released
  // after ZelvTerminate.
  text.Reset(nullptr);
  shortText.Reset(nullptr);
  longText.Reset(nullptr);
  none.Reset(nullptr);
  ZelvTerminate(c);
}
