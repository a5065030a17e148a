// The calibration read of full-size photographs (6000 x 4000), beside the
// peers decoding the same file in the same run, in turns:
//   BM_CalibrationReadTIFF  an 8-bit RGB LZW TIFF (as OpenCV writes chart
//                           photographs: horizontal differencing, strips of
//                           one row) beside libtiff decoding every strip;
//   BM_CalibrationReadTIFF16 a 16-bit RGB LZW TIFF of the same light, linear
//                           (as OpenCV writes it: horizontal differencing,
//                           strips of one row; sensor noise in the low
//                           bits, which LZW cannot shrink), beside our own
//                           read of the 8-bit TIFF: "ratio" is the 16-bit
//                           read's processor time over the 8-bit one's.
//                           The noise leaves LZW strings of 1.3 bytes a
//                           code where the 8-bit file's are of 2.7: the
//                           16-bit file is about four times the 8-bit
//                           one's size and codes, which the decoder takes
//                           one at a time, and most of the ratio is theirs.
//                           "codes_ratio" gives the files' codes, 16-bit
//                           over 8-bit, "ns_per_code" and
//                           "peer_ns_per_code" each read's processor time
//                           over its file's codes and "per_code_ratio" the
//                           one over the other: 1 where a code of either
//                           file costs the same. "lzw_ms" and
//                           "peer_lzw_ms" give the processor time of our
//                           LZW decoder alone over each file's strips (read
//                           beforehand), "lzw_ns_per_code" and
//                           "peer_lzw_ns_per_code" that time per code,
//                           "lzw_per_code_ratio" the one over the other, and
//                           "rest_ms" and "peer_rest_ms" the rest of each
//                           read (the file's bytes, the predictor, the
//                           narrowing or copy into the image);
//   BM_CalibrationReadJPEG  a q95 4:2:0 JPEG from cjpeg beside libjpeg-turbo
//                           decoding it to RGB rows;
//   BM_CalibrationReadDNG   a 12-bit CFA DNG, written lossless-JPEG by our
//                           DNG writer, beside LibRaw unpacking it
//                           (argument 0), unpacking and developing it with
//                           its default (AHD) settings (argument 1), and
//                           unpacking and developing it the least way that
//                           still gives a full-size demosaiced image
//                           (argument 2: bilinear, camera colour, as-shot
//                           balance, no brightening, 16 bits).
// Ours is the whole road a calibration image takes (file to the BGR image
// the detector reads). For the DNG that is the lossless-JPEG decode, the raw
// digest check, linearisation, the hot-pixel fix, the engine's demosaic into
// linear camera colour and the conversion to 8 bits: more than LibRaw's
// unpack (decoding only), about what argument 2 does, and less than its
// default development (which adds a colour matrix and a better demosaic).
// The counters give processor milliseconds of the process per round (every
// thread) and "ratio", ours over the peer's; "peak_bytes_per_pixel", what
// our read adds to the resident size at its peak (one read, before the
// rounds), which the calibration's memory bound counts a read at; for the DNG also the wall
// milliseconds of each side and "wall_ratio", since both sides may spread
// their work over several threads.
// The photographs are made at start in a temporary folder: a soft
// checkerboard in perspective with fall-off and sensor noise. With
// --calibration_read_files=DIR (before Google Benchmark's own flags) they
// are kept in DIR and reused from there, which keeps a profile of the reads
// free of their making.

#include <benchmark/benchmark.h>
#include <time.h>
// libtiff's own integer names would clash with the DNG library's.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libraw/libraw.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "bench/PeerRatio.h"
#include "bench/ResidentPeak.h"
#include "dng/files/dng_decompress.h"
#include "dng/files/dng_image_writer.h"
#include "raw/pipe/wz_engine.h"
#include "tests/dng/files/NegativeTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace calibration_read_bench {

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Linear light of a chart photograph, 0..1: a 13 x 10 board of squares in
// perspective, edges softened by the lens, darker towards the corners.
cv::Mat ChartLight() {
  const int w = kWidth / 4, h = kHeight / 4;
  cv::Mat board(h, w, CV_32F);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) board.at<float>(y, x) = ((x / 80 + y / 80) & 1) ? 0.85f : 0.06f;
  const cv::Point2f from[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
  const cv::Point2f to[4] = {{260, 410}, {5650, 180}, {5820, 3760}, {420, 3600}};
  cv::Mat light;
  cv::warpPerspective(board * 1.0f, light, cv::getPerspectiveTransform(from, to), cv::Size(kWidth, kHeight),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0.3));
  cv::GaussianBlur(light, light, cv::Size(0, 0), 1.5);
  for (int y = 0; y < kHeight; ++y) {
    float* row = light.ptr<float>(y);
    for (int x = 0; x < kWidth; ++x) {
      const float dx = (x - kWidth / 2.0f) / kWidth, dy = (y - kHeight / 2.0f) / kWidth;
      row[x] *= 1.0f - 1.2f * (dx * dx + dy * dy);
    }
  }
  return light;
}

