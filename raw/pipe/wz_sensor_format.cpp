/*
 * Turns a sensor index into a checked size record with diagonal, area and crop factor worked out
 * once. The lookup builds all 48 records through the validating constructor on its first call and
 * then hands out references into that one table, which callers share read-only.
 */
#include "raw/pipe/wz_sensor_format.h"

#include <array>
#include <cmath>
#include <utility>

#include "dng/foundation/dng_exception.h"

wz_sensor_format::wz_sensor_format(int32 index, real64 width, real64 height, const char* name)
    : fIndex(index), fWidth(width), fHeight(height), fName(name) {
  if (index < 0 || index >= kWZSensorFormatCount) dng_throw_program_error("Bad sensor format.");
  // The negated form also rejects a NaN side, for which both comparisons are false.
  if (!(width > 0.0 && height > 0.0)) dng_throw_program_error("Bad sensor dimensions.");
  fDiagonal = std::hypot(width, height);
  fArea = width * height;
  // hypot(24, 36) is 43.27, so a 23.6 x 15.7 sensor with a diagonal of 28.35 gets 1.53.
  fCropFactor = fDiagonal > 0.0 ? std::hypot(24.0, 36.0) / fDiagonal : 0.0;
}

namespace {

struct format_row {
  real64 width, height;
  const char* name;
};

// A row's position is its index, so reordering rows changes what stored indices mean. Some sizes
// occur twice, such as 36 x 24 at 21 and 44. A missing row would be zero-filled and make the
// constructor throw.
constexpr format_row kRows[kWZSensorFormatCount] = {
    {2.4, 1.8, "1/6\""},         {3.6, 2.7, "1/4\""},         {4.0, 3.0, "1/3.6\""},       {4.54, 3.42, "1/3.2\""},
    {4.8, 3.6, "1/3\""},         {5.37, 4.04, "1/2.7\""},     {5.76, 4.29, "1/2.5\""},     {6.13, 4.6, "1/2.33\""},
    {6.16, 4.62, "1/2.3\""},     {6.2, 4.65, "PentaxQ"},      {6.4, 4.8, "1/2\""},         {7.18, 5.32, "1/1.8\""},
    {7.6, 5.7, "1/1.7\""},       {8.08, 6.01, "1/1.6\""},     {8.8, 6.6, "2/3\""},         {12.8, 9.6, "1\""},
    {18.0, 13.5, "4/3\""},       {22.2, 14.8, "Canon APS-C"}, {28.7, 19.1, "Canon APS-H"}, {13.2, 8.8, "Nikon CX"},
    {23.7, 15.8, "Nikon DX"},    {36.0, 24.0, "35 mm"},       {45.0, 30.0, "Leica S2"},    {22.2, 14.8, "22.2 x 14.8"},
    {22.3, 14.9, "22.3 x 14.9"}, {22.5, 15.0, "22.5 x 15.0"}, {22.7, 15.1, "22.7 x 15.1"}, {23.0, 15.5, "23.0 x 15.5"},
    {23.1, 15.4, "23.1 x 15.4"}, {23.4, 15.6, "23.4 x 15.6"}, {23.5, 15.6, "23.5 x 15.6"}, {23.5, 15.7, "23.5 x 15.7"},
    {23.6, 15.7, "23.6 x 15.7"}, {23.6, 15.8, "23.6 x 15.8"}, {23.7, 15.5, "23.7 x 15.5"}, {23.7, 15.6, "23.7 x 15.6"},
    {23.7, 15.7, "23.7 x 15.7"}, {27.9, 18.6, "27.9 x 18.6"}, {28.7, 18.7, "28.7 x 18.7"}, {28.7, 19.1, "28.7 x 19.1"},
    {35.8, 23.8, "35.8 x 23.8"}, {35.8, 23.9, "35.8 x 23.9"}, {35.9, 24.0, "35.9 x 24.0"}, {36.0, 23.9, "36.0 x 23.9"},
    {36.0, 24.0, "35 mm"},       {43.9, 32.9, "P40+"},        {53.0, 40.4, "P65+"},        {53.7, 40.4, "IQ180"},
};

}  // namespace

const wz_sensor_format& wz_sensor_format_get(int32 index) {
  if (index < 0 || index >= kWZSensorFormatCount) dng_throw_program_error("Bad sensor format.");
  // Built on first use; the initialisation of a function-local static is thread-safe.
  static const std::array<wz_sensor_format, kWZSensorFormatCount> table = [] {
    // wz_sensor_format has no default constructor, so the pack expansion constructs each element
    // directly from its row.
    return [&]<size_t... i>(std::index_sequence<i...>) {
      return std::array<wz_sensor_format, kWZSensorFormatCount>{
          wz_sensor_format(int32(i), kRows[i].width, kRows[i].height, kRows[i].name)...};
    }
    (std::make_index_sequence<kWZSensorFormatCount>());
  }();
  return table[size_t(index)];
}
