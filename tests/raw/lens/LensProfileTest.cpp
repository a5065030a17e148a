/*
 * Covers a lens profile held in memory: reading it from a stream, the digest that identifies it,
 * questions asked over its nodes, and input that must be refused. Profiles come either from a
 * sample file or from packets put together by the helpers in LensProfileFiles.h. The digest
 * follows the profile's bytes, so it stays put through a rename and changes once a node is
 * appended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"
#include "tests/raw/lens/LensProfileFiles.h"

using namespace raw_lens_test;

namespace {

// Opens in binary mode because the digest covers the exact bytes; a translated line ending would
// change it.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name travels beside the bytes and ends up as the file name in the profile's id; it is not
// looked up on disk.
bool ReadProfile(const std::string& bytes, wz_lens_profile& profile, const char* name = "bench.lcp") {
  dng_stream stream(bytes.data(), static_cast<uint32>(bytes.size()));
  return profile.ReadFromStream(stream, dng_utf8_string(name));
}

// Computes the expected digest straight from bytes, without going through a profile.
dng_digest16 DigestOf(const void* data, size_t count) {
  dng_stream stream(data, static_cast<uint32>(count));
  return ComputeStreamDigest(stream);
}

// A stream that claims a length beyond what a profile file may be.
class huge_stream : public dng_stream {
 protected:
  // One byte past the limit. The length is only claimed and PhysicalRead makes up spaces, so no
  // buffer of that size is needed.
  uint64 PhysicalLength() override { return kMaxLensProfileFileBytes + 1; }
  void PhysicalRead(void* data, uint32 count, uint64) override { std::memset(data, ' ', count); }
};

}  // namespace

TEST(LensProfileTest, DigestIsTheFileBytesUntilTheProfileChanges) {
  const std::string bytes = Bytes(std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/lens/sample-charts.lcp");
  wz_lens_profile profile;
  ASSERT_TRUE(ReadProfile(bytes, profile));
  EXPECT_EQ(profile.Nodes().size(), 1u);
  EXPECT_STREQ(profile.Id().fName.Get(), "Chart calibration");
  EXPECT_STREQ(profile.Id().fFileName.Get(), "bench.lcp");
  EXPECT_FALSE(profile.Info().fIsRaw);
  const dng_digest16 fileDigest = DigestOf(bytes.data(), bytes.size());
  EXPECT_TRUE(profile.Id().fDigest == fileDigest);

  // A new file name keeps the bytes, so the digest recomputes the same.
  profile.SetFileName(dng_utf8_string("renamed.lcp"));
  EXPECT_TRUE(profile.Id().fDigest == fileDigest);
  EXPECT_STREQ(profile.Id().fFileName.Get(), "renamed.lcp");

  // A copy carries its own bytes.
  wz_lens_profile copy(profile);
  EXPECT_TRUE(copy.Id() == profile.Id());

  // Appending a node re-serialises: the digest is that of the new packet,
  // which reads back to the same nodes.
  profile.AppendNode(DistortionNode(50.0, -0.05));
  const wz_lens_profile_id changed = profile.Id();
  ASSERT_NE(profile.FileData(), nullptr);
  EXPECT_TRUE(changed.fDigest != fileDigest);
  EXPECT_TRUE(changed.fDigest == DigestOf(profile.FileData()->Buffer(), profile.FileData()->LogicalSize()));
  const std::string packet(static_cast<const char*>(profile.FileData()->Buffer()), profile.FileData()->LogicalSize());
  wz_lens_profile again;
  ASSERT_TRUE(ReadProfile(packet, again));
  ASSERT_EQ(again.Nodes().size(), 2u);
  // A node without a focus distance reads back as focused far away.
  EXPECT_TRUE(again.Nodes()[1].fDistortion == profile.Nodes()[1].fDistortion);
  EXPECT_EQ(again.Nodes()[1].fFocalLength, 50.0);
  EXPECT_EQ(again.Nodes()[1].fFocusDistance, 10000.0);
  EXPECT_TRUE(again.Nodes()[0].fDistortion == profile.Nodes()[0].fDistortion);
  // The node read back has a distance of 10000 where the original had none, yet the digests agree:
  // they are taken over the packet's bytes, not over the node values.
  EXPECT_TRUE(again.Id().fDigest == changed.fDigest);
  EXPECT_TRUE(copy.Id().fDigest == fileDigest);
}

TEST(LensProfileTest, QueriesOverTheNodes) {
  wz_lens_profile profile;
  profile.SetInfo(BasicInfo());
  // Camera and lens information alone does not make a profile valid; it needs nodes.
  EXPECT_FALSE(profile.IsValid());
  profile.AppendNode(DistortionNode(50.0, -0.1, 4.0));
  EXPECT_STREQ(profile.Id().fName.Get(), "Canon EOS 5D - Canon EF 24-70mm");
  profile.AppendNode(DistortionNode(50.0, -0.1, 8.0));
  EXPECT_TRUE(profile.IsValid());
  EXPECT_TRUE(profile.HasSeveralNodes());
  // The two nodes share the focal length 50 and differ in distance, 4 and 8, so there are several
  // nodes but just one focal length.
  EXPECT_FALSE(profile.HasSeveralFocalLengths());
  EXPECT_TRUE(profile.HasDistortion());
  EXPECT_FALSE(profile.HasLateralCA());
  EXPECT_FALSE(profile.HasVignetting());
  // √(fx·fy)·max(w, h) is the focal length in pixels over a full-frame image.
  const real64 expected = 50.0 / 40.0 * 5616.0 * std::hypot(24.0, 36.0) / std::hypot(5616.0, 3744.0);
  EXPECT_NEAR(profile.Average35mmFocalLength(), expected, 1e-9);

  profile.ClearNodes();
  // The second 24 is merged and the -1, which is no focal length, is dropped, leaving 24 and 70 in
  // rising order.
  for (real64 f : {24.0, 70.0, 24.0, -1.0}) profile.AppendNode(DistortionNode(f, -0.1));
  EXPECT_EQ(profile.SortedFocalLengths(), (std::vector<real64>{24.0, 70.0}));
  EXPECT_TRUE(profile.HasSeveralFocalLengths());

  wz_lens_profile_info noSize = BasicInfo();
  // Without an image width there is no focal length in pixels to convert, and -1 says so.
  noSize.fImageWidth = 0;
  profile.SetInfo(noSize);
  EXPECT_EQ(profile.Average35mmFocalLength(), -1.0);
}

TEST(LensProfileTest, UnusableFilesDoNotRead) {
  const ProfileFields fields = BasicFields();
  const std::string good = PacketStart() + ElementItem(fields) + PacketEnd();
  wz_lens_profile profile;
  // The unaltered packet must read, so that the failures below come from what each one changes.
  EXPECT_TRUE(ReadProfile(good, profile));

  const std::string focus = "      <stCamera:FocalLength>0</stCamera:FocalLength>\n";
  const std::string aperture = "      <stCamera:ApertureValue>-2</stCamera:ApertureValue>\n";
  // The first file has a good node followed by one with focal length 0: a single bad node refuses
  // the whole file. An aperture of -2 is refused as well, although a missing one is kept as -1.
  for (const std::string& file : {PacketStart() + ElementItem(fields) + ElementItem(fields, focus) + PacketEnd(),
                                  PacketStart() + ElementItem(fields, aperture) + PacketEnd(),
                                  // A node without any correction.
                                  PacketStart() + ElementItem(fields, "", "PerspectiveModel", "0") + PacketEnd(),
                                  PacketStart() + PacketEnd(), std::string("not a packet")}) {
    wz_lens_profile bad;
    EXPECT_FALSE(ReadProfile(file, bad)) << file;
  }

  huge_stream huge;
  wz_lens_profile tooBig;
  EXPECT_FALSE(tooBig.ReadFromStream(huge, dng_utf8_string("huge.lcp")));
  wz_lens_profile_info info;
  // A new stream, so nothing the first read did to its position can affect this one.
  huge_stream huge2;
  EXPECT_FALSE(info.ReadXMP(huge2));
}

TEST(LensProfileTest, NodesWithoutDistanceStandFarAway) {
  wz_lens_profile profile;
  ASSERT_TRUE(ReadProfile(PacketStart() +
                              ElementItem(BasicFields(), "      <stCamera:FocalLength>35</stCamera:FocalLength>\n") +
                              PacketEnd(),
                          profile));
  ASSERT_EQ(profile.Nodes().size(), 1u);
  EXPECT_EQ(profile.Nodes()[0].fFocusDistance, 10000.0);
  EXPECT_EQ(profile.Nodes()[0].fFocalLength, 35.0);
  // A missing aperture stays at -1, unlike a missing distance, which is replaced by a usable
  // value.
  EXPECT_EQ(profile.Nodes()[0].fApertureValue, -1.0);
}
