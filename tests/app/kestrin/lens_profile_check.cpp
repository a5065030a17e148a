// Checks that a lens profile the program wrote corrects a new photograph as a
// render would: the photograph is read by the raw engine, its settings turn
// lens-profile correction on with the automatic choice, the lens-profile
// database picks the profile, and the render's lens-profile warp carries the
// photograph's true chart corners (its truth file, green channel) into the
// corrected image, where their rows and columns should be straight.
//
//   lens_profile_check PHOTO.dng TRUTH.txt
//
// The user's folders come from XDG_DATA_HOME and HOME. Prints one JSON line:
// the chosen profile's file and name, the worst distance of a corner from
// the straight line through its chart row or column before and after the
// correction, and the number of corners. Exit 0 when a profile was found and
// corrected the photograph, 1 when none was, 2 for bad arguments or files.
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_default_manager.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_engine.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_warp_transform.h"
#include "tests/support/LineResidual.h"
#include "tools/chart_render/ChartRender.h"

namespace {

constexpr int kFound = 0, kNoProfile = 1, kBadInput = 2;

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "lens_profile_check: %s\n", message.c_str());
  return code;
}

// A readable regular file, so that a folder or a missing path gets a
// message of its own rather than the reader's error code.
bool IsReadableFile(const std::string& path, std::string& why) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    why = path + ": no such file";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    why = path + ": not a regular file";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    why = path + ": cannot be read";
    return false;
  }
  std::fclose(file);
  return true;
}

// The photograph's camera, lens and focal length as its EXIF gives them.
std::string Shot(const wz_negative& negative) {
  std::string text = "\"" + std::string(negative.ExifMake().Get()) + "\" \"" + negative.ExifModel().Get() + "\"";
  text +=
      negative.HasExifLensName() ? " with \"" + std::string(negative.ExifLensName().Get()) + "\"" : " (no lens name)";
  if (negative.HasExifFocalLength()) {
    char focal[32];
    std::snprintf(focal, sizeof focal, " at %g mm", negative.ExifFocalLength().AsReal64());
    text += focal;
  }
  return text;
}

// Shuts the engine down on every way out.
struct EngineRun {
  EngineRun() {
    try {
      wz_engine_initialize(nullptr, false, false, 0);
    } catch (...) {
      // A start that failed half-way is undone before the error goes on.
      wz_engine_terminate();
      throw;
    }
  }
  ~EngineRun() { wz_engine_terminate(); }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
};

int Check(const std::string& photo, const std::string& truthPath) {
  std::string why;
  if (!IsReadableFile(photo, why) || !IsReadableFile(truthPath, why)) return Fail(kBadInput, why);
  int columns = 0, rows = 0;
  std::vector<std::array<cv::Point2d, 3>> truth;
  if (!chart_render::read_truth(truthPath, columns, rows, truth))
    return Fail(kBadInput, truthPath + ": not a chart truth file");

  EngineRun engine;
  wz_host host;
  std::unique_ptr<wz_negative> negative;
  try {
    dng_file_stream stream(photo.c_str());
    negative = ReadNegative(host, stream);
  } catch (const dng_exception& e) {
    return Fail(kBadInput, photo + ": the raw engine cannot read it (" + dng_error_name(e.ErrorCode()) + ")");
  }
  if (!negative) return Fail(kBadInput, photo + ": the raw engine cannot read it");

  // What a render of the photograph with lens-profile correction on does:
  // the engine's settings for it, the automatic profile resolved when the
  // settings meet the image, then the render's own lens-profile warp.
  wz_params settings = wz_default_manager::SettingsFor(*negative);
  settings.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), 1);
  settings.fAdjust.fLensProfile.fSetup = wz_lens_profile_settings::kAuto;
  std::unique_ptr<wz_warp_transform> warp;
  try {
    negative->CompleteSettings(host, settings);
    negative->PrepareForRender(host);
    warp = LensProfileWarp(host, *negative, settings, false);
  } catch (const dng_exception& e) {
    return Fail(kBadInput,
                photo + ": the raw engine cannot prepare its render (" + dng_error_name(e.ErrorCode()) + ")");
  }
  const wz_lens_profile_id& id = settings.fAdjust.fLensProfile.Active().fId;
  const std::string file = id.fFileName.Get(), name = id.fName.Get();
  const std::string camera = Shot(*negative);
  if (name.empty())
    return Fail(kNoProfile, "no installed lens profile matches " + camera + " (looked in $XDG_DATA_HOME" +
                                "/Kestrin/Kelbo/Brenvar/DiduRavavers)");
  std::fprintf(stderr, "lens_profile_check: %s chooses \"%s\" from %s\n", camera.c_str(), name.c_str(), file.c_str());
  if (!warp) return Fail(kNoProfile, "the profile \"" + name + "\" gives this photograph no distortion correction");

  // Warp points are relative to the crop; the truth is in pixels of the
  // whole image with pixel centres at integers.
  const dng_int_rect crop = negative->CropAreaForLevel(0);
  const double width = crop.Width(), height = crop.Height();
  std::vector<cv::Point2d> before, after;
  for (const std::array<cv::Point2d, 3>& corner : truth) {
    const cv::Point2d p = corner[1];
    const dng_point_real64 q = warp->SrcToDst({(p.y + 0.5 - crop.t) / height, (p.x + 0.5 - crop.l) / width});
    before.push_back(p);
    after.emplace_back(q.h * width - 0.5 + crop.l, q.v * height - 0.5 + crop.t);
  }
  std::printf(
      "{\"profile_file\": %s, \"profile_name\": %s, \"line_residual_before_px\": %.6f, "
      "\"line_residual_after_px\": %.6f, \"corners\": %zu}\n",
      JsonText(file).c_str(), JsonText(name).c_str(), kestrin_test::GridLineResidual(before, columns, rows),
      kestrin_test::GridLineResidual(after, columns, rows), truth.size());
  return kFound;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail(kBadInput, "usage: lens_profile_check PHOTO.dng TRUTH.txt");
  try {
    return Check(argv[1], argv[2]);
  } catch (const dng_exception& e) {
    return Fail(kBadInput, std::string("engine error ") + dng_error_name(e.ErrorCode()));
  } catch (const std::exception& e) {
    return Fail(kBadInput, e.what());
  } catch (...) {
    return Fail(kBadInput, "unexpected error");
  }
}
