// The working spaces' embedded profiles read by independent tools: argyll's
// iccdump checks their structure and LittleCMS converts through them.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dng/foundation/dng_temperature.h"
#include "raw/pipe/wz_color_spaces.h"
#include "tests/support/RunProgram.h"

namespace {

struct Profile {
  const char* name;
  const dng_color_space& space;
};

}  // namespace

// Each profile is dumped from a file and converted from memory, so the external reader and the
// library see the same bytes.
TEST(WorkingSpacesPeer, ProfilesOpenAndMapWhiteToD50) {
  const Profile profiles[] = {{"linear-prophoto", dng_space_ProPhoto_Linear::Get()},
                              {"gray-linear", dng_space_Gray_Linear::Get()}};
  // The process id keeps runs going on at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kestrin-ws-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const Profile& p : profiles) {
    SCOPED_TRACE(p.name);
    uint32 size = 0;
    const uint8* data = nullptr;
    ASSERT_TRUE(p.space.EmbeddedProfileData(size, data));

    const std::string path = (dir / (std::string(p.name) + ".icc")).string();
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before iccdump opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
    const std::string log = (dir / (std::string(p.name) + ".log")).string();
    EXPECT_EQ(kestrin_test::RunProgram({"iccdump", "-v3", path}, log), 0);

    cmsHPROFILE profile = cmsOpenProfileFromMem(data, size);
    ASSERT_NE(profile, nullptr);
    const bool gray = p.space.IsMonochrome();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // The input format must match the profile's channels, one double for grey and three for RGB.
    // Optimisation and caching are off, so the conversion is evaluated through the profile itself.
    cmsHTRANSFORM t = cmsCreateTransform(profile, gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    // Device white, and a mid grey that a linear curve keeps linear.
    for (double level : {1.0, 0.25}) {
      // A grey transform reads just the first of the three values.
      const double in[3] = {level, level, level};
      cmsCIEXYZ out;
      cmsDoTransform(t, in, &out, 1);
      const dng_vector_3 white = dng_xyz_D50();
      for (uint32 i = 0; i < 3; ++i) {
        const double got = i == 0 ? out.X : i == 1 ? out.Y : out.Z;
        // Linear light scales white evenly: at 0.25 the expected Y is 0.25 and X about 0.241.
        EXPECT_NEAR(got, white[i] * level, 2e-3) << level << " " << i;
      }
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
  }
  std::filesystem::remove_all(dir);
}
