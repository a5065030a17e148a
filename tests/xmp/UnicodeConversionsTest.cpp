/*
 * Checks conversions between UTF-8, UTF-16 and UTF-32, the detection of a packet's character form
 * and padding, and chunked copying between streams. Round trips start from short known strings and
 * compare exact bytes, which pins down the byte order as well as the characters. Bad input goes
 * through RaisesXMPError, which is given the expected error code and message. Expected strings
 * with embedded zeros carry an explicit length, because a plain literal would end at the first
 * zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "XMPTestSupport.h"
#include "xmp/UnicodeConversions.h"
#include "xmp/XMPStream.h"

namespace {

// Five bytes in UTF-8, three units in UTF-16 and two in UTF-32, so a mix-up between bytes, units
// and characters changes the counts.
const std::string kAGrin = "A\xF0\x9F\x98\x80";  // "A" U+1F600

// The pointer is valid only while the string lives unchanged, and the length has to be passed
// separately.
const UTF8Unit* Bytes(const std::string& s) { return reinterpret_cast<const UTF8Unit*>(s.data()); }

TEST(UnicodeConversions, UTF8ToUTF16AndUTF32BothOrders) {
  std::string out;
  ConvertToUTF16(Bytes(kAGrin), kAGrin.size(), &out, true);
  // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(out, std::string("\x00\x41\xD8\x3D\xDE\x00", 6));
  ConvertToUTF16(Bytes(kAGrin), kAGrin.size(), &out, false);
  EXPECT_EQ(out, std::string("\x41\x00\x3D\xD8\x00\xDE", 6));
  ConvertToUTF32(Bytes(kAGrin), kAGrin.size(), &out, true);
  EXPECT_EQ(out, std::string("\x00\x00\x00\x41\x00\x01\xF6\x00", 8));

  // And back, through every unit converter pair.
  std::string utf16be;
  ConvertToUTF16(Bytes(kAGrin), kAGrin.size(), &utf16be, true);
  std::string back;
  // The length is in 16-bit units, so the 6 bytes are passed as 3.
  ConvertFromUTF16(reinterpret_cast<const UTF16Unit*>(utf16be.data()), utf16be.size() / 2, &back, true);
  EXPECT_EQ(back, kAGrin);

  UTF32Unit utf32[4];
  size_t read = 0, written = 0;
  // The read count is in input units and the written count in output units: the surrogate pair
  // uses up two units and yields one.
  UTF16BE_to_UTF32LE(reinterpret_cast<const UTF16Unit*>(utf16be.data()), 3, utf32, 4, &read, &written);
  EXPECT_EQ(read, 3u);
  ASSERT_EQ(written, 2u);
  EXPECT_EQ(utf32[1], 0x1F600u);  // little-endian is native here
  UTF16Unit utf16[4];
  UTF32LE_to_UTF16BE(utf32, 2, utf16, 4, &read, &written);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(utf16), written * 2), utf16be);
  ConvertFromUTF32(utf32, 2, &back, false);
  EXPECT_EQ(back, kAGrin);
}

TEST(UnicodeConversions, UnitConvertersStopWithoutThrowing) {
  UTF16Unit out[8];
  size_t read = 0, written = 0;
  // No room for the surrogate pair: only "A" goes.
  UTF8_to_UTF16LE(Bytes(kAGrin), kAGrin.size(), out, 2, &read, &written);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(written, 1u);
  // Input cut inside the four-byte sequence: it is left unconsumed.
  UTF8_to_UTF16LE(Bytes(kAGrin), 3, out, 8, &read, &written);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(written, 1u);

  const std::string cut = "ab\xE2\x82";  // first two bytes of U+20AC
  std::string utf16;
  // The unit converters leave a cut sequence to the caller, while the string version has no later
  // input to wait for and raises.
  EXPECT_TRUE(RaisesXMPError([&] { ConvertToUTF16(Bytes(cut), cut.size(), &utf16, true); }, kXMPErr_BadXML,
                             "Incomplete Unicode at end of string"));
  EXPECT_EQ(utf16, std::string("\0a\0b", 4));  // the rest was converted first
}

TEST(UnicodeConversions, LongTextCrossesWorkAreaPasses) {
  std::string text;
  // Each round adds 4 bytes of UTF-8, 28000 in all, and makes two UTF-16 units, which is also 4
  // bytes.
  for (int i = 0; i < 7000; ++i) text += "x\xE2\x82\xAC";  // beyond one 16 KiB pass
  std::string utf16;
  ConvertToUTF16Native(Bytes(text), text.size(), &utf16);
  EXPECT_EQ(utf16.size(), 7000u * 4);
  std::string back;
  ConvertFromUTF16Native(reinterpret_cast<const UTF16Unit*>(utf16.data()), utf16.size() / 2, &back);
  EXPECT_EQ(back, text);
}

TEST(UnicodeConversions, MalformedSequencesRaise) {
  const struct {
    std::string bytes;
    const char* message;
  } utf8[] = {
      {"\xED\xA0\x80", "Bad UTF-8 - surrogate code point"},
      {"\xF4\x90\x80\x80", "Bad UTF-8 - out of range"},
      {"\x80", "Invalid UTF-8 sequence length"},
      {"\xF8\x80\x80\x80\x80", "Invalid UTF-8 sequence length"},
      {"\xC3\x41", "Invalid UTF-8 data byte"},
  };
  for (const auto& c : utf8) {
    UTF32Unit cp = 0;
    size_t used = 0;
    EXPECT_TRUE(
        RaisesXMPError([&] { DecodeUTF8(Bytes(c.bytes), c.bytes.size(), &cp, &used); }, kXMPErr_BadParam, c.message));
  }

  const struct {
    std::vector<UTF16Unit> units;
    const char* message;
  } utf16[] = {
      {{0xDC00}, "Bad UTF-16 - leading low surrogate"},
      {{0xD800, 0x0041}, "Bad UTF-16 - missing low surrogate"},
  };
  for (const auto& c : utf16) {
    UTF32Unit cp = 0;
    size_t used = 0;
    EXPECT_TRUE(RaisesXMPError([&] { DecodeUTF16(c.units.data(), c.units.size(), &cp, &used, false); },
                               kXMPErr_BadParam, c.message));
  }

  UTF8Unit buf[4];
  size_t written = 0;
  EXPECT_TRUE(
      RaisesXMPError([&] { EncodeUTF8(0x110000, buf, 4, &written); }, kXMPErr_BadParam, "Bad UTF-32 - out of range"));
  EXPECT_TRUE(RaisesXMPError([&] { EncodeUTF8(0xDFFF, buf, 4, &written); }, kXMPErr_BadParam,
                             "Bad UTF-32 - surrogate code point"));
  // This character needs three bytes and only two are offered. Lack of room is reported as zero
  // written, not raised as an error.
  EncodeUTF8(0x20AC, buf, 2, &written);
  EXPECT_EQ(written, 0u);
}

// Works for ASCII only, since each character just gains a zero byte: "<" becomes 00 3C in
// big-endian order and 3C 00 in little-endian.
std::string Widen(const std::string& ascii, bool bigEndian) {
  std::string out;
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

TEST(UnicodeConversions, PacketCharacterFormAndLayout) {
  const struct {
    std::string bytes;
    XMP_Uns8 form;
  } forms[] = {
      {"<", kXMP_Char8Bit},
      {std::string("\0<", 2), kXMP_Char16BitBig},
      {std::string("<\0", 2), kXMP_Char16BitLittle},
      {"<?xp", kXMP_Char8Bit},
      {std::string("\0<\0?", 4), kXMP_Char16BitBig},
      {std::string("\0\0\0<", 4), kXMP_Char32BitBig},
      {std::string("\0\0\xFE\xFF", 4), kXMP_Char32BitBig},
      {std::string("\0\0\0\0", 4), kXMP_CharUnknown},
      {std::string("\xFF\xFE\0\0", 4), kXMP_Char32BitLittle},
      {std::string("\xFF\xFE<\0", 4), kXMP_Char16BitLittle},
      {std::string("<\0\0\0", 4), kXMP_Char32BitLittle},
      {std::string("\xFE\xFF\0<", 4), kXMP_Char16BitBig},
      {std::string("\xFE\x00\0<", 4), kXMP_CharUnknown},
  };
  for (const auto& f : forms) {
    EXPECT_EQ(DetectPacketCharForm(f.bytes.data(), f.bytes.size()), f.form);
  }

  const std::string body = "<?xpacket begin=''?><x:xmpmeta/>";
  // 1 + 26 + 1 gives the 28 bytes expected below, so both newlines count as padding.
  const std::string padding = "\n" + std::string(26, ' ') + "\n";
  const std::string trailer = "<?xpacket end='w'?>";
  XMP_PacketInfo info;
  ReadPacketLayout(body + padding + trailer, &info);
  EXPECT_EQ(info.charForm, kXMP_Char8Bit);
  EXPECT_TRUE(info.hasWrapper);
  EXPECT_TRUE(info.writeable);
  EXPECT_EQ(info.padSize, 28);

  XMP_PacketInfo wide;
  // The end='r' trailer marks the packet read-only, and each of the 28 padding characters now
  // takes two bytes.
  ReadPacketLayout(Widen(body + padding + "<?xpacket end='r'?>", true), &wide);
  EXPECT_EQ(wide.charForm, kXMP_Char16BitBig);
  EXPECT_TRUE(wide.hasWrapper);
  EXPECT_FALSE(wide.writeable);
  EXPECT_EQ(wide.padSize, 56);  // counted in bytes

  XMP_PacketInfo none;
  // The header alone is not enough: without a trailer there is no wrapper and no padding to
  // measure.
  ReadPacketLayout(body, &none);
  EXPECT_FALSE(none.hasWrapper);
  EXPECT_EQ(none.padSize, 0);
}

// A memory stream that counts calls.
class CountingStream : public XMPStream {
 public:
  // Always delivers the full count and never reaches an end, so the requested length alone decides
  // how much is copied.
  XMP_Uns32 Read(void* buffer, XMP_Uns32 count, bool) override {
    ++reads;
    std::memset(buffer, 'z', count);
    return count;
  }
  void Write(const void* buffer, XMP_Uns32 count) override {
    ++writes;
    data.append(static_cast<const char*>(buffer), count);
  }
  XMP_Int64 Seek(XMP_Int64 offset, SeekMode) override { return offset; }
  XMP_Int64 Length() override { return XMP_Int64(data.size()); }
  void Truncate(XMP_Int64) override {}
  XMPStream* DeriveTemp() override { return nullptr; }
  void AbsorbTemp() override {}
  void DeleteTemp() override {}

  int reads = 0;
  int writes = 0;
  std::string data;
};

TEST(UnicodeConversions, StreamCopyInChunksWithAbort) {
  CountingStream source, dest;
  int polls = 0;
  // Lets the first call pass and asks for an abort from the second on. It captures nothing, so it
  // converts to a plain function pointer, and the counter has to come in through the argument.
  auto poll = [](void* arg) { return ++*static_cast<int*>(arg) > 1; };

  // A zero length must finish without a poll, a read or a write.
  XIO::Copy(&source, &dest, 0, poll, &polls);
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(source.reads + dest.writes, 0);

  // One byte more than 65536, expected to take two reads and two writes. No abort callback is
  // passed, so polls is still 0 afterwards.
  XIO::Copy(&source, &dest, 65537, nullptr, nullptr);
  EXPECT_EQ(source.reads, 2);
  EXPECT_EQ(dest.writes, 2);
  EXPECT_EQ(dest.data.size(), 65537u);

  EXPECT_TRUE(RaisesXMPError([&] { XIO::Copy(&source, &dest, 200000, poll, &polls); }, kXMPErr_UserAbort,
                             "XIO::Copy, user abort"));
  // The first poll lets one chunk through, which raises the writes from 2 to 3, and the second
  // aborts before another is written.
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(dest.writes, 3);
}

}  // namespace
