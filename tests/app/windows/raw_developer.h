// An independent raw developer applying a written profile: linear raw (DNG)
// files made with numpy/tifffile, developed by rawtherapee-cli with the
// profile's corrections switched on or off.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/RunProgram.h"

namespace raw_developer {

// Python: write_dng(path, rgb) writes a linear-raw DNG of a 16-bit RGB
// array, the levels taken as they are.
inline constexpr const char* kWriteDng = R"(
import numpy as np, tifffile
def write_dng(path, rgb):
    tags = [(271, 's', 0, 'Kestrin', True), (272, 's', 0, 'linear raw', True),
            (50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True),
            (50708, 's', 0, 'Kestrin linear raw', True), (50717, 'I', 3, (65535,) * 3, True),
            (50721, '2i', 9, (1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1), True),
            (50778, 'H', 1, 21, True), (50728, '2I', 3, (1,) * 6, True)]
    tifffile.imwrite(path, rgb, photometric=34892, planarconfig='contig', extratags=tags)
)";

// Develops `dng` into a 16-bit TIFF `tif` with the [LensProfile] lines
// given (empty: no lens correction); the developer's output goes to `log`.
inline int Develop(const std::filesystem::path& dng, const std::filesystem::path& tif, const std::string& lens,
                   const std::string& log) {
  const std::filesystem::path pp3 = tif.string() + ".pp3";
  {
    std::ofstream settings(pp3);
    settings << "[Version]\nAppVersion=5.9\nVersion=346\n\n[LensProfile]\n"
             << (lens.empty() ? std::string("LcMode=none\n") : lens);
  }
  std::filesystem::remove(tif);
  return kestrin_test::RunProgram(
      {"rawtherapee-cli", "-o", tif.string(), "-t", "-b16", "-p", pp3.string(), "-Y", "-c", dng.string()}, log);
}

}  // namespace raw_developer
