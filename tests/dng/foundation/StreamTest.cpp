/*
 * Runs the stream classes and the MD5 printers with known values and compares what comes back.
 * WriteRecord and CheckRecord form a pair that must stay in step: the same typed values pass
 * through file streams in both byte orders and through a memory stream with a tiny page size.
 * Reading and writing share one position, so the tests seek back between the two. DngErrorOf turns
 * an error thrown by a call into a code, which lets a test compare it and go on with the same
 * stream.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory_stream.h"

namespace {

// The process id in the name keeps test runs going on at the same time from sharing a file. With
// TMPDIR unset, process 4711 gets /tmp/dng_stream_4711_orders. The file itself is not created
// here.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/dng_stream_" + std::to_string(getpid()) + "_" + name;
}

// Writes a mixed record; used for both byte orders and every stream kind.
void WriteRecord(dng_stream& s) {
  // The single byte in front puts the later fields on odd offsets: the 16-bit value starts at 1,
  // the 32-bit one at 3 and the 64-bit one at 7. Tests below seek to these offsets, so a new field
  // must not go in before them.
  s.WriteUInt8(0xAB);
  s.WriteUInt16(0x1234);
  s.WriteUInt32(0xDEADBEEF);
  s.WriteUInt64(0x0102030405060708ull);
  s.WriteReal32(1.5f);
  s.WriteReal64(-2.25);
  // The run of zeros is longer than the 1024 and 4096 byte buffers used below, so it has to cross
  // buffer windows. The whole record is 27 + 5000 + 4 = 5031 bytes.
  s.WriteZeros(5000);
  s.WriteUInt32(77);
}

void CheckRecord(dng_stream& s) {
  EXPECT_EQ(s.ReadUInt8(), 0xAB);
  EXPECT_EQ(s.ReadUInt16(), 0x1234);
  EXPECT_EQ(s.ReadUInt32(), 0xDEADBEEFu);
  EXPECT_EQ(s.ReadUInt64(), 0x0102030405060708ull);
  EXPECT_EQ(s.ReadReal32(), 1.5f);
  EXPECT_EQ(s.ReadReal64(), -2.25);
  // Filled with 1 first, so a byte that ReadBytes failed to write shows up as a mismatch instead
  // of passing for a zero.
  std::vector<uint8> zeros(5000, 1);
  s.ReadBytes(zeros.data(), 5000);
  EXPECT_EQ(zeros, std::vector<uint8>(5000, 0));
  EXPECT_EQ(s.ReadUInt32(), 77u);
}

TEST(DngFileStream, BothByteOrdersReadBackWithAndWithoutFlush) {
  const std::string path = TempPath("orders");
  for (bool big : {false, true}) {
    {
      dng_file_stream out(path.c_str(), true, 1024);  // small buffer: many window crossings
      out.SetBigEndian(big);
      WriteRecord(out);
      // Read back through the same stream before any flush.
      out.SeekForRead(0);
      CheckRecord(out);
      EXPECT_EQ(out.Position(), out.Length());
      out.Close();
    }
    dng_file_stream in(path.c_str(), false, 4096);
    // The byte order is a setting of the stream and the record holds no mark for it, so the reader
    // has to be given the same value as the writer.
    in.SetBigEndian(big);
    CheckRecord(in);
    // Exact end of file: 0 bytes are fine, one more is end of file.
    in.ReadBytes(nullptr, 0);
    uint8 extra;
    EXPECT_EQ(DngErrorOf([&] { in.ReadBytes(&extra, 1); }), dng_error_end_of_file);
    // Seeking after the failed read shows that an end-of-file error leaves the stream usable.
    in.SeekForRead(1);
    EXPECT_EQ(in.ReadUInt16(), 0x1234);
    in.SeekForRead(3);
    EXPECT_EQ(in.ReadUInt32(), 0xDEADBEEFu);
  }
  // Big-endian 64-bit values are two big-endian words, high first.
  dng_file_stream in(path.c_str());
  // The loop ended with big set to true, so the file still holds the big-endian record. The 64-bit
  // value begins at 1 + 2 + 4 = 7.
  in.SetBigEndian(true);
  in.SeekForRead(7);
  EXPECT_EQ(in.ReadUInt32(), 0x01020304u);
  EXPECT_EQ(in.ReadUInt32(), 0x05060708u);
  std::remove(path.c_str());
}

TEST(DngFileStream, OffsetsPastFourGiBOnASparseFile) {
  const std::string path = TempPath("sparse");
  // The cast comes before the shift because 5 << 30 does not fit in an int. An offset cut to 32
  // bits would land at 1 GiB + 123, and both the length and the value checks would notice.
  const uint64 far = (uint64(5) << 30) + 123;
  {
    dng_file_stream out(path.c_str(), true);
    out.WriteUInt32(1);
    // Moves past the end without writing the bytes between, which leaves a hole where the file
    // system supports it; the test then needs little real disk space.
    out.SetPositionUnchecked(far);
    out.WriteUInt32(0xCAFEF00D);
    out.Close();
  }
  dng_file_stream in(path.c_str());
  EXPECT_EQ(in.Length(), far + 4);
  in.SeekForRead(far);
  EXPECT_EQ(in.ReadUInt32(), 0xCAFEF00Du);
  // These four bytes lie in the gap that was never written, so they read as zero. Reading them
  // brings the position back to far.
  in.SeekForRead(far - 4);
  EXPECT_EQ(in.ReadUInt32(), 0u);
  EXPECT_EQ(in.PositionInOriginalFile(), far);
  std::remove(path.c_str());
}

TEST(DngFileStream, OpenAndCloseFailures) {
  EXPECT_EQ(DngErrorOf([] { dng_file_stream s(TempPath("missing").c_str()); }), dng_error_open_failure);
  // Only regular files are read: a FIFO without a writer would hang the
  // open, a device may never end, a folder is no file.
  const std::string fifo = TempPath("fifo");
  // mkfifo fails when the path already exists, so anything left there goes first.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/tmp")})
    EXPECT_EQ(DngErrorOf([&] { dng_file_stream s(path.c_str()); }), dng_error_open_failure) << path;
  std::remove(fifo.c_str());
  // A full device: the write-out at close reports it instead of losing it.
  if (FILE* probe = std::fopen("/dev/full", "r+b")) {
    std::fclose(probe);
    dng_file_stream full("/dev/full", true);
    // Four bytes stay in the buffer, so this call succeeds and the full device is not noticed
    // before Close writes them out.
    full.WriteUInt32(5);
    EXPECT_EQ(DngErrorOf([&] { full.Close(); }), dng_error_write_failure);
    full.Close();  // already closed: nothing
  }
}

TEST(DngStream, MemoryOverCallerDataAndTagValues) {
  const uint8 data[] = {1, 2, 3, 'a', 'b', 'c', 0, 'x'};
  dng_stream s(data, sizeof data);
  EXPECT_EQ(s.ReadUInt8(), 1);
  char text[3];
  s.SeekForRead(3);
  // The text "abc" is cut to two characters plus the terminator to fit, but the read still
  // consumes it whole: the position goes from 3 past the zero to 7.
  s.ReadCString(text, sizeof text);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(s.Position(), 7u);
  EXPECT_EQ(s.ReadUInt8(), 'x');
  EXPECT_EQ(DngErrorOf([&] { s.ReadUInt8(); }), dng_error_end_of_file);
  EXPECT_EQ(DngErrorOf([&] { s.SeekForRead(9); }), dng_error_end_of_file);
  // A stream over the caller's const data cannot be written, and trying counts as a program error,
  // not as an I/O failure.
  EXPECT_EQ(DngErrorOf([&] { s.WriteUInt8(0); }), dng_error_program);

  dng_memory_stream m(gDefaultDNGAllocator);
  m.SetBigEndian(true);
  // Leaves the stream holding one 64-bit real at offset 0 and then runs the given read on it.
  // Length and position are both reset, so nothing from the previous value is left behind.
  auto real = [&](real64 value, auto read) {
    m.SetLength(0);
    m.SetPositionUnchecked(0);
    m.WriteReal64(value);
    m.SeekForRead(0);
    return read();
  };
  // Values outside the target range stop at its ends instead of wrapping: 4294967295.7 gives the
  // largest 32-bit number and -3.2 gives 0.
  EXPECT_EQ(real(4294967295.7, [&] { return m.ReadTagValueAsUInt32(12); }), 4294967295u);
  EXPECT_EQ(real(-3.2, [&] { return m.ReadTagValueAsUInt32(12); }), 0u);
  // Halves round away from zero, on both sides.
  EXPECT_EQ(real(-2.5, [&] { return m.ReadTagValueAsInt32(12); }), -3);
  EXPECT_EQ(real(2.5, [&] { return m.ReadTagValueAsInt32(12); }), 3);
  // Reals normally become a fraction over 10000, as 0.0 and 0.5 show. Here that numerator would be
  // 25000000000, too large for 32 bits, so the denominator drops to 1.
  EXPECT_EQ(real(2500000.0, [&] { return m.ReadTagValueAsURational(12); }), dng_unsigned_rational(2500000, 1));
  EXPECT_EQ(real(0.0, [&] { return m.ReadTagValueAsSRational(12); }), dng_signed_rational(0, 10000));
  m.SetLength(0);
  m.SetPositionUnchecked(0);
  m.WriteReal32(0.5f);
  // Read as pairs, these are the signed fractions -3/-4 and -3/4. As unsigned values the first
  // gives 3/4, since the signs cancel, and the second is negative and becomes 0/1.
  for (int32 v : {-3, -4, -3, 4}) m.WriteUInt32(static_cast<uint32>(v));
  m.SeekForRead(0);
  EXPECT_EQ(m.ReadTagValueAsURational(11), dng_unsigned_rational(5000, 10000));
  EXPECT_EQ(m.ReadTagValueAsURational(10), dng_unsigned_rational(3, 4));
  EXPECT_EQ(m.ReadTagValueAsURational(10), dng_unsigned_rational(0, 1));
  EXPECT_EQ(m.ReadTagValueAsUInt32(2), 0u);  // ASCII: nothing read
  // 4 bytes for the real and 2 * 8 for the fractions; the ASCII read moved nothing.
  EXPECT_EQ(m.Position(), 20u);
  EXPECT_EQ(tiff_type_size(13), 4u);
  EXPECT_EQ(tiff_type_size(15), 8u);
  EXPECT_EQ(tiff_type_size(16), 0u);
}

TEST(DngMemoryStream, PagesLengthsAndCopies) {
  dng_memory_stream m(gDefaultDNGAllocator, nullptr, 1000);
  m.SetPositionUnchecked(10);
  m.WriteUInt8(9);
  m.Flush();
  EXPECT_EQ(m.Length(), 11u);
  EXPECT_EQ(m.PageCount(), 1u);
  // Shortening and lengthening again brings the old byte back: offset 10 still reads 9. Code that
  // needs zeros after growing a stream must write them.
  m.SetLength(0);
  m.SetLength(11);
  m.SeekForRead(10);
  EXPECT_EQ(m.ReadUInt8(), 9);

  dng_memory_stream tiny(gDefaultDNGAllocator, nullptr, 1);
  WriteRecord(tiny);
  tiny.SeekForRead(0);
  CheckRecord(tiny);

  // A large copy straight from the pages, and a small one through the base.
  dng_memory_stream big(gDefaultDNGAllocator, nullptr, 4096);
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so data
  // shifted by fewer than 256 bytes is detected.
  for (uint32 i = 0; i < 70000; ++i) big.WriteUInt8(static_cast<uint8>(i * 7));
  // From offset 3, the larger count ends exactly at the last byte of the source.
  for (uint64 count : {uint64(100), uint64(70000 - 3)}) {
    dng_memory_stream copy(gDefaultDNGAllocator);
    big.SeekForRead(3);
    big.CopyToStream(copy, count);
    EXPECT_EQ(big.Position(), 3 + count);
    const auto block = copy.CopyToMemoryBlock(gDefaultDNGAllocator);
    ASSERT_EQ(block->LogicalSize(), count);
    // Byte i of the copy was byte i + 3 of the source, so the first one is 3 * 7 = 21. ASSERT
    // stops at the first difference instead of reporting thousands.
    for (uint64 i = 0; i < count; ++i) ASSERT_EQ(block->Buffer_T<uint8>()[i], uint8((i + 3) * 7)) << i;
  }
  // Only 69990 bytes remain from here, ten fewer than the copy asks for.
  big.SeekForRead(10);
  dng_memory_stream sink(gDefaultDNGAllocator);
  EXPECT_EQ(DngErrorOf([&] { big.CopyToStream(sink, 70000); }), dng_error_end_of_file);
}

// Throws on any poll, so a call that returns normally with this sniffer attached did not poll.
class cancel_all : public dng_abort_sniffer {
  void Sniff() override { dng_throw_exception(dng_error_user_cancel); }
};

TEST(DngStream, SnifferPollsBufferedIOAndCanBeSuspended) {
  cancel_all sniffer;
  dng_memory_stream m(gDefaultDNGAllocator, &sniffer);
  m.WriteUInt32(1);  // buffered: no poll yet
  EXPECT_EQ(DngErrorOf([&] { m.Flush(); }), dng_error_user_cancel);
  {
    // With the sniffer replaced by null, the flush that was just cancelled goes through. The end
    // of the scope puts the sniffer and the byte order back, as the last two checks confirm.
    TempStreamSniffer quiet(m, nullptr);
    m.Flush();
    // Passing false asks for big-endian, in spite of the type's name.
    TempLittleEndian little(m, false);
    EXPECT_TRUE(m.IsBigEndian());
  }
  EXPECT_FALSE(m.IsBigEndian());
  EXPECT_EQ(m.Sniffer(), &sniffer);
}

struct md5_case {
  const char* text;
  const char* digest;
};

TEST(DngMD5, RFC1321VectorsAndPieces) {
  // The 62-character text matters for padding: with the marker byte and the 8-byte length it needs
  // 71 bytes, so it spills into a second 64-byte block. The 80-character text fills more than one
  // block by itself.
  const md5_case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const md5_case& c : cases) {
    dng_md5_printer whole;
    whole.Process(c.text, std::strlen(c.text));
    dng_digest16 expected;
    ASSERT_TRUE(expected.FromHexText(c.digest));
    EXPECT_EQ(whole.Result(), expected) << c.text;
    // Result closes the digest: bytes processed afterwards are ignored and the same value comes
    // back.
    whole.Process("more", 4);
    EXPECT_EQ(whole.Result(), expected);

    dng_md5_printer pieces;
    // Single bytes make the printer collect partial blocks. The empty text never enters the loop,
    // so its digest is taken without any Process call.
    for (size_t i = 0; c.text[i]; ++i) pieces.Process(c.text + i, 1);
    EXPECT_EQ(pieces.Result(), expected) << c.text;
  }

  dng_md5_printer empty;
  // 32 digits and the terminator. ToHexText writes capitals, while FromHexText also takes small
  // letters.
  char hex[33];
  empty.Result().ToHexText(hex);
  EXPECT_STREQ(hex, "D41D8CD98F00B204E9800998ECF8427E");
  dng_digest16 d;
  EXPECT_TRUE(d.IsNull());
  // One digit short, then a character that is not a hex digit; both are refused.
  EXPECT_FALSE(d.FromHexText("d41d8cd98f00b204e9800998ecf8427"));
  EXPECT_FALSE(d.FromHexText("g41d8cd98f00b204e9800998ecf8427e"));
  // The fold is the exclusive or of the four 32-bit words, each read high byte first.
  EXPECT_EQ(empty.Result().FoldTo32(), 0xd41d8cd9u ^ 0x8f00b204u ^ 0xe9800998u ^ 0xecf8427eu);
}

TEST(DngMD5, PrinterStreamDigestsWhatAWriterWrites) {
  dng_md5_printer_stream s;
  // Must come before the write: in little-endian order the digest would be that of "dcba".
  s.SetBigEndian(true);
  s.WriteUInt32(0x61626364);  // "abcd"
  s.Flush();
  dng_md5_printer direct;
  direct.Process("abcd", 4);
  EXPECT_EQ(s.Result(), direct.Result());

  dng_md5_printer_stream bad;
  bad.WriteUInt8(1);
  // A digest can only be taken over bytes in sequence, so the jump from 1 to 100 is an error. The
  // writes are buffered, which is why it appears at Flush.
  bad.SetPositionUnchecked(100);
  bad.WriteUInt8(2);
  EXPECT_EQ(DngErrorOf([&] { bad.Flush(); }), dng_error_program);
  dng_md5_printer_stream unread;
  EXPECT_EQ(DngErrorOf([&] { unread.SetLength(5); }), dng_error_program);
}

}  // namespace
