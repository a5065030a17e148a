// The built-in noise tables: lookup by name, choice of variant, ISO shift
// and doubling, and the values the profile gives, read back in table units.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "raw/formats/wz_noise_tables.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_noise_profiles.h"

namespace {

// The tables count noise on a 0 to 65535 signal range, while a profile works on 0 to 1. The scale
// goes with the signal and needs one factor of 65535. The offset is a variance and needs the
// factor squared, so a table offset of 803.9 sits in the profile as about 1.87e-7.
constexpr real64 kScaleUnit = 65535.0;
constexpr real64 kOffsetUnit = 65535.0 * 65535.0;

dng_noise_profile Profile(const char* name, uint32 iso, real64 shift = 0.0, uint32 mode = 0) {
  wz_noise_profile_adjust adjust;
  adjust.fISOShift = shift;
  adjust.fMode = mode;
  return MakeBuiltInNoiseProfile(dng_utf8_string(name), adjust, iso);
}

// Matches the exact text, unlike the lookup behind Profile, which ignores case. A name that isn't
// listed throws, so a misspelt test name can't end up checking some other camera's table.
const wz_noise_model& Model(const char* name) {
  for (const wz_noise_model& m : wz_builtin_noise_models())
    if (std::string(m.fName) == name) return m;
  throw std::runtime_error(name);
}

const wz_noise_table_info& Table(const char* name, uint32 mode) {
  return wz_builtin_noise_tables()[wz_noise_table_for_mode(Model(name), mode)];
}

// Scale and offset of plane 0 in table units.
std::pair<real64, real64> Plane(const dng_noise_profile& p, uint32 plane = 0) {
  // EXPECT_GT records the failure but carries on, and ASSERT_GT can't be used in a function that
  // returns a value. The early return below therefore keeps a missing plane from being indexed.
  EXPECT_GT(p.FunctionCount(), plane);
  if (p.FunctionCount() <= plane) return {0.0, 0.0};
  return {p.NoiseFunction(plane).Scale() * kScaleUnit, p.NoiseFunction(plane).Offset() * kOffsetUnit};
}

}  // namespace

