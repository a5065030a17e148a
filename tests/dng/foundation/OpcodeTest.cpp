/*
 * Checks opcode lists and the opcode base classes against hand-made byte blocks and small
 * synthetic images. Record, PutBE and Block assemble big-endian lists, ParseAt reads them through
 * a little-endian stream, and the list tests compare what Parse, Spool, FingerprintData and
 * MinVersion give back. Small opcode subclasses count their calls or change pixels in a
 * predictable way, so the apply tests can tell which opcodes ran and what they touched. Fill and
 * Pixels move whole images between vectors and dng_image for those comparisons. Errors are
 * compared as numeric codes from DngErrorOf, where 0 stands for success.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// Counts the preview marks and leaves the negative untouched, so a test can see when an opcode was
// skipped for a preview.
class RecordingHost : public dng_host {
 public:
  void SetNegativeIsPreview(dng_negative&) override { ++previewMarks; }
  int previewMarks = 0;
};

// One opcode as stored in a list. params excludes the byte count, which Block writes from
// params.size().
struct Record {
  uint32 id, version, flags;
  std::vector<uint8> params;
};

// Appends the most significant byte first: 0x01030000 becomes 01 03 00 00.
void PutBE(std::vector<uint8>& out, uint32 v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8>(v >> s));
}

// Writes a 4-byte opcode count, then for each record a 16-byte header (id, version, flags,
// parameter size) and the parameters without padding. One record with 2 parameter bytes gives 4 +
// 16 + 2 = 22 bytes.
std::vector<uint8> Block(const std::vector<Record>& records) {
  std::vector<uint8> out;
  PutBE(out, static_cast<uint32>(records.size()));
  for (const Record& r : records) {
    PutBE(out, r.id);
    PutBE(out, r.version);
    PutBE(out, r.flags);
    PutBE(out, static_cast<uint32>(r.params.size()));
    out.insert(out.end(), r.params.begin(), r.params.end());
  }
  return out;
}

std::vector<uint8> Bytes(const dng_memory_block& block) {
  const uint8* p = static_cast<const uint8*>(block.Buffer());
  return std::vector<uint8>(p, p + block.LogicalSize());
}

// The list parsed from bytes placed at `offset` in a little-endian stream.
void ParseAt(dng_host& host, dng_opcode_sequence& list, const std::vector<uint8>& block, uint32 byteCount,
             uint32 offset = 0) {
  // The filler is not zero, so reading from the wrong position gives a wrong opcode count.
  std::vector<uint8> file(offset, 0xEE);
  file.insert(file.end(), block.begin(), block.end());
  dng_stream stream(file.data(), static_cast<uint32>(file.size()));
  // The list is big-endian whatever the file's own order, so Parse has to switch the stream and
  // then switch it back; the check after the call covers the second half.
  stream.SetLittleEndian();
  list.Parse(host, stream, byteCount, offset);
  EXPECT_FALSE(stream.IsBigEndian());
}

// Parameters each opcode id accepts (ids without a class of their own get
// arbitrary bytes).
static std::vector<uint8> ConcreteParams(uint32 id) {
  std::vector<uint8> out;
  // Writes the bits of a double as two big-endian words, high word first.
  const auto real = [&](real64 x) {
    uint64 bits;
    std::memcpy(&bits, &x, 8);
    PutBE(out, uint32(bits >> 32));
    PutBE(out, uint32(bits));
  };
  switch (id) {
    case 1:  // WarpRectilinear, two planes
      // 116 bytes: 4 for the plane count, six doubles (48 bytes) for each of two planes, and 16
      // for the centre.
      PutBE(out, 20 + 48 * 2);
      PutBE(out, 2);
      for (real64 x : {1.0, -0.05, 0.01, 0.0, 1e-4, -2e-4, 1.001, -0.049, 0.011, 0.0, 0.0, 0.0}) real(x);
      real(0.48);
      real(0.53);
      break;
    case 2:  // WarpFisheye, one plane
      PutBE(out, 20 + 32);
      PutBE(out, 1);
      for (real64 x : {1.0, -0.1, 0.02, -0.001, 0.5, 0.5}) real(x);
      break;
    case 3:  // FixVignetteRadial
      PutBE(out, 56);
      for (real64 x : {0.3, -0.1, 0.05, 0.0, -0.001, 0.49, 0.51}) real(x);
      break;
    case 4:  // FixBadPixelsConstant
      for (uint32 x : {8u, 0u, 1u}) PutBE(out, x);
      break;
    case 5:  // FixBadPixelsList, one point and one rectangle
      // 36 bytes: a leading word, the two counts, the point (4, 5) and the rectangle (10, 11, 30,
      // 12).
      for (uint32 x : {12u + 24u, 1u, 1u, 1u, 4u, 5u, 10u, 11u, 30u, 12u}) PutBE(out, x);
      break;
    case 6:  // TrimBounds
      for (uint32 x : {16u, 2u, 4u, 100u, 200u}) PutBE(out, x);
      break;
    case 7:  // MapTable, three entries
      // Nine words follow the size: eight for the area spec (area, planes, pitches) and one for
      // the entry count. That is 36 bytes, and the table adds 6.
      for (uint32 x : {36u + 6u, 0u, 0u, 10u, 20u, 0u, 1u, 1u, 1u, 3u}) PutBE(out, x);
      // The entries 1, 2 and 3 take 16 bits each; the second word carries two surplus bytes, which
      // the resize removes.
      for (uint32 x : {0x00010002u, 0x00030000u}) PutBE(out, x);
      out.resize(out.size() - 2);
      break;
    case 8:  // MapPolynomial of degree 2
      // Degree 2 means three coefficients: 36 + 3 * 8 = 60 bytes, written here as 44 + 16.
      for (uint32 x : {44u + 16u, 0u, 0u, 10u, 20u, 1u, 2u, 2u, 1u, 2u}) PutBE(out, x);
      for (real64 x : {0.01, 0.98, 0.01}) real(x);
      break;
    case 9:  // GainMap, 2 x 2 x 1
      // Ten words (40 bytes), four doubles (32) and the plane count (4) make 76; the floats 1.0,
      // 1.5, 2.0 and 2.5 add 16.
      for (uint32 x : {76u + 16u, 0u, 0u, 10u, 20u, 0u, 1u, 1u, 1u, 2u, 2u}) PutBE(out, x);
      for (real64 x : {0.5, 0.5, 0.25, 0.25}) real(x);
      PutBE(out, 1);
      for (uint32 x : {0x3F800000u, 0x3FC00000u, 0x40000000u, 0x40200000u}) PutBE(out, x);
      break;
    case 10:  // per row: 5 grid rows of 10 rows at pitch 2
    case 12:
      for (uint32 x : {36u + 20u, 0u, 0u, 10u, 20u, 0u, 1u, 2u, 1u, 5u}) PutBE(out, x);
      // Successive bit patterns from 1.0 upwards differ by the smallest possible step, so a lossy
      // conversion would change the spooled bytes.
      for (uint32 j = 0; j < 5; ++j) PutBE(out, 0x3F800000u + j);
      break;
    case 11:  // per column: 4 grid columns of 20 columns at pitch 5
    case 13:
      for (uint32 x : {36u + 16u, 0u, 0u, 10u, 20u, 0u, 1u, 1u, 5u, 4u}) PutBE(out, x);
      for (uint32 j = 0; j < 4; ++j) PutBE(out, 0xBF000000u + j);
      break;
    default:
      PutBE(out, id * 3);
      for (uint32 j = 0; j < id * 3; ++j) out.push_back(static_cast<uint8>(id * 17 + j));
      break;
  }
  // The byte count leads the parameters; Record adds its own.
  return std::vector<uint8>(out.begin() + 4, out.end());
}

TEST(DngOpcodeList, KnownAndUnknownIdsSpoolBackByteForByte) {
  std::vector<Record> records;
  // The low two bits run through the flag combinations 0 to 3, while the id in the higher bits
  // makes each value distinct: id 5 gives 0x501.
  for (uint32 id = 1; id <= 13; ++id) records.push_back({id, 0x01030000, (id % 4) | (id << 8), ConcreteParams(id)});
  // Five parameter bytes check that an odd size is neither padded nor rounded.
  records.push_back({99, 0x01040000, 0xF0000001, {1, 2, 3, 4, 5}});
  records.push_back({99, 0x01050000, 0, {}});
  const std::vector<uint8> block = Block(records);
  RecordingHost host;
  dng_opcode_sequence list(2);
  ParseAt(host, list, block, static_cast<uint32>(block.size()), 7);
  ASSERT_EQ(list.Count(), records.size());
  for (uint32 j = 0; j < list.Count(); ++j) {
    EXPECT_EQ(list.Entry(j).OpcodeID(), records[j].id);
    EXPECT_EQ(list.Entry(j).Flags(), records[j].flags);
    EXPECT_EQ(list.Entry(j).Stage(), 2u);
    EXPECT_TRUE(list.Entry(j).WasReadFromStream());
  }
  EXPECT_FALSE(list.AlwaysApply());
  // The last record is mandatory and has the highest version, so including optional opcodes or not
  // makes no difference here.
  EXPECT_EQ(list.MinVersion(false), 0x01050000u);
  EXPECT_EQ(list.MinVersion(true), 0x01050000u);
  const auto spooled = list.Spool(host);
  ASSERT_TRUE(spooled);
  EXPECT_EQ(Bytes(*spooled), block);

  // The fingerprint data is the same bytes in the stream's order.
  dng_memory_stream fingerprint(gDefaultDNGAllocator);
  fingerprint.SetBigEndian();
  list.FingerprintData(fingerprint);
  fingerprint.Flush();
  EXPECT_EQ(fingerprint.Length(), block.size());
}

TEST(DngOpcodeList, EmptyListsAndBlockLengthErrors) {
  RecordingHost host;
  dng_opcode_sequence list(1);
  const std::vector<uint8> empty = Block({});
  ParseAt(host, list, empty, 4);
  EXPECT_TRUE(list.IsEmpty());
  // An empty list spools to null, not to a block holding a zero count, and adds nothing to the
  // fingerprint.
  EXPECT_EQ(list.Spool(host), nullptr);
  EXPECT_EQ(list.MinVersion(true), 0u);
  dng_memory_stream nothing(gDefaultDNGAllocator);
  list.FingerprintData(nothing);
  nothing.Flush();
  EXPECT_EQ(nothing.Length(), 0u);

  // 38 bytes: 4 for the count, 18 for the first record and 16 for the second.
  const std::vector<uint8> two = Block({{99, 0, 1, {9, 9}}, {98, 0, 1, {}}});
  const uint32 size = static_cast<uint32>(two.size());
  struct {
    uint32 byteCount;
    uint32 opcodesBuilt;
    int32 code;
  } cases[] = {{size, 2, 0},
               {size + 4, 2, 100006},  // all opcodes built, then the length check
               {size - 4, 1, 100006},  // the second record runs past the block
               {2, 0, 100006}};
  // The same list is parsed again each time, so Count also shows that earlier entries are dropped.
  // With size - 4 = 34 the second record, at bytes 22 to 37, no longer fits.
  for (const auto& k : cases) {
    std::vector<uint8> file = two;
    file.resize(file.size() + 8, 0);  // the next tag's bytes
    dng_stream stream(file.data(), static_cast<uint32>(file.size()));
    EXPECT_EQ(DngErrorOf([&] { list.Parse(host, stream, k.byteCount, 0); }), k.code) << k.byteCount;
    EXPECT_EQ(list.Count(), k.opcodesBuilt) << k.byteCount;
  }
  // Starting past the end of the stream gives a different code from a block length that does not
  // fit.
  dng_stream shortStream(two.data(), size);
  EXPECT_EQ(DngErrorOf([&] { list.Parse(host, shortStream, size, size + 1); }), 100011);
}

// Parameter byte counts come from the file: a count beyond the list, even
// one that wraps in 32 bits, fails before anything of that size is made.
TEST(DngOpcodeList, ParameterCountsAreLimitedToTheirRecord) {
  RecordingHost host;
  dng_opcode_sequence list(3);
  // Parameters start at byte 20 of a 60-byte block. Adding 0xFFFFFFFF to 20 in 32 bits gives 19,
  // which a plain comparison of end positions would accept; 64 does not wrap but exceeds the 40
  // bytes left.
  for (uint32 count : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 64u}) {
    std::vector<uint8> block;
    PutBE(block, 2);
    PutBE(block, 99);
    PutBE(block, 0);
    PutBE(block, 1);
    PutBE(block, count);
    block.resize(block.size() + 40, 0xAB);  // less than 64: the neighbour is not read as parameters
    dng_stream stream(block.data(), static_cast<uint32>(block.size()));
    EXPECT_EQ(DngErrorOf([&] { list.Parse(host, stream, static_cast<uint32>(block.size()), 0); }), 100006) << count;
  }
  // The count of opcodes is only believed as far as records are present.
  std::vector<uint8> many;
  // Claims 0xFFFFFFFF records with none following. Either error code is accepted, as long as
  // parsing fails.
  PutBE(many, 0xFFFFFFFF);
  dng_stream stream(many.data(), static_cast<uint32>(many.size()));
  const int32 code = DngErrorOf([&] { list.Parse(host, stream, 4, 0); });
  EXPECT_TRUE(code == 100006 || code == 100011) << code;
}

// An opcode built from parameters or read from a list, for the apply rules.
class CountingOpcode : public dng_opcode {
 public:
  CountingOpcode(uint32 version, uint32 flags) : dng_opcode(dngOpcode_MapTable, version, flags) {}
  // The base constructor consumes version and flags; the word left over is the parameter size,
  // which ReadCounting sets to 0.
  CountingOpcode(dng_stream& stream) : dng_opcode(dngOpcode_MapTable, stream) { stream.ReadUInt32(); }
  bool IsNOP() const override { return nop; }
  bool IsValidForNegative(const dng_negative&) const override { return valid; }
  void Apply(dng_host&, dng_negative&, std::unique_ptr<dng_image>&) override { ++applied; }
  bool nop = false;
  bool valid = true;
  int applied = 0;
};

// Skips the first 8 bytes, the opcode count and the id, because the stream constructor starts at
// the version word.
std::unique_ptr<CountingOpcode> ReadCounting(uint32 version, uint32 flags) {
  const std::vector<uint8> block = Block({{7, version, flags, {}}});
  dng_stream stream(block.data() + 8, static_cast<uint32>(block.size() - 8));
  stream.SetBigEndian();
  return std::make_unique<CountingOpcode>(stream);
}

TEST(DngOpcode, AboutToApplyRules) {
  RecordingHost host;
  dng_negative& negative = FakeNegative();
  // Flag bit 0 marks an opcode as optional and bit 1 lets a preview skip it. In the last case both
  // reasons to skip apply, and the mark on the negative shows that the preview rule still takes
  // effect for a version that is too new.
  struct {
    bool fromStream;
    uint32 version, flags;
    bool forPreview;
    bool expected;
    int32 code;
    int previewMarks;
  } cases[] = {{true, 0x01050000, 1, false, false, 0, 0},       // newer, optional: skipped
               {true, 0x01050000, 0, false, false, 100006, 0},  // newer, mandatory: bad format
               {false, 0x01050000, 0, false, true, 0, 0},       // built from parameters: runs
               {true, 0x01040000, 0, false, true, 0, 0},
               {true, 0x01030000, 2, true, false, 0, 1},  // skipped for a preview, negative marked
               {true, 0x01030000, 2, false, true, 0, 0},
               {true, 0x01050000, 3, true, false, 0, 1}};
  for (const auto& k : cases) {
    std::unique_ptr<CountingOpcode> opcode =
        k.fromStream ? ReadCounting(k.version, k.flags) : std::make_unique<CountingOpcode>(k.version, k.flags);
    // The host is shared by all the cases, so its preview setting and its counter are set afresh
    // for each.
    host.SetForPreview(k.forPreview);
    host.previewMarks = 0;
    bool runs = false;
    EXPECT_EQ(DngErrorOf([&] { runs = opcode->AboutToApply(host, negative); }), k.code) << k.version << " " << k.flags;
    EXPECT_EQ(runs, k.expected) << k.version << " " << k.flags;
    EXPECT_EQ(host.previewMarks, k.previewMarks);
  }
  host.SetForPreview(false);
  // Being optional does not excuse an opcode that is invalid for the negative: it fails instead of
  // being skipped.
  CountingOpcode invalid(0x01030000, 1);
  invalid.valid = false;
  EXPECT_EQ(DngErrorOf([&] { invalid.AboutToApply(host, negative); }), 100006);
  // A no-op is passed over without an error even though it is mandatory.
  CountingOpcode nop(0x01030000, 0);
  nop.nop = true;
  EXPECT_FALSE(nop.AboutToApply(host, negative));
}

TEST(DngOpcodeList, ApplyAndUnknownOpcodes) {
  RecordingHost host;
  dng_negative& negative = FakeNegative();
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 4, 4), 1, ttShort);
  const dng_image* before = image.get();

  dng_opcode_sequence list(1);
  auto first = std::make_unique<CountingOpcode>(0x01030000, 0);
  // Append takes ownership, so a raw pointer is kept to read the counter; it is valid while the
  // list holds the opcode.
  CountingOpcode* firstPtr = first.get();
  list.Append(std::move(first));
  auto nop = std::make_unique<CountingOpcode>(0x01030000, 0);
  nop->nop = true;
  CountingOpcode* nopPtr = nop.get();
  list.Append(std::move(nop));
  host.ApplyOpcodeList(list, negative, image);
  EXPECT_EQ(firstPtr->applied, 1);
  EXPECT_EQ(nopPtr->applied, 0);
  EXPECT_EQ(image.get(), before);

  // Unknown opcodes: optional ones do nothing, mandatory ones fail.
  dng_opcode_sequence unknown(2);
  const std::vector<uint8> optional = Block({{42, 0x01030000, 1, {1, 2}}});
  ParseAt(host, unknown, optional, static_cast<uint32>(optional.size()));
  EXPECT_EQ(DngErrorOf([&] { unknown.Apply(host, negative, image); }), 0);
  const std::vector<uint8> mandatory = Block({{42, 0x01030000, 0, {1, 2}}});
  ParseAt(host, unknown, mandatory, static_cast<uint32>(mandatory.size()));
  EXPECT_EQ(DngErrorOf([&] { unknown.Apply(host, negative, image); }), 100006);
}

class PrivateOpcode : public dng_opcode {
 public:
  PrivateOpcode() : dng_opcode(dngOpcode_Private, 0x01040000, 0) {}
  void PutData(dng_stream& stream) const override {
    // PutData writes its own size word first: 4, then the 4 payload bytes.
    stream.WriteUInt32(4);
    stream.WriteUInt32(0xDEADBEEF);
  }
  void Apply(dng_host&, dng_negative&, std::unique_ptr<dng_image>&) override {}
};

TEST(DngOpcodeList, PrivateOpcodesSwapAndMinVersion) {
  RecordingHost host;
  dng_opcode_sequence list(3);
  list.Append(std::make_unique<CountingOpcode>(0x01030000, 0));
  // Optional and newer than the first opcode, so its version counts in MinVersion(true) but not in
  // MinVersion(false).
  list.Append(std::make_unique<CountingOpcode>(0x01060000, 1));
  EXPECT_EQ(list.MinVersion(false), 0x01030000u);
  EXPECT_EQ(list.MinVersion(true), 0x01060000u);
  EXPECT_FALSE(list.AlwaysApply());
  // One private opcode turns AlwaysApply on and makes Spool fail for the whole list.
  list.Append(std::make_unique<PrivateOpcode>());
  EXPECT_TRUE(list.AlwaysApply());
  EXPECT_EQ(DngErrorOf([&] { list.Spool(host); }), 100000);

  // The private opcode's header is counted, its data is not.
  dng_memory_stream stream(gDefaultDNGAllocator);
  stream.SetBigEndian();
  list.FingerprintData(stream);
  stream.Flush();
  // 4 for the count, 16 for each CountingOpcode (a 12-byte header and a size word) and 12 for the
  // private header: 48 bytes.
  EXPECT_EQ(stream.Length(), 4u + 2 * 16 + 12);

  // Swap exchanges the stage and the AlwaysApply state along with the entries, so the entries
  // still agree with the stage of the list that holds them.
  dng_opcode_sequence other(1);
  other.Swap(list);
  EXPECT_EQ(other.Stage(), 3u);
  EXPECT_EQ(list.Stage(), 1u);
  EXPECT_TRUE(other.AlwaysApply());
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(other.Entry(0).Stage(), 3u);
  // Clear resets AlwaysApply too, so spooling gives null and not the error for private opcodes.
  other.Clear();
  EXPECT_FALSE(other.AlwaysApply());
  EXPECT_EQ(other.Spool(host), nullptr);
}

TEST(DngAreaSpec, OverlapAndValidity) {
  // Rectangles are top, left, bottom, right. Overlap trims the area to the grid points inside the
  // tile: with rows 10, 13, 16 and 19, a tile starting at 12 gives a top of 13 and a bottom of 19
  // + 1 = 20. With column pitch 2 the last column is 18, so the right edge is 19. An empty area
  // stands for the whole tile, and a pitch larger than the area leaves just its first row or
  // column.
  struct {
    dng_int_rect area;
    uint32 rowPitch, colPitch;
    dng_int_rect tile, expected;
  } cases[] = {
      {{10, 10, 20, 20}, 3, 1, {12, 0, 100, 100}, {13, 10, 20, 20}},
      {{10, 10, 20, 20}, 3, 2, {0, 0, 100, 100}, {10, 10, 20, 19}},
      {{10, 10, 20, 20}, 1, 1, {30, 30, 40, 40}, {0, 0, 0, 0}},
      {{10, 10, 20, 20}, 4, 1, {15, 0, 18, 100}, {0, 0, 0, 0}},  // no grid row in 15..17
      {{}, 1, 1, {3, 4, 5, 6}, {3, 4, 5, 6}},
      // A pitch past 2^31 used to wrap the first row above the tile.
      {{10, 10, 20, 20}, 0x80000001u, 1, {12, 0, 100, 100}, {0, 0, 0, 0}},
      {{10, 10, 20, 20}, 0xFFFFFFFFu, 0xFFFFFFFFu, {10, 10, 100, 100}, {10, 10, 11, 11}},
      {{-2147483647, 10, 2147483647, 20}, 0xFFFFFFFFu, 1, {0, 0, 100, 100}, {0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    const dng_area_spec region(k.area, 0, 1, k.rowPitch, k.colPitch);
    EXPECT_EQ(region.Overlap(k.tile), k.expected) << k.rowPitch << " " << k.tile.t;
  }

  // Validation happens in ReadData: a spec with bad values can be built and written, but not read
  // back. A pitch may equal the area's height (4 of 4) but not exceed it, zero planes or pitches
  // are refused, and an empty area is refused with a pitch of 2.
  struct {
    dng_int_rect area;
    uint32 planes, rowPitch, colPitch;
    int32 code;
  } reads[] = {{{}, 1, 1, 1, 0},
               {{}, 1, 2, 1, 100006},
               {{0, 0, 4, 4}, 1, 2, 3, 0},
               {{0, 0, 4, 4}, 0, 1, 1, 100006},
               {{0, 0, 4, 4}, 1, 0, 1, 100006},
               {{0, 0, 4, 4}, 1, 1, 0, 100006},
               {{0, 0, 4, 4}, 1, 4, 4, 0},
               {{0, 0, 4, 4}, 1, 5, 1, 100006},
               {{0, 0, 4, 4}, 1, 1, 436207617, 100006}};
  for (const auto& k : reads) {
    dng_memory_stream stream(gDefaultDNGAllocator);
    stream.SetBigEndian();
    dng_area_spec(k.area, 2, k.planes, k.rowPitch, k.colPitch).PutData(stream);
    stream.Flush();
    // Eight 4-byte words: four for the area, two for the planes and two for the pitches.
    EXPECT_EQ(stream.Length(), 32u);
    stream.SeekForRead(0);
    dng_area_spec read;
    EXPECT_EQ(DngErrorOf([&] { read.ReadData(stream); }), k.code);
    if (k.code == 0) {
      EXPECT_EQ(read.Area(), k.area);
      EXPECT_EQ(read.Plane(), 2u);
      EXPECT_EQ(read.RowPitch(), k.rowPitch);
    }
  }
}

// Gives each pixel its row-major index as value, modulo 65536, so that a misplaced pixel shows up.
// Expects a single-plane 16-bit image.
void Fill(dng_image& image) {
  dng_pixel_buffer buffer;
  std::vector<uint16> pixels(image.Width() * image.Height());
  for (size_t j = 0; j < pixels.size(); ++j) pixels[j] = static_cast<uint16>(j);
  buffer.fArea = image.Bounds();
  buffer.fPlanes = 1;
  buffer.fRowStep = static_cast<int32>(image.Width());
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = pixels.data();
  image.Put(buffer);
}

// The reverse of Fill: pixel (r, c) ends up at index r * width + c.
std::vector<uint16> Pixels(const dng_image& image) {
  std::vector<uint16> pixels(image.Width() * image.Height());
  dng_pixel_buffer buffer;
  buffer.fArea = image.Bounds();
  buffer.fPlanes = 1;
  buffer.fRowStep = static_cast<int32>(image.Width());
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = pixels.data();
  image.Get(buffer);
  return pixels;
}

// Each destination pixel is the source pixel to its left plus 1000: the
// source area reaches one column further than the destination.
class ShiftOpcode : public dng_filter_opcode {
 public:
  explicit ShiftOpcode(const dng_int_rect& bounds)
      : dng_filter_opcode(dngOpcode_Private, 0x01040000, 0), fBounds(bounds) {}
  dng_int_rect ModifiedBounds(const dng_int_rect& image) override {
    // An empty fBounds means the whole image; bounds outside the image intersect to an empty
    // rectangle.
    return fBounds.IsEmpty() ? image : dng_int_rect_intersection(fBounds, image);
  }
  dng_int_rect SrcArea(const dng_int_rect& dst, const dng_int_rect&) override {
    return dng_int_rect(dst.t, dst.l - 1, dst.b, dst.r);
  }
  void Prepare(dng_negative&, uint32, const dng_int_point&, const dng_int_rect&, uint32 planes, uint32 type,
               dng_memory_allocator&) override {
    ++prepared;
    EXPECT_EQ(planes, 1u);
    EXPECT_EQ(type, uint32(ttShort));
  }
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
                   const dng_int_rect&) override {
    for (int32 r = area.t; r < area.b; ++r) {
      for (int32 c = area.l; c < area.r; ++c) {
        *dst.DirtyPixel_T<uint16>(r, c) = static_cast<uint16>(*src.ConstPixel_T<uint16>(r, c - 1) + 1000);
      }
    }
  }
  dng_int_rect fBounds;
  int prepared = 0;
};

TEST(DngFilterOpcode, PartialAreaKeepsTheRestAndFullAreaMakesANewImage) {
  RecordingHost host;
  const dng_int_rect bounds(0, 0, 20, 30);
  // The partial area comes first, then the empty rectangle, which ShiftOpcode treats as the full
  // image.
  for (const dng_int_rect& area : {dng_int_rect(3, 4, 9, 17), dng_int_rect()}) {
    std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
    Fill(*image);
    const std::vector<uint16> before = Pixels(*image);
    const dng_image* old = image.get();
    ShiftOpcode opcode(area);
    opcode.Apply(host, FakeNegative(), image);
    EXPECT_NE(image.get(), old);
    EXPECT_EQ(opcode.prepared, 1);
    const dng_int_rect changed = area.IsEmpty() ? bounds : area;
    const std::vector<uint16> after = Pixels(*image);
    for (int32 r = 0; r < 20; ++r) {
      for (int32 c = 0; c < 30; ++c) {
        const bool inside = r >= changed.t && r < changed.b && c >= changed.l && c < changed.r;
        // Pixel (3, 4) was 94 and its left neighbour 93, so it becomes 1093. In column 0 the
        // filter reads outside the image and is expected to find the edge pixel repeated there.
        const uint16 expected =
            inside ? static_cast<uint16>(before[r * 30 + (c > 0 ? c - 1 : 0)] + 1000) : before[r * 30 + c];
        ASSERT_EQ(after[r * 30 + c], expected) << r << "," << c;
      }
    }
  }
  // Empty modified bounds leave the image alone.
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
  const dng_image* old = image.get();
  ShiftOpcode outside(dng_int_rect(40, 40, 50, 50));
  outside.Apply(host, FakeNegative(), image);
  EXPECT_EQ(image.get(), old);
  EXPECT_EQ(outside.prepared, 0);
}

// Doubles every pixel on the area's row grid.
class GridOpcode : public dng_inplace_opcode {
 public:
  explicit GridOpcode(const dng_area_spec& region)
      : dng_inplace_opcode(dngOpcode_ScalePerRow, 0x01030000, 0), fSpec(region) {}
  // ProcessArea accesses the buffer as uint16, so this must stay a 16-bit type.
  uint32 BufferPixelType(uint32) override { return ttShort; }
  dng_int_rect ModifiedBounds(const dng_int_rect& image) override {
    return fSpec.Area().IsEmpty() ? image : dng_int_rect_intersection(fSpec.Area(), image);
  }
  void Prepare(dng_negative&, uint32, const dng_int_point&, const dng_int_rect&, uint32, uint32,
               dng_memory_allocator&) override {
    ++prepared;
  }
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& tile,
                   const dng_int_rect&) override {
    ++tiles;
    // Overlap starts on a grid point, so stepping by the pitch stays in phase from tile to tile.
    // With an area from row 5 at pitch 3, a tile starting at row 256 begins work at row 257, as
    // 257 - 5 = 252 is divisible by 3.
    const dng_int_rect overlap = fSpec.Overlap(tile);
    if (overlap.IsEmpty()) return;
    for (int32 r = overlap.t; r < overlap.b; r += static_cast<int32>(fSpec.RowPitch())) {
      for (int32 c = overlap.l; c < overlap.r; c += static_cast<int32>(fSpec.ColPitch())) {
        uint16* p = buffer.DirtyPixel_T<uint16>(r, c);
        *p = static_cast<uint16>(*p * 2);
      }
    }
  }
  dng_area_spec fSpec;
  int prepared = 0;
  int tiles = 0;
};

TEST(DngInplaceOpcode, ChangesOnlyTheGridAndSkipsEmptyAreas) {
  RecordingHost host;
  const dng_int_rect bounds(0, 0, 300, 280);  // more than one 256 x 256 tile
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
  Fill(*image);
  const std::vector<uint16> before = Pixels(*image);
  const dng_image* old = image.get();
  GridOpcode opcode(dng_area_spec(dng_int_rect(5, 7, 290, 270), 0, 1, 3, 5));
  opcode.Apply(host, FakeNegative(), image);
  // Unlike the filter opcode above, an in-place one keeps the image object, and Prepare runs once
  // although several tiles follow.
  EXPECT_EQ(image.get(), old);
  EXPECT_EQ(opcode.prepared, 1);
  EXPECT_GT(opcode.tiles, 1);
  const std::vector<uint16> after = Pixels(*image);
  for (int32 r = 0; r < 300; ++r) {
    for (int32 c = 0; c < 280; ++c) {
      const bool onGrid = r >= 5 && r < 290 && c >= 7 && c < 270 && (r - 5) % 3 == 0 && (c - 7) % 5 == 0;
      // The image has 84000 pixels, so Fill's values wrap past 65535, and doubling wraps as well:
      // 40000 becomes 14464.
      const uint16 b = before[r * 280 + c];
      ASSERT_EQ(after[r * 280 + c], onGrid ? static_cast<uint16>(b * 2) : b) << r << "," << c;
    }
  }
  // The area misses the image, so neither Prepare nor ProcessArea is called.
  GridOpcode none(dng_area_spec(dng_int_rect(400, 400, 500, 500)));
  none.Apply(host, FakeNegative(), image);
  EXPECT_EQ(none.prepared, 0);
  EXPECT_EQ(none.tiles, 0);
}

}  // namespace