// Sensor noise of a few levels in 8 bits.
cv::Mat Photograph8(const cv::Mat& light) {
  cv::Mat encoded, noise(kHeight, kWidth, CV_32FC3), bgr;
  cv::pow(light, 1 / 2.2, encoded);
  cv::merge(std::vector<cv::Mat>{encoded * (255 * 0.9), encoded * 255, encoded * (255 * 0.95)}, encoded);
  cv::theRNG().state = 7;
  cv::randn(noise, 0.0, 1.5);
  cv::Mat(encoded + noise).convertTo(bgr, CV_8UC3);
  return bgr;
}

// The same light linear in 16 bits, with the noise of a sensor's few
// electrons in its low bits.
cv::Mat Photograph16(const cv::Mat& light) {
  cv::Mat noise(kHeight, kWidth, CV_32FC3), bgr;
  cv::Mat linear;
  cv::merge(std::vector<cv::Mat>{light * (65535 * 0.9), light * 65535, light * (65535 * 0.95)}, linear);
  cv::theRNG().state = 8;
  cv::randn(noise, 0.0, 1.5 * 257);
  cv::Mat(linear + noise).convertTo(bgr, CV_16UC3);
  return bgr;
}

// A 12-bit RGGB mosaic of the same light, written by our DNG writer.
bool WriteDng(const cv::Mat& light, const std::string& path) {
  dng_test::DngRecipe recipe;
  recipe.width = kWidth;
  recipe.height = kHeight;
  recipe.white = {4095};
  recipe.samples.resize(size_t(kWidth) * kHeight);
  cv::Mat noise(kHeight, kWidth, CV_32F);
  cv::theRNG().state = 9;
  cv::randn(noise, 0.0, 6.0);
  const float gain[4] = {0.45f, 1.0f, 1.0f, 0.6f};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float v = 64 + 3900 * light.at<float>(y, x) * gain[(y & 1) * 2 + (x & 1)] + noise.at<float>(y, x);
      recipe.samples[size_t(y) * kWidth + x] = uint16(std::clamp(v, 0.0f, 4095.0f));
    }
  try {
    dng_host host;
    dng_test::OpenedDng source = dng_test::OpenToStage1(dng_test::BuildDng(recipe), host);
    dng_write_file_atomically(path.c_str(), [&](dng_stream& stream) {
      dng_image_writer writer;
      writer.WriteDNG(host, stream, *source.negative, source.negative->Metadata(), nullptr, 0x01040000, false);
    });
    return true;
  } catch (...) {
    return false;
  }
}

// Where --calibration_read_files keeps the photographs; empty for a
// temporary folder.
std::string gKeptFolder;

struct Files {
  kestrin_test::TempFolder temporary{"kestrin-calibration-read-bench"};
  std::string tiff, tiff16, jpeg, dng;
  bool made = false;

  Files() {
    const std::filesystem::path folder = gKeptFolder.empty() ? temporary.Path() : std::filesystem::path(gKeptFolder);
    tiff = (folder / "chart.tif").string();
    tiff16 = (folder / "chart16.tif").string();
    jpeg = (folder / "chart.jpg").string();
    dng = (folder / "chart.dng").string();
    wz_engine_initialize(nullptr, true, false, 0);
    // Calibration images come from the program's own OpenCV allocator.
    kst::InstallOpenCVMemoryManager();
    if (!gKeptFolder.empty() && std::filesystem::exists(tiff) && std::filesystem::exists(tiff16) &&
        std::filesystem::exists(jpeg) && std::filesystem::exists(dng)) {
      made = true;
      return;
    }
    const cv::Mat light = ChartLight();
    const cv::Mat bgr = Photograph8(light);
    const std::string ppm = (folder / "chart.ppm").string();
    made = cv::imwrite(tiff, bgr) && cv::imwrite(tiff16, Photograph16(light)) && cv::imwrite(ppm, bgr) &&
           kestrin_test::RunProgram({"cjpeg", "-quality", "95", "-outfile", jpeg, ppm}) == 0 && WriteDng(light, dng);
    std::remove(ppm.c_str());
  }
};