TEST(NoiseTables, ValuesAtAnISO) {
  // ISO 75 lies midway between the rows for 50 and 100. The roots are about 29.922 and 28.353,
  // their mean is 29.138, and its square is 849.0.
  const real64 mid = (std::sqrt(895.33) + std::sqrt(803.9)) / 2.0;
  const struct {
    const char* what;
    const char* name;
    uint32 iso;
    real64 shift;
    // Outside the rows the scale grows with the ISO and the offset with its square: ISO 25 is half
    // of the first row's 50, giving 0.8344 / 2 = 0.4172 and 895.33 / 4 = 223.8325. A shift
    // multiplies the ISO by a power of two before the lookup, so 100 with shift -1 reads the row
    // for 50.
    real64 scale, offset;
  } cases[] = {
      {"half-way, offsets through their roots", "Canon EOS-1D Mark II", 75, 0.0, 0.8389, mid * mid},
      {"below the first row", "Canon EOS-1D Mark II", 25, 0.0, 0.4172, 223.8325},
      {"above the last row", "Canon EOS-1D Mark II", 6400, 0.0, 2 * 26.5996, 4 * 36750.11},
      {"a row", "Canon EOS-1D Mark II", 125, 0.0, 1.1082, 1060.2},
      {"shift -1 consults ISO 50", "Canon EOS-1D Mark II", 100, -1.0, 0.8344, 895.33},
      {"shift -10 gives ISO 0: first row as it is", "Canon EOS-1D Mark II", 100, -10.0, 0.8344, 895.33},
      {"shift +1", "Canon EOS-1D Mark II", 50, 1.0, 0.8434, 803.9},
      {"case ignored", "canon eos-1d mark ii", 100, 0.0, 0.8434, 803.9},
      {"one-row table scaled", "Kestrin Noise Reference", 200, 0.0, 5.0, 12000.0},
      {"shared table", "Nikon D50", 400, 0.0, 4.4115, 3558.64},
      {"PENTAX Q at twice the ISO: its last row", "PENTAX Q", 3200, 0.0, 293.8104, 244573.2},
      {"PENTAX Q past its last row", "PENTAX Q", 6400, 0.0, 2 * 293.8104, 4 * 244573.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [scale, offset] = Plane(Profile(c.name, c.iso, c.shift));
    EXPECT_NEAR(scale, c.scale, 1e-9);
    EXPECT_NEAR(offset, c.offset, 1e-6);
  }
  // Tight enough to tell the two ways of interpolating apart: a plain average of the offsets would
  // be 849.615.
  EXPECT_NEAR(mid * mid, 849.0, 0.05);
  // "PENTAX Q" at 400 is its table at 800.
  const wz_noise_table_info& q = Table("PENTAX Q", 0);
  wz_noise_table table;
  MakeNoiseTable3(table, q.fRows3, q.fRowCount);
  EXPECT_EQ(Profile("PENTAX Q", 400), MakeNoiseProfileFromTable(table, 800));
  // Shows that the table does differ between 400 and 800; otherwise the equality above would hold
  // even without the doubling.
  EXPECT_NE(Profile("PENTAX Q", 400), MakeNoiseProfileFromTable(table, 400));
}

TEST(NoiseTables, PlanesNamesAndModes) {
  // Per-channel rows give a function per plane in plane order.
  const dng_noise_profile d40 = Profile("Nikon D40", 800);
  ASSERT_EQ(d40.FunctionCount(), 3u);
  EXPECT_NEAR(Plane(d40, 1).first, 8.5501, 1e-9);
  EXPECT_NEAR(Plane(d40, 2).second, 11114.5, 1e-6);
  EXPECT_EQ(Profile("Canon EOS-1D X", 100).FunctionCount(), 3u);
  EXPECT_EQ(Profile("Canon EOS-1D Mark II", 100).FunctionCount(), 1u);

  // An unknown name gives an empty profile rather than an error. A shortened name or one with a
  // trailing space counts as unknown, so only case is forgiven.
  const struct {
    const char* name;
    uint32 functions;
  } names[] = {
      {"PENTAX 645D", 1},       {"Canon EOS 5D Mark II", 1},  {"M MONOCHROM", 1},    {"", 0},
      {"Canon EOS-1D Mark", 0}, {"Canon EOS-1D Mark II ", 0}, {"Unknown Camera", 0},
  };
  for (const auto& n : names) EXPECT_EQ(Profile(n.name, 100).FunctionCount(), n.functions) << n.name;

  const struct {
    const char* name;
    uint32 mode;
    uint32 rows;
    // Needed beside the row count: both Leaf Credo 60 variants have five rows, and only the first
    // ISO, 50 or 200, tells them apart.
    real64 firstISO;
  } modes[] = {
      {"Nikon D7000", 0, 9, 100},     {"Nikon D7000", 1, 21, 100},    {"Nikon D7000", 7, 21, 100},
      {"Leaf Credo 60", 0, 5, 50},    {"Leaf Credo 60", 1, 5, 200},   {"Sony DSLR-A330", 1, 6, 100},
      {"Sony DSLR-A700", 3, 19, 100}, {"Sony DSLR-A900", 2, 19, 100},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(testing::Message() << m.name << " mode " << m.mode);
    const wz_noise_table_info& t = Table(m.name, m.mode);
    EXPECT_EQ(t.fRowCount, m.rows);
    EXPECT_EQ((t.fRows1 ? t.fRows1[0][0] : t.fRows3[0][0]), m.firstISO);
  }
  // Sony variants match the first table below ISO 1600 and are lower from
  // there; a mode above 3 (read from a file) takes the last variant.
  for (const char* sony : {"Sony DSLR-A700", "Sony DSLR-A850"}) {
    SCOPED_TRACE(sony);
    for (uint32 mode = 1; mode <= 3; ++mode) {
      EXPECT_EQ(Plane(Profile(sony, 800, 0.0, mode)), Plane(Profile(sony, 800)));
      // Each mode is compared with the one before it, so two variants swapped in the table list
      // would fail here.
      EXPECT_LT(Plane(Profile(sony, 3200, 0.0, mode)).first, Plane(Profile(sony, 3200, 0.0, mode - 1)).first);
    }
    EXPECT_EQ(Plane(Profile(sony, 3200, 0.0, 4)), Plane(Profile(sony, 3200, 0.0, 3)));
    // The largest uint32 would wrap around if it were added to a table index before being limited.
    EXPECT_EQ(Plane(Profile(sony, 3200, 0.0, 0xFFFFFFFFu)), Plane(Profile(sony, 3200, 0.0, 3)));
  }
}

// Every table usable at any ISO: 1 to 30 rows, whole positive ISOs strictly
// increasing, values in range; every name found by its own text.
TEST(NoiseTables, EveryTableIsWellFormed) {
  const auto tables = wz_builtin_noise_tables();
  const auto models = wz_builtin_noise_models();
  std::set<std::string> names;
  for (const wz_noise_model& m : models) {
    SCOPED_TRACE(m.fName);
    // The sum is one past the camera's last variant, so it may equal the table count but not
    // exceed it.
    ASSERT_LE(m.fTable + m.fVariants, tables.size());
    EXPECT_TRUE(names.insert(m.fName).second);
    EXPECT_TRUE(Profile(m.fName, 100).IsValid());
  }
  uint32 rows = 0;
  for (const wz_noise_table_info& t : tables) {
    // The bool casts turn the comparison into an exclusive or: one row pointer is set and the
    // other null. It must be an ASSERT, as the loop below reads through whichever is set.
    ASSERT_TRUE(bool(t.fRows1) != bool(t.fRows3));
    ASSERT_GE(t.fRowCount, 1u);
    ASSERT_LE(t.fRowCount, 30u);
    // Starting from zero makes the first comparison also demand a positive ISO.
    real64 last = 0.0;
    for (uint32 r = 0; r < t.fRowCount; ++r) {
      const real64* row = t.fRows1 ? t.fRows1[r] : t.fRows3[r];
      EXPECT_GT(row[0], last);
      EXPECT_EQ(row[0], std::floor(row[0]));
      last = row[0];
      // Column 0 is the ISO. Scale and offset pairs follow, one pair in a three-column row and
      // three pairs in a seven-column row.
      for (uint32 k = 1; k < (t.fRows1 ? 3u : 7u); ++k) EXPECT_GT(row[k], 0.0);
    }
    rows += t.fRowCount;
  }
  // These totals catch a camera, table or row lost or added by accident, and must be updated along
  // with any intended change to the tables.
  EXPECT_EQ(names.size(), 194u);
  EXPECT_EQ(tables.size(), 143u);
  EXPECT_EQ(rows, 1617u);
}

// A raw negative of a listed camera gets its profile when read, scaled by
// its reader's noise scale; one whose planes the profile does not fit, not.
TEST(NoiseTables, NegativesGetTheirCamerasProfile) {
  // Declared before the negatives made from it, so it is destroyed after them.
  wz_host host;
  const auto make = [&](const char* model, uint32 channels, real64 noiseScale) {
    std::unique_ptr<wz_negative> n = wz_negative::Make(host);
    auto exif = std::make_unique<dng_exif>();
    exif->fISOSpeedRatings[0] = 100;
    n->Metadata().SetExif(std::move(exif));
    n->SetColorChannels(channels);
    n->SetModelName(model);
    wz_noise_profile_adjust adjust;
    adjust.fNoiseScale = noiseScale;
    n->SetNoiseProfileAdjust(adjust);
    return n;
  };
  auto canon = make("Canon EOS-1D Mark II", 3, 1.0);
  ASSERT_TRUE(AssignBuiltInNoiseProfile(*canon));
  EXPECT_NEAR(Plane(canon->NoiseProfile()).first, 0.8434, 1e-9);
  auto scaled = make("Canon EOS-1D Mark II", 3, 2.0);
  ASSERT_TRUE(AssignBuiltInNoiseProfile(*scaled));
  // A noise scale of 2 acts on the offset as its square, 4 * 803.9 = 3215.6.
  EXPECT_NEAR(Plane(scaled->NoiseProfile()).second, 4 * 803.9, 1e-6);
  auto nikon = make("Nikon D40", 3, 1.0);
  ASSERT_TRUE(AssignBuiltInNoiseProfile(*nikon));
  EXPECT_EQ(nikon->NoiseProfile().FunctionCount(), 3u);
  // Three functions can't be matched to four channels, whereas the Canon's single function was
  // accepted for three.
  auto fourColour = make("Nikon D40", 4, 1.0);
  EXPECT_FALSE(AssignBuiltInNoiseProfile(*fourColour));
}
