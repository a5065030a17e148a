// MD5 against the RFC 1321 test suite and md5sum, fed whole and in pieces;
// unique identifiers: layout, version and variant bits, successive stamps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "xmp/MD5.h"
#include "xmp/XMP_UUID.h"

namespace {

std::string Digest(const std::string& data, std::size_t piece) {
  MD5Context context;
  MD5Init(&context);
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const std::size_t n = std::min(piece, data.size() - at);
    MD5Update(&context, data.data() + at, XMP_Uns32(n));
  }
  XMP_Uns8 raw[16];
  MD5Final(raw, &context);
  return XMP_UpperHex(raw, sizeof raw);
}

TEST(MD5Test, MatchesTheRFCSuiteForAnyPieceSize) {
  const struct {
    const char* input;
    const char* digest;
  } kSuite[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : kSuite) {
    for (std::size_t piece :
         {std::size_t(1), std::size_t(3), std::size_t(63), std::size_t(64), std::size_t(65), std::size_t(1000)}) {
      EXPECT_EQ(Digest(c.input, piece), c.digest) << '"' << c.input << "\" in pieces of " << piece;
    }
  }
}

TEST(MD5Test, FinalWipesTheContext) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, "abc", 3);
  XMP_Uns8 raw[16];
  MD5Final(raw, &context);
  const MD5Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

TEST(MD5Test, AgreesWithMd5sumOnLargeInput) {
  // Over 2^29 bits would be needed to reach the high count word; 1 MiB of
  // varied bytes crosses every block and padding boundary case.
  KESTRIN_NEED_PEERS("md5sum");
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = char((i * 131 + (i >> 9)) & 0xFF);
  char pattern[] = "/tmp/kestrin-md5-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
  close(fd);
  const std::string out = std::string(pattern) + ".out";
  const int rc = kestrin_test::RunProgram({"md5sum", pattern}, out);
  const std::string listed = kestrin_test::Slurp(out);
  std::remove(pattern);
  std::remove(out.c_str());
  ASSERT_EQ(rc, 0);
  std::string expected = listed.substr(0, 32);
  for (char& c : expected) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Digest(data, 4093), expected);
}

XMP_Uns64 TimeOf(const XMP_Uns8* u) {
  XMP_Uns64 t = 0;
  for (int i = 0; i < 4; ++i) t |= XMP_Uns64(u[i]) << (8 * i);
  t |= XMP_Uns64(u[4] | (u[5] << 8)) << 32;
  t |= XMP_Uns64((u[6] | (u[7] << 8)) & 0x0FFF) << 48;
  return t;
}

TEST(UUIDTest, RecordLayout) {
  const XMP_Uns8 node[6] = {0x81, 2, 3, 4, 5, 6};
  XMP_Uns8 u[16];
  xmp_uuid_detail::MakeUUIDRecord(u, 0xF123456789ABCDEFULL, 0xFFFF, node);
  const XMP_Uns8 expected[16] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x11, 0xBF, 0xFF, 0x81, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(u, expected, 16), 0);
}

TEST(UUIDTest, SuccessiveIdentifiersCountUpAndShareClockAndNode) {
  std::vector<std::vector<XMP_Uns8>> ids;
  for (int i = 0; i < 30; ++i) {
    XMP_Uns8 u[16];
    ASSERT_EQ(CreateUUID(u), 1);
    ids.emplace_back(u, u + 16);
  }
  const XMP_Uns64 now = xmp_uuid_detail::UUIDSystemTime();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const XMP_Uns8* u = ids[i].data();
    // time-high-and-version is stored little-endian, so the version
    // nibble is the high one of byte 7.
    EXPECT_EQ(u[7] >> 4, 1) << "version";
    EXPECT_EQ(u[8] >> 6, 2) << "variant";
    EXPECT_GE(u[10], 0x80) << "node high bit";
    EXPECT_LE(TimeOf(u), now + 100) << "stamp from the clock";
    if (i == 0) continue;
    const XMP_Uns8* prev = ids[i - 1].data();
    EXPECT_GT(TimeOf(u), TimeOf(prev));
    EXPECT_EQ(std::memcmp(u + 8, prev + 8, 8), 0) << "clock sequence and node";
  }
  // Within the first ten stamps after a clock reading the clock is not read
  // again, so two neighbours there differ by exactly one.
  EXPECT_EQ(TimeOf(ids[2].data()) - TimeOf(ids[1].data()), 1u);
}

}  // namespace