Files& Shared() {
  static Files files;
  return files;
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Our read and the peer's in turns; processor time of the whole process,
// since either side may use threads of its own.
template <typename Ours, typename Peer>
void InTurns(benchmark::State& state, Ours ours, Peer peer) {
  bool ok = true;
  const double peak = kestrin_bench::PeakBytesOf(kst::ReleaseKeptOpenCVBlocks, [&] { ok = ours(); });
  state.counters["peak_bytes_per_pixel"] = peak / (double(kWidth) * kHeight);
  double oursSeconds = 0, peerSeconds = 0;
  for (auto _ : state) {
    const double t0 = ProcessSeconds();
    ok = ours() && ok;
    const double t1 = ProcessSeconds();
    ok = peer() && ok;
    const double t2 = ProcessSeconds();
    oursSeconds += t1 - t0;
    peerSeconds += t2 - t1;
  }
  if (!ok) return state.SkipWithError("a read failed");
  const double rounds = double(state.iterations());
  state.counters["ours_ms"] = oursSeconds * 1e3 / rounds;
  state.counters["peer_ms"] = peerSeconds * 1e3 / rounds;
  state.counters["ratio"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0.0;
}

bool OursRead(const std::string& path) {
  kst::CalibrationImageRecord record;
  record.Path = path;
  cv::Mat image;
  return kst::MakeCalibrationImage(record, image) && image.cols == kWidth && image.rows == kHeight;
}

// What a file's LZW strips cost: their codes, up to each strip's end code
// (the decoder's work goes by codes, not by bytes), and the processor
// seconds of our decoder on them alone, each strip read before its decode
// is timed. Zero codes when the file cannot be read or decoded.
struct LzwFigures {
  uint64_t codes = 0;
  double decodeSeconds = 0;
};

LzwFigures MeasureLzw(const std::string& path) {
  LzwFigures figures;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return figures;
  std::vector<uint8_t> strip, decoded(size_t(std::max<tmsize_t>(TIFFStripSize(tiff), 0)));
  dng_lzw_decoder decoder;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
    strip.assign(size_t(std::max<tmsize_t>(TIFFRawStripSize(tiff, s), 0)) + 4, 0);
    const tmsize_t n = TIFFReadRawStrip(tiff, s, strip.data(), tmsize_t(strip.size() - 4));
    if (n <= 0) break;
    const double start = ProcessSeconds();
    const bool decodes = decoder.Decode(strip.data(), uint32_t(n), decoded.data(), uint32_t(decoded.size()));
    figures.decodeSeconds += ProcessSeconds() - start;
    if (!decodes) {
      TIFFClose(tiff);
      return {};
    }
    uint64_t bit = 0;
    uint32_t width = 9, next = 258;
    bool first = true;
    while (bit + width <= 8 * uint64_t(n)) {
      const uint8_t* at = strip.data() + (bit >> 3);
      const uint32_t window = uint32_t(at[0]) << 16 | uint32_t(at[1]) << 8 | at[2];
      const uint32_t code = (window >> (24 - (bit & 7) - width)) & ((1u << width) - 1);
      bit += width;
      ++figures.codes;
      if (code == 257) break;
      if (code == 256) {
        width = 9;
        next = 258;
        first = true;
        continue;
      }
      // Widths change when the table reaches 511, 1023 and 2047 entries.
      if (!first && next < 4096 && ++next == (1u << width) - 1 && width < 12) ++width;
      first = false;
    }
  }
  TIFFClose(tiff);
  return figures;
}

bool LibtiffRead(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return false;
  // Into an image from the same allocator as ours.
  cv::Mat pixels(kHeight, kWidth, CV_8UC3);
  const tmsize_t stripSize = TIFFStripSize(tiff);
  bool ok = true;
  uint8_t* at = pixels.data;
  const uint8_t* end = pixels.data + pixels.total() * 3;
  for (uint32_t s = 0; ok && s < TIFFNumberOfStrips(tiff); ++s) {
    const tmsize_t n = TIFFReadEncodedStrip(tiff, s, at, std::min<tmsize_t>(stripSize, end - at));
    ok = n > 0;
    at += n;
  }
  TIFFClose(tiff);
  return ok && at == end;
}

bool LibjpegRead(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const bool ok = int(info.output_width) == kWidth && int(info.output_height) == kHeight && info.output_components == 3;
  cv::Mat pixels(kHeight, kWidth, CV_8UC3);
  while (ok && info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.ptr<uint8_t>(int(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (ok) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return ok;
}

// What LibRaw does after unpacking: 0 nothing, 1 its default development,
// 2 its fastest full-size development.
bool LibRawRead(const std::string& path, int develop) {
  LibRaw raw;
  if (develop == 2) {
    libraw_output_params_t& p = raw.imgdata.params;
    p.user_qual = 0;
    p.half_size = 0;
    p.no_auto_bright = 1;
    p.output_bps = 16;
    p.output_color = 0;
    p.use_camera_wb = 1;
  }
  if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS) return false;
  return develop == 0 || raw.dcraw_process() == LIBRAW_SUCCESS;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs `read`, adding its wall time to `seconds`.
template <typename Read>
bool AddWallTime(double& seconds, Read read) {
  const double start = WallSeconds();
  const bool ok = read();
  seconds += WallSeconds() - start;
  return ok;
}

void BM_CalibrationReadTIFF(benchmark::State& state) {
  Files& f = Shared();
  if (!f.made) return state.SkipWithError("the photographs could not be made");
  InTurns(
      state, [&] { return OursRead(f.tiff); }, [&] { return LibtiffRead(f.tiff); });
}
BENCHMARK(BM_CalibrationReadTIFF)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CalibrationReadTIFF16(benchmark::State& state) {
  Files& f = Shared();
  if (!f.made) return state.SkipWithError("the photographs could not be made");
  InTurns(
      state, [&] { return OursRead(f.tiff16); }, [&] { return OursRead(f.tiff); });
  static const LzwFigures lzw16 = MeasureLzw(f.tiff16), lzw8 = MeasureLzw(f.tiff);
  const double codes16 = double(lzw16.codes), codes8 = double(lzw8.codes);
  if (state.error_occurred() || codes16 == 0 || codes8 == 0) return;
  const double ours = state.counters["ours_ms"], peer = state.counters["peer_ms"];
  state.counters["codes_ratio"] = codes16 / codes8;
  state.counters["ns_per_code"] = ours * 1e6 / codes16;
  state.counters["peer_ns_per_code"] = peer * 1e6 / codes8;
  state.counters["per_code_ratio"] = peer > 0 ? (ours / codes16) / (peer / codes8) : 0.0;
  state.counters["lzw_ms"] = lzw16.decodeSeconds * 1e3;
  state.counters["peer_lzw_ms"] = lzw8.decodeSeconds * 1e3;
  state.counters["lzw_ns_per_code"] = lzw16.decodeSeconds * 1e9 / codes16;
  state.counters["peer_lzw_ns_per_code"] = lzw8.decodeSeconds * 1e9 / codes8;
  state.counters["lzw_per_code_ratio"] =
      lzw8.decodeSeconds > 0 ? (lzw16.decodeSeconds / codes16) / (lzw8.decodeSeconds / codes8) : 0.0;
  state.counters["rest_ms"] = ours - lzw16.decodeSeconds * 1e3;
  state.counters["peer_rest_ms"] = peer - lzw8.decodeSeconds * 1e3;
}
BENCHMARK(BM_CalibrationReadTIFF16)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CalibrationReadJPEG(benchmark::State& state) {
  Files& f = Shared();
  if (!f.made) return state.SkipWithError("the photographs could not be made");
  InTurns(
      state, [&] { return OursRead(f.jpeg); }, [&] { return LibjpegRead(f.jpeg); });
}
BENCHMARK(BM_CalibrationReadJPEG)->Unit(benchmark::kMillisecond)->Iterations(5);

// Argument 0: LibRaw's unpack alone; 1: unpack and its default development;
// 2: unpack and its fastest full-size development.
void BM_CalibrationReadDNG(benchmark::State& state) {
  Files& f = Shared();
  if (!f.made) return state.SkipWithError("the photographs could not be made");
  const int develop = int(state.range(0));
  double oursWall = 0, peerWall = 0;
  InTurns(
      state, [&] { return AddWallTime(oursWall, [&] { return OursRead(f.dng); }); },
      [&] { return AddWallTime(peerWall, [&] { return LibRawRead(f.dng, develop); }); });
  const double rounds = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["ours_wall_ms"] = oursWall * 1e3 / rounds;
  state.counters["peer_wall_ms"] = peerWall * 1e3 / rounds;
  state.counters["wall_ratio"] = peerWall > 0 ? oursWall / peerWall : 0.0;
}
BENCHMARK(BM_CalibrationReadDNG)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace calibration_read_bench

KESTRIN_BENCH_MAIN(.before = [](int& argc, char** argv) {
  kestrin_bench::TakeFlags(argc, argv, {"--calibration_read_files"}, [](std::string_view, const std::string& value) {
    calibration_read_bench::gKeptFolder = value;
    std::filesystem::create_directories(value);
  });
  return -1;
})
