/*
 * Checks how a lens and a lens profile are identified, from parsing through comparison to the
 * bytes that get hashed. Lens facts enter as range text, as a negative's EXIF or as settings
 * fields, and the tests then ask whether two records count as the same lens. Match keys build on
 * that by holding a lens, a digest and a hash folded from that digest. Several tests change one
 * record step by step, so each expectation depends on the edits above it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_string_list.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_info.h"
#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "tests/raw/lens/LensModelSupport.h"
#include "tests/support/ErrorCode.h"

namespace {

using raw_lens_test::FingerprintBytes;

TEST(LensIdentity, LensInfoParsesOnlyWholeRanges) {
  wz_lens_info lens;
  ASSERT_TRUE(lens.Parse("24/1 105/1 4/1 4/1"));
  EXPECT_EQ(lens.fLensInfo[0].AsReal64(), 24);
  EXPECT_EQ(lens.fLensInfo[1].AsReal64(), 105);
  EXPECT_EQ(lens.fLensInfo[2].AsReal64(), 4);
  EXPECT_EQ(lens.fLensInfo[3].AsReal64(), 4);
  EXPECT_TRUE(lens.HasFocalRange());
  EXPECT_STREQ(lens.Format().Get(), "24/1 105/1 4/1 4/1");
  // The bad texts are two rationals in place of four, nothing at all, a negative numerator, a
  // missing slash, and a numerator beyond 32 bits. Each must leave the earlier range in place,
  // which is why Format is checked after every failure.
  for (const char* bad :
       {"24/1 105/1", "", "24/1 105/1 4/1 -4/1", "24/1 105/1 4/1 4 1", "24/1 105/1 4/1 99999999999/1"}) {
    EXPECT_FALSE(lens.Parse(bad)) << bad;
    EXPECT_STREQ(lens.Format().Get(), "24/1 105/1 4/1 4/1") << bad;
  }
  wz_lens_info other;
  // Ranges compare by value and not by spelling: 240/10 equals 24/1, 40/10 equals 4/1 and 28/7
  // equals 4/1.
  ASSERT_TRUE(other.Parse("240/10 105/1 40/10 28/7"));
  EXPECT_TRUE(lens.SameLensInfo(other));
  // 56/10 is 5.6 and no longer 4, so the full comparison fails while the focal range, held in the
  // first two entries, still agrees.
  other.fLensInfo[3] = dng_unsigned_rational(56, 10);
  EXPECT_FALSE(lens.SameLensInfo(other));
  EXPECT_TRUE(lens.SameFocalRange(other));
}

TEST(LensIdentity, LensIDsAndMatches) {
  wz_lens_info a, b;
  EXPECT_TRUE(a.SharesLensID(b));  // both without an ID
  EXPECT_TRUE(a.Matches(b));
  // Neither lens has an ID, so the name alone now keeps them apart.
  b.fLensName.Set("EF 24mm");
  EXPECT_FALSE(a.Matches(b));

  wz_lens_info abc, c;
  abc.fLensID.Set("A");
  abc.fAlternateLensIDs = {dng_utf8_string("B"), dng_utf8_string("C")};
  c.fLensID.Set("C");
  // An alternate ID counts as much as the main one, and the answer is the same from either side: C
  // is an alternate of abc and the main ID of c.
  EXPECT_TRUE(abc.SharesLensID(c));
  EXPECT_TRUE(c.SharesLensID(abc));
  c.fLensID.Set("D");
  EXPECT_FALSE(abc.SharesLensID(c));
  // Two missing IDs agree, but a missing ID does not agree with a present one.
  EXPECT_FALSE(abc.SharesLensID(wz_lens_info()));

  struct Case {
    const char* name;
    bool generic;
  };
  // A name is generic when it holds no more than focal lengths and apertures. The EF prefix or a
  // maker's name makes it specific, and an empty name counts as generic.
  for (const Case& k : {Case{"70-200mm f/2.8", true}, Case{"EF70-200mm f/2.8L", false}, Case{"", true},
                        Case{"18.0-55.0 mm F3.5-5.6", true}, Case{"Sigma 50mm", false}}) {
    wz_lens_info lens;
    lens.fLensName.Set(k.name);
    EXPECT_EQ(lens.IsGenericName(), k.generic) << k.name;
  }
}

TEST(LensIdentity, LensInfoFromANegative) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  dng_exif& exif = *negative->Metadata().GetExif();
  wz_lens_info lens;
  // The stale name shows that FromNegative clears what the EXIF does not supply.
  lens.fLensName.Set("stale");
  lens.FromNegative(*negative);
  EXPECT_TRUE(lens.fLensID.IsEmpty() && lens.fLensName.IsEmpty() && !lens.HasFocalRange());

  exif.fLensID.Set("154");
  exif.fLensName.Set("EF24-105mm f/4L IS USM");
  exif.fLensInfo[0] = dng_unsigned_rational(24, 1);
  exif.fLensInfo[1] = dng_unsigned_rational(105, 1);
  lens.FromNegative(*negative);
  EXPECT_STREQ(lens.fLensID.Get(), "154");
  EXPECT_STREQ(lens.fLensName.Get(), "EF24-105mm f/4L IS USM");
  // The two aperture entries were not set in the EXIF and are written as 0/0, so the text keeps
  // its four parts.
  EXPECT_STREQ(lens.Format().Get(), "24/1 105/1 0/0 0/0");

  // With no EXIF at all the call is a program error, unlike the empty EXIF above, which gives an
  // empty lens.
  negative->Metadata().ResetExif(nullptr);
  EXPECT_EQ(DngErrorOf([&] { lens.FromNegative(*negative); }), dng_error_program);
}

TEST(LensIdentity, ProfileNames) {
  wz_lens_profile_info info;
  info.fCameraPrettyName.Set("Canon EOS 5D Mark II");
  info.fLensPrettyName.Set("EF 24mm");
  EXPECT_STREQ(info.DisplayName().Get(), "Canon EOS 5D Mark II - EF 24mm");
  // A camera name of spaces counts as missing, so the separator goes with it.
  info.fCameraPrettyName.Set("  ");
  EXPECT_STREQ(info.DisplayName().Get(), "EF 24mm");
  info.fProfileName.Set("  Mine  ");
  EXPECT_STREQ(info.DisplayName().Get(), "Mine");
  info.fMake.Set("Canon");
  info.fCameraPrettyName.Set("Canon EOS 5D Mark II");
  EXPECT_TRUE(info.IsValid());
  // A profile name of spaces is not replaced by the camera and lens names. It trims to nothing,
  // and that makes the profile invalid.
  info.fProfileName.Set("   ");
  EXPECT_STREQ(info.DisplayName().Get(), "");
  EXPECT_FALSE(info.IsValid());
  // Clearing the name brings back the camera and lens names as the display name, so the model kind
  // of 2 is what makes the profile invalid here.
  info.fProfileName.Clear();
  info.fModelKind = 2;
  EXPECT_FALSE(info.IsValid());

  struct Case {
    const char* lensPretty;
    const char* make;
    const char* maker;
  };
  // A maker recognised in the lens name beats the make and comes back in its usual spelling,
  // whatever the case: SIGMA gives Sigma although the make is Canon. An unrecognised text falls
  // back to the make as given, and with no make to Unknown.
  for (const Case& c : {Case{"SIGMA 50mm", "Canon", "Sigma"}, Case{"50mm", "Foo", "Foo"}, Case{"", "", "Unknown"},
                        Case{"", "Kelbo", "Kelbo"}, Case{"zeiss planar", "", "Zeiss"}}) {
    wz_lens_profile_info p;
    p.fLensPrettyName.Set(c.lensPretty);
    p.fMake.Set(c.make);
    EXPECT_STREQ(p.MakerName().Get(), c.maker) << c.lensPretty << " / " << c.make;
  }
  wz_lens_profile_info p;
  p.fUniqueCameraModel.Set("NIKON D3");
  p.fMake.Set("Canon");  // the more telling texts are asked first
  EXPECT_STREQ(p.MakerName().Get(), "Nikon");

  // A factor of 1.5 shrinks a 36 x 24 mm frame to 24 x 16 mm, so 3600 / 24 and 2400 / 16 both give
  // 150 pixels per millimetre.
  p.fImageWidth = 3600;
  p.fImageLength = 2400;
  p.fSensorFormatFactor = 1.5;
  EXPECT_DOUBLE_EQ(p.PixelsPerMillimetre(), 150);
  EXPECT_TRUE(p.HasImageSize());
  EXPECT_FALSE(p.HasNoImageSize());
}

TEST(LensIdentity, MatchKeys) {
  raw_lens_test::ModelPlace place;
  wz_params_writer w(place.xmp);  // the settings schema
  w.SetString("DiduRavaverMatchKeyCameraModelName", dng_utf8_string("Canon EOS 5D Mark II"));
  w.SetString("DiduRavaverMatchKeyExifMake", dng_utf8_string("Canon"));
  w.SetString("DiduRavaverMatchKeyExifModel", dng_utf8_string("Canon EOS 5D Mark II"));
  wz_lens_info lens;
  lens.fLensID.Set("154");
  lens.fLensName.Set("EF24-105mm f/4L IS USM");
  lens.Parse("24/1 105/1 4/1 4/1");
  lens.fAlternateLensIDs = {dng_utf8_string("155")};
  // The key table makes the lens write itself under the match key's field names, where Read looks
  // for them.
  lens.Write(w, kLensInfoMatchKeyKeys);
  w.SetBool("DiduRavaverMatchKeyIsRaw", true);
  w.SetReal("DiduRavaverMatchKeySensorFormatFactor", 1.0);

  wz_lens_profile_match_key a;
  ASSERT_TRUE(a.Read(wz_params_reader(place.xmp)));
  EXPECT_STREQ(a.fLens.fLensName.Get(), "EF24-105mm f/4L IS USM");
  EXPECT_STREQ(a.fLens.Format().Get(), "24/1 105/1 4/1 4/1");
  ASSERT_EQ(a.fLens.fAlternateLensIDs.size(), 1u);
  EXPECT_TRUE(a.fDigest.IsValid());
  EXPECT_EQ(a.fHash, a.fDigest.FoldTo32());
  EXPECT_EQ(a.fSensorFormatFactor, 1.0);

  // The sensor format factor takes no part in equality or in the digest. Digest and hash are
  // stored fields, so each edit is followed by ComputeFingerprint before the comparison.
  wz_lens_profile_match_key b = a;
  b.fSensorFormatFactor = 1.6;
  b.ComputeFingerprint();
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.fDigest, b.fDigest);
  b.fLens.fLensName.Set("EF24-105mm f/4L");
  b.ComputeFingerprint();
  EXPECT_FALSE(a == b);
  EXPECT_NE(a.fDigest, b.fDigest);

  // A rendered image's key needs its EXIF make and model.
  wz_lens_profile_match_key k;
  k.fCameraModelName.Set("Canon EOS 5D Mark II");
  k.fIsRaw = false;
  k.fExifMake.Set("Canon");
  EXPECT_FALSE(k.IsValid());
  k.fExifModel.Set("Canon EOS 5D Mark II");
  EXPECT_TRUE(k.IsValid());
  k.fCameraModelName.Clear();
  EXPECT_FALSE(k.IsValid());

  // A stored key that is not valid leaves the key alone.
  w.SetBool("DiduRavaverMatchKeyIsRaw", false);
  w.Remove("DiduRavaverMatchKeyExifModel");
  wz_lens_profile_match_key c = a;
  EXPECT_FALSE(c.Read(wz_params_reader(place.xmp)));
  EXPECT_TRUE(c == a);
}

TEST(LensIdentity, FingerprintsMarkEmptyTexts) {
  wz_lens_info lens;
  // The type name comes first, then one space for each empty value: the ID, the name and the four
  // range entries.
  EXPECT_EQ(FingerprintBytes(lens), "wz_lens_info" + std::string(6, ' '));
  lens.fLensID.Set("X");
  lens.fLensInfo[1] = dng_unsigned_rational(105, 1);
  const std::string bytes = FingerprintBytes(lens);
  // 12 bytes of type name, 1 for the ID X, 1 for the empty name, 1 for the unset first entry, 8
  // for 105/1 as two 32-bit numbers, and 2 for the last two entries.
  EXPECT_EQ(bytes.size(), 12u + 1 + 1 + 1 + 8 + 2);
  EXPECT_EQ(bytes.substr(12, 3), "X  ");

  wz_lens_profile_info a, b;
  EXPECT_EQ(FingerprintBytes(a), FingerprintBytes(b));
  b.fSensorFormatFactor = 1.5;
  EXPECT_NE(FingerprintBytes(a), FingerprintBytes(b));
  EXPECT_EQ(FingerprintBytes(a).substr(0, 24), "wz_lens_profile_info    ");
}

}  // namespace
