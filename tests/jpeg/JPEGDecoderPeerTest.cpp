// The decoder against the peer: pictures encoded by cjpeg in every form the
// decoder reads, decoded here and by djpeg with its accurate integer inverse
// transform (-dct int) and plain upsampling (-nosmooth).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <mutex>
#include <thread>

#include "jpeg/decoder/JPEGDecoder.h"
#include "jpeg/decoder/JPEGQuantisedBlocks.h"
#include "raw/simd/wz_cpu.h"
#include "tests/jpeg/JPEGTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

using namespace jpeg_test;
using kestrin_test::RunProgram;

namespace {

// A comparison runs in a fixed order: Encode leaves name.jpg in the shared directory and returns
// its bytes, Reference has djpeg decode that same file by name, and Check decodes the bytes in
// memory and compares the two images. Reference therefore needs the file in place first. Files
// stay until the whole suite ends, so each case uses its own name.
class PeerDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's files,
    // which matters because TearDownTestSuite removes the directory with everything in it.
    dir = std::filesystem::temp_directory_path() / ("kestrin_jpeg_peer_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Neither side is a multiple of 8 or 16 (203 = 12 * 16 + 11, 157 = 9 * 16 + 13), so files
    // encoded from these pictures have partly filled blocks at the right and bottom edges.
    WritePicture(dir / "picture.ppm", 203, 157, 3);
    WritePicture(dir / "picture.pgm", 203, 157, 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

  void SetUp() override { KESTRIN_NEED_PEERS("cjpeg", "djpeg"); }

  // Gradients, a disc, fine stripes and mild noise.
  static void WritePicture(const std::filesystem::path& path, int width, int height, int channels) {
    // Binary mode matters because samples are written as raw bytes after the text header. The
    // maximum of 255 in the header means one byte per sample.
    std::ofstream out(path, std::ios::binary);
    out << (channels == 3 ? "P6\n" : "P5\n") << width << ' ' << height << "\n255\n";
    // The fixed seed gives the same noise on every run, so the differences measured against the
    // peer are repeatable.
    uint32_t state = 1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Unsigned arithmetic wraps modulo 2^32, as this generator needs. The noise is taken from
        // bit 16 up because the low bits repeat with short periods. The first step gives
        // 1103527590, whose upper half is 16838; 16838 % 9 is 8, so the first noise value is 4 in
        // a range of -4 to 4.
        state = state * 1103515245u + 12345u;
        int noise = int((state >> 16) % 9) - 4;
        bool disc = (x - width * 0.6) * (x - width * 0.6) + (y - height * 0.4) * (y - height * 0.4) <
                    (height * 0.3) * (height * 0.3);
        // Below three quarters of the height (rows 118 and on for 157) columns alternate in pairs:
        // x = 0, 1 give 0 and x = 2, 3 give 1.
        int stripe = y > height * 3 / 4 ? (x / 2) % 2 : 0;
        // The ramps divide by width - 1 and height - 1, so both sides must be greater than 1.
        int rgb[3] = {40 + 180 * x / (width - 1) + (disc ? 60 : 0) - 40 * stripe,
                      30 + 190 * y / (height - 1) - (disc ? 50 : 0) + 30 * stripe,
                      200 - 150 * (x + y) / (width + height - 2) + (disc ? 30 : 0)};
        // All three components get the same noise value. The clamp is needed at the dark end: red
        // at x = 2 within a stripe is 40 + 1 - 40, and noise of -4 takes it to -3, which would
        // otherwise wrap to a bright byte.
        for (int& v : rgb) v = std::clamp(v + noise, 0, 255);
        if (channels == 3) {
          for (int v : rgb) out.put(char(v));
        } else {
          // The weights 3, 6 and 1 add up to 10, so the grey value stays within 0 to 255 like its
          // inputs.
          out.put(char((rgb[0] * 3 + rgb[1] * 6 + rgb[2]) / 10));
        }
      }
  }

  // Options go before the output and input names on the command line. A failing cjpeg is recorded
  // with EXPECT because gtest's fatal assertions need a void function; the caller still gets
  // whatever ReadFile returns. The grey flag chooses the input picture only, so "-grayscale" has
  // to come in the options.
  static std::vector<uint8_t> Encode(const std::string& name, std::vector<std::string> options, bool grey = false) {
    std::string jpg = (dir / (name + ".jpg")).string();
    std::vector<std::string> args = {"cjpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-outfile", jpg, (dir / (grey ? "picture.pgm" : "picture.ppm")).string()});
    EXPECT_EQ(RunProgram(args), 0) << name;
    return ReadFile(jpg);
  }

  // With -pnm djpeg writes a grey or a colour file according to what it decoded, so the channel
  // count of the returned image follows the JPEG and the extra options; Check relies on that
  // count.
  static Image Reference(const std::string& name, std::vector<std::string> extra = {}) {
    std::string out = (dir / (name + ".pnm")).string();
    std::vector<std::string> args = {"djpeg", "-dct", "int", "-nosmooth", "-pnm"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-outfile", out, (dir / (name + ".jpg")).string()});
    EXPECT_EQ(RunProgram(args), 0) << name;
    return ReadPNM(out);
  }

  // Decodes and compares; prints the figures for the record.
  static Difference Check(const std::string& name, const std::vector<uint8_t>& bytes, const Image& reference,
                          int32_t code, bool eighth = false) {
    // Callers pass code 1 with three-channel references and 2 with grey ones, and the two must
    // match for the comparison to mean anything.
    DecodeResult ours = Decode(bytes, code, eighth);
    EXPECT_EQ(ours.result, 0) << name;
    // These files are intact, so a single warning counts as a failure even when the pixels agree.
    EXPECT_EQ(ours.warnings, 0u) << name;
    // At an eighth of the size the dimensions are not required to match; the comparison alone
    // decides.
    if (!eighth) {
      EXPECT_EQ(ours.image.width, reference.width) << name;
      EXPECT_EQ(ours.image.height, reference.height) << name;
    }
    Difference d = Compare(ours.image, reference, reference.channels);
    std::printf("[ peer ] %-28s max |d| %2d  PSNR %5.1f dB\n", name.c_str(), d.maxAbs, d.psnr);
    ::testing::Test::RecordProperty(name + "_max_abs", d.maxAbs);
    ::testing::Test::RecordProperty(name + "_psnr", std::to_string(d.psnr));
    // No tolerance is applied here. Each test sets its own limits on the returned figures.
    return d;
  }

  // Set once before the first test and only read afterwards by the tests and helpers.
  static inline std::filesystem::path dir;
};

TEST_F(PeerDecode, EveryFormAgreesWithThePeerWithinTheTransformsRounding) {
  // The name serves as the file name, the trace label and, through its "extended" prefix, the
  // switch for the frame marker check below.
  struct Case {
    std::string name;
    std::vector<std::string> options;
    bool grey;
  } cases[] = {
      {"baseline_420_q90", {"-quality", "90", "-sample", "2x2"}, false},
      {"baseline_422_q90", {"-quality", "90", "-sample", "2x1"}, false},
      {"baseline_440_q90", {"-quality", "90", "-sample", "1x2"}, false},
      {"baseline_444_q95", {"-quality", "95", "-sample", "1x1"}, false},
      {"baseline_411_q90", {"-quality", "90", "-sample", "4x1"}, false},
      {"greyscale_q90", {"-quality", "90", "-grayscale"}, true},
      {"optimised_420_q75", {"-quality", "75", "-sample", "2x2", "-optimize"}, false},
      {"restart_rows_420", {"-quality", "90", "-sample", "2x2", "-restart", "2"}, false},
      {"restart_blocks_422", {"-quality", "90", "-sample", "2x1", "-restart", "7B"}, false},
      {"progressive_420_q90", {"-quality", "90", "-sample", "2x2", "-progressive"}, false},
      {"progressive_444_q90", {"-quality", "90", "-sample", "1x1", "-progressive"}, false},
      {"progressive_grey", {"-quality", "85", "-grayscale", "-progressive"}, true},
      {"progressive_restart", {"-quality", "90", "-progressive", "-restart", "3B"}, false},
      // 16-bit quantisation tables make the frame extended sequential.
      {"extended_sof1_q3", {"-quality", "3", "-sample", "2x2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = Encode(c.name, c.options, c.grey);
    // Makes sure the case exercises what it claims. Quality 3 scales the standard tables by 5000 /
    // 3 = 1666 percent, so a step of 16 becomes 267 and no longer fits in 8 bits. If the encoder
    // capped the steps at 255 the frame would be baseline and this search for FF C1 would fail.
    if (c.name.starts_with("extended")) {
      const uint8_t sof1[2] = {0xFF, 0xC1};
      EXPECT_NE(std::search(bytes.begin(), bytes.end(), sof1, sof1 + 2), bytes.end());
    }
    Image reference = Reference(c.name);
    Difference d = Check(c.name, bytes, reference, c.grey ? 2 : 1);
    // The two limits catch different faults: the first bounds any single sample, the second the
    // error over the whole picture. With a peak of 255, 40 dB is a root mean square error of 2.55,
    // so an image off by 3 everywhere passes the first and fails the second.
    EXPECT_LE(d.maxAbs, 3);
    EXPECT_GE(d.psnr, 40.0);
  }
}

TEST_F(PeerDecode, MultiScanSequentialFrames) {
  // One scan per component, as a sequential (not progressive) frame.
  std::string script = (dir / "scans.txt").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // script before cjpeg opens it. Each line names the one component its scan carries.
  std::ofstream(script) << "0;\n1;\n2;\n";
  auto bytes = Encode("multiscan_420", {"-quality", "90", "-sample", "2x2", "-scans", script});
  ASSERT_FALSE(bytes.empty());
  ASSERT_NE(bytes.size(), 0u);
  Difference d = Check("multiscan_420", bytes, Reference("multiscan_420"), 1);
  EXPECT_LE(d.maxAbs, 3);
  EXPECT_GE(d.psnr, 40.0);
}

TEST_F(PeerDecode, FourComponentsAgreeWithThePeersCMYKToRGB) {
  // The peer reads four components as CMYK and turns them into RGB by C·K/255.
  std::filesystem::copy_file(std::string(KESTRIN_TEST_DATA) + "/jpeg/cmyk_plain.jpg", dir / "cmyk_plain.jpg",
                             std::filesystem::copy_options::overwrite_existing);
  // No Encode call comes first here; the copy above puts the file where Reference looks for it.
  // Code 1 asks the decoder for three channels to set against djpeg's RGB.
  Difference d = Check("cmyk_plain", ReadFile((dir / "cmyk_plain.jpg").string()), Reference("cmyk_plain"), 1);
  EXPECT_LE(d.maxAbs, 3);
}

// Other encoders' four-component and untransformed RGB files, marked by their
// own APP14 segments: PIL stores CMYK inverted as those files always are, and
// cjpeg -rgb keeps R, G and B as they are. djpeg turns CMYK into RGB by C·K/255.
TEST_F(PeerDecode, OtherEncodersCMYKAndRGBFiles) {
  const bool pil = kestrin_test::PeersForSomeCases({"python3:PIL"});
  struct Case {
    std::string name;
    bool fromPIL;
    // Read in two ways: for PIL the quality and a "1" or "0" for progressive, otherwise plain
    // cjpeg switches.
    std::vector<std::string> options;
  } cases[] = {
      {"pil_cmyk", true, {"90", "0"}},
      {"pil_cmyk_progressive", true, {"95", "1"}},
      {"cjpeg_rgb", false, {"-rgb", "-quality", "90"}},
      {"cjpeg_rgb_progressive", false, {"-rgb", "-quality", "90", "-progressive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    if (c.fromPIL) {
      // Without PIL just its own cases are passed over and the cjpeg ones still run.
      if (!pil) continue;
      const std::string jpg = (dir / (c.name + ".jpg")).string();
      const char* script =
          "import sys\n"
          "from PIL import Image\n"
          "Image.open(sys.argv[1]).convert('CMYK').save(sys.argv[2], quality=int(sys.argv[3]),\n"
          "    progressive=sys.argv[4] == '1', subsampling=0)\n";
      // With -c, sys.argv[0] is "-c" itself, so the picture is argv[1], the output argv[2] and the
      // two options argv[3] and argv[4].
      ASSERT_EQ(RunProgram({"/usr/bin/python3", "-c", script, (dir / "picture.ppm").string(), jpg, c.options[0],
                            c.options[1]}),
                0);
      bytes = ReadFile(jpg);
    } else {
      bytes = Encode(c.name, c.options);
    }
    const uint8_t app14[2] = {0xFF, 0xEE};
    // Stops the test if the segment is absent, since the comparison below is about files whose
    // colour form is declared by it.
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), app14, app14 + 2), bytes.end());
    Difference d = Check(c.name, bytes, Reference(c.name), 1);
    EXPECT_LE(d.maxAbs, 3);
  }
  // Comes after the loop so that the cjpeg cases have been checked before PIL is demanded.
  KESTRIN_NEED_PEERS("python3:PIL");
}

TEST_F(PeerDecode, EighthSizeAgreesOnTheOverlap) {
  // With 4:2:0 the peer reconstructs reduced chroma from a 2×2 transform where
  // the decoder repeats each block's mean, so there only luma is compared.
  for (const char* sampling : {"2x2", "1x1", "2x1"}) {
    std::string name = std::string("eighth_") + sampling;
    const bool lumaOnly = std::string(sampling) == "2x2";
    auto bytes = Encode(name, {"-quality", "90", "-sample", sampling});
    std::vector<std::string> scale = {"-scale", "1/8"};
    // Both sides must drop chroma together: -grayscale makes the reference single-channel and code
    // 2 below asks the decoder for the same.
    if (lumaOnly) scale.push_back("-grayscale");
    Image reference = Reference(name, scale);
    Difference d = Check(name, bytes, reference, lumaOnly ? 2 : 1, true);
    EXPECT_LE(d.maxAbs, 3);
    EXPECT_GE(d.psnr, 35.0);
  }
}

TEST_F(PeerDecode, ScalarAndSIMDConversionBothAgree) {
  auto bytes = Encode("simd_420", {"-quality", "90", "-sample", "2x2"});
  Image reference = Reference("simd_420");
  for (int sse2 : {0, 1}) {
    // The override outlives this test's scope, so both paths run on the same bytes and reference
    // and the value is put back after the loop. The checks inside are non-fatal, so a mismatch
    // cannot skip that reset.
    wz_cpu_set_sse2_override(sse2);
    Difference d = Check(sse2 ? "simd_420_sse2" : "simd_420_scalar", bytes, reference, 1);
    EXPECT_LE(d.maxAbs, 3);
  }
  wz_cpu_set_sse2_override(-1);
}

// A host task manager that really runs tasks on threads.
struct ThreadTasks {
  // Guards the list of started threads. Both are static because the callbacks in Build capture
  // nothing and are given a null context, leaving them no other place for shared state.
  static inline std::mutex lock;
  static inline std::vector<std::thread> running;
  static NXJPEGTaskManager Build(void*) {
    return {nullptr,
            [](void*) -> uint8_t { return 1; },
            [](void*) {},
            [](void*, NXJPEGTask t) -> int32_t {
              std::lock_guard<std::mutex> guard(lock);
              // The task is captured by value because the thread may run after the submitting call
              // has returned.
              running.emplace_back([t] { t.function(t.argument); });
              return 0;
            },
            [](void*) -> uint8_t {
              std::vector<std::thread> joined;
              {
                std::lock_guard<std::mutex> guard(lock);
                // The list is emptied under the lock but joined outside it. A task that submits
                // another one needs the lock, so joining while holding it could deadlock. Threads
                // added after the swap wait for the next call.
                joined.swap(running);
              }
              for (auto& th : joined) th.join();
              return 1;
            },
            [](void*) -> uint32_t { return 3; }};
  }
};

TEST_F(PeerDecode, ThreadedTaskManagerGivesTheSamePixels) {
  auto bytes = Encode("threads_420", {"-quality", "90", "-sample", "2x2"});
  auto progressive = Encode("threads_prog", {"-quality", "90", "-sample", "2x2", "-progressive"});
  // The expected pixels have to be decoded before the library is restarted with the threaded
  // manager.
  DecodeResult single = Decode(bytes, 1), singleProgressive = Decode(progressive, 1);
  NXJPEGLibTerminate();
  NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, ThreadTasks::Build});
  DecodeResult threaded = Decode(bytes, 1), threadedProgressive = Decode(progressive, 1);
  // The default setup is restored before any assertion, so a failing ASSERT cannot leave later
  // tests running on the threaded manager.
  NXJPEGLibTerminate();
  NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, nullptr});
  ASSERT_EQ(threaded.result, 0);
  // Exact equality, with no tolerance: spreading the work over threads must not change a single
  // sample.
  EXPECT_EQ(threaded.image.pixels, single.image.pixels);
  EXPECT_EQ(threadedProgressive.image.pixels, singleProgressive.image.pixels);
}

// Frames wider than the decoder's stored column chunks, with a short last
// chunk: progressive and non-interleaved sequential scans write their blocks
// into the chunks, and the pixels read back from them agree with the peer.
// The blocks kept come back exactly as the same picture's baseline file
// streams them, in the same order.
TEST_F(PeerDecode, WideFramesReadBackFromColumnChunks) {
  // 1003 pixels make 126 columns of 8-pixel blocks, the last holding only 3 picture columns, while
  // 35 rows keep the files small.
  WritePicture(dir / "wide.ppm", 1003, 35, 3);
  std::string script = (dir / "wide_scans.txt").string();
  std::ofstream(script) << "0;\n1;\n2;\n";
  // The fixture's Encode always reads the 203 x 157 pictures, so this one takes the wide picture.
  // It keeps the same naming, which lets Reference and the loop below find the files.
  auto encode = [&](const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> args = {"cjpeg", "-quality", "90"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-outfile", (dir / (name + ".jpg")).string(), (dir / "wide.ppm").string()});
    EXPECT_EQ(RunProgram(args), 0) << name;
    return ReadFile((dir / (name + ".jpg")).string());
  };
  // Appends all 64 coefficients of each block in the order of the calls, so comparing two vectors
  // checks values, block order and block count at once. The two callbacks fill separate vectors to
  // tell streamed blocks from kept ones.
  struct Blocks : NXJPEG::Impl::DecodeContentHandler {
    std::vector<int16_t> streamed, kept;
    void OnBlock(const int16_t* b, int, int) override { streamed.insert(streamed.end(), b, b + 64); }
    void OnBufferedBlock(const int16_t* b, int, int) override { kept.insert(kept.end(), b, b + 64); }
  };
  auto blocks = [](const std::vector<uint8_t>& bytes, bool keepAll) {
    MemoryReader reader;
    reader.bytes = bytes;
    NXJPEG::Impl::JPEGDecoder<NXJPEG::Impl::JPEGStreamReaderCache> decoder(reader.ref, {{1, 1}}, false, nullptr,
                                                                           NXJPEG::Impl::DefaultTaskManager());
    Blocks b;
    decoder.SetContentHandler(&b);
    EXPECT_EQ(decoder.ReadCoefficients(keepAll), 0);
    // The handler is a local that goes away with this call, so the decoder must not keep pointing
    // at it.
    decoder.SetContentHandler(nullptr);
    return b;
  };
  for (const char* sample : {"2x2", "1x1", "4x1"}) {
    SCOPED_TRACE(sample);
    const std::string tag = std::string("wide_") + (sample[0] == '2' ? "420" : sample[0] == '1' ? "444" : "411");
    const auto baseline = encode(tag, {"-sample", sample});
    // A restart interval of five blocks does not line up with the rows, so restarts also fall in
    // the middle of them.
    const auto progressive = encode(tag + "_progressive", {"-sample", sample, "-progressive", "-restart", "5B"});
    const auto separate = encode(tag + "_scans", {"-sample", sample, "-scans", script});
    const std::vector<int16_t> streamed = blocks(baseline, false).streamed;
    // Without this, two decodes that delivered nothing would compare equal below.
    ASSERT_FALSE(streamed.empty());
    // Progressive coding only reorders the quantised coefficients, so with equal quality and
    // sampling they must match the baseline file exactly. The next line has the baseline file
    // itself kept rather than streamed.
    EXPECT_EQ(blocks(progressive, false).kept, streamed);
    EXPECT_EQ(blocks(baseline, true).kept, streamed);
    for (const std::string& name : {tag + "_progressive", tag + "_scans"}) {
      const Difference d = Check(name, ReadFile((dir / (name + ".jpg")).string()), Reference(name), 1);
      EXPECT_LE(d.maxAbs, 3) << name;
      EXPECT_GE(d.psnr, 40.0) << name;
    }
  }
}

// Baseline and progressive files cut short at several points, as they are
// and closed with an end-of-image marker: djpeg reports the missing data on
// every one, and so does the decoder (its truncation warning; a failure when
// strict).
TEST_F(PeerDecode, CutFilesWarnAsThePeerWarns) {
  for (const char* form : {"baseline", "progressive"}) {
    const std::vector<uint8_t> full =
        Encode(std::string("cut_") + form,
               form == std::string("baseline") ? std::vector<std::string>{} : std::vector<std::string>{"-progressive"});
    // From just past the first scan header to the end marker.
    size_t first = 2;
    while (first + 4 < full.size() && !(full[first] == 0xFF && full[first + 1] == 0xDA)) ++first;
    // Skips the two marker bytes and the header, whose big-endian length counts its own two bytes.
    // With three components the length is 12, so this moves 14 bytes on to the first coded byte.
    first += 2 + size_t(full[first + 2] << 8 | full[first + 3]);
    // Leaves out the two-byte end marker, so that the uncut part never includes it.
    const size_t end = full.size() - 2;
    for (int percent : {3, 40, 75, 97})
      for (bool marker : {false, true}) {
        const std::string name = std::string("cut_") + form + "_" + std::to_string(percent) + (marker ? "_eoi" : "");
        SCOPED_TRACE(name);
        // The percentage applies to the bytes after the first scan header, so the headers before
        // it stay whole. With first = 600 and end = 10600, 40 percent keeps 4600 bytes.
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(first + (end - first) * size_t(percent) / 100));
        if (marker) cut.insert(cut.end(), {0xFF, 0xD9});
        const std::string path = (dir / (name + ".jpg")).string(), log = (dir / (name + ".log")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), long(cut.size()));
        // The exit status is not checked because djpeg returns a nonzero one after mere warnings;
        // its messages in the log are what counts.
        RunProgram({"djpeg", "-outfile", "/dev/null", path}, log);
        std::ifstream in(log);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first letter is left off to match both "Premature end of JPEG file" and "premature
        // end of data segment".
        EXPECT_NE(said.find("remature end"), std::string::npos) << said;
        const DecodeResult tolerant = Decode(cut, 1);
        EXPECT_EQ(tolerant.result, 0);
        EXPECT_GE(tolerant.warnings, 1u);
        EXPECT_NE(Decode(cut, 1, false, false).result, 0);
      }
  }
}

// The indices handed out are those cjpeg coded: dequantised and transformed
// back they give the picture's own colour differences (2 x 2 means of the
// input, within what quality 95 loses), which a block misplaced, a table
// of the other component or indices in zigzag order would not; and every
// form of the file gives the same indices. Damaged files give none.
TEST_F(PeerDecode, QuantisedBlocksAreTheCodedOnes) {
  constexpr int kWidth = 203, kHeight = 157;
  const auto baseline = Encode("quantised_420", {"-quality", "95", "-sample", "2x2"});
  NXJPEG::QuantisedImage image;
  // The mask has one bit per component, the lowest for component 0; the later calls with 0b110
  // leave luma out. The limit of 1 << 26 is ample for this picture.
  ASSERT_EQ(NXJPEG::ReadQuantisedBlocks(baseline.data(), baseline.size(), 0b111, 1u << 26, image), 0);
  ASSERT_EQ(image.components.size(), 3u);
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.height, kHeight);
  EXPECT_EQ(image.components[0].h, 2);
  EXPECT_EQ(image.components[1].h, 1);
  // At 4:2:0 each MCU holds one block of this component, so the counts are 203 / 16 and 157 / 16
  // rounded up: 13 and 10.
  EXPECT_EQ(image.components[1].blocksAcross, 13u);  // whole MCUs of 16 pixels
  EXPECT_EQ(image.components[1].blocksDown, 10u);
  const Image picture = ReadPNM((dir / "picture.ppm").string());
  double cosine[8][8];
  // Orthonormal 8-point cosine basis, with row u the frequency and column x the sample. The scale
  // is sqrt(1/8) for u = 0 and 1/2 otherwise, so a dequantised DC value of 80 adds 80 / 8 = 10 to
  // every sample of its block.
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x) cosine[u][x] = std::sqrt((u ? 2.0 : 1.0) / 8) * std::cos((2 * x + 1) * u * M_PI / 16);
  for (int c = 1; c < 3; ++c) {
    SCOPED_TRACE(c);
    const NXJPEG::QuantisedComponent& q = image.components[size_t(c)];
    // The chroma and luma tables have to differ, or using the wrong one would go unnoticed below.
    EXPECT_NE(q.steps, image.components[0].steps);
    double sum = 0, worst = 0;
    int count = 0;
    // Only chroma samples whose four pixels all lie in the picture are compared: 101 across and 78
    // down. The odd last column and row are left out because the encoder fills their missing
    // neighbours itself.
    for (int j = 0; 2 * j + 1 < kHeight; ++j)
      for (int i = 0; 2 * i + 1 < kWidth; ++i) {
        // Sample i = 100 falls in block 12 at position 4. The inverse transform below is evaluated
        // directly for that one sample, without rounding or clamping.
        const int16_t* block = q.Block(uint32_t(i / 8), uint32_t(j / 8));
        // Puts back the level shift of 128 that JPEG takes off before the forward transform.
        double coded = 128;
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u)
            coded += cosine[u][i % 8] * cosine[v][j % 8] * block[8 * v + u] * q.steps[size_t(8 * v + u)];
        double own = 128;
        for (int y = 2 * j; y < 2 * j + 2; ++y)
          for (int x = 2 * i; x < 2 * i + 2; ++x) {
            const uint8_t* p = picture.pixels.data() + 3 * (size_t(y) * kWidth + x);
            // Component 1 is Cb and 2 is Cr, with the usual JFIF weights, and 0.25 averages the
            // four pixels. Each set of weights sums to zero, so a grey pixel stays at 128.
            own += 0.25 * (c == 1 ? -0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2]
                                  : 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2]);
          }
        sum += std::fabs(coded - own);
        worst = std::max(worst, std::fabs(coded - own));
        ++count;
      }
    std::printf("[ peer ] quantised component %d: mean |d| %.3f, worst %.2f\n", c, sum / count, worst);
    // Measured 0.60 and 0.74 (worst 10, at the 2-pixel stripes): a block
    // placed one over gave 6.9 and 11, zigzag order 5.3 and 12.
    EXPECT_LT(sum / count, 1.0);
    EXPECT_LT(worst, 16.0);
  }
  std::string script = (dir / "quantised_scans.txt").string();
  std::ofstream(script) << "0;\n1;\n2;\n";
  for (const auto& [name, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"quantised_progressive", {"-quality", "95", "-sample", "2x2", "-progressive", "-restart", "3B"}},
           {"quantised_restart", {"-quality", "95", "-sample", "2x2", "-restart", "1"}},
           {"quantised_scans", {"-quality", "95", "-sample", "2x2", "-scans", script}}}) {
    SCOPED_TRACE(name);
    const auto bytes = Encode(name, options);
    NXJPEG::QuantisedImage other;
    ASSERT_EQ(NXJPEG::ReadQuantisedBlocks(bytes.data(), bytes.size(), 0b110, 1u << 26, other), 0);
    ASSERT_EQ(other.components.size(), 3u);
    EXPECT_TRUE(other.components[0].blocks.empty());  // not asked for
    for (size_t c = 1; c < 3; ++c) {
      EXPECT_EQ(other.components[c].steps, image.components[c].steps);
      // Compared inside EXPECT_TRUE so that a mismatch does not print the full arrays of indices.
      EXPECT_TRUE(other.components[c].blocks == image.components[c].blocks);
    }
  }
  // Cut short, beyond the memory limit, or of 12-bit samples: no blocks.
  std::vector<uint8_t> twelve = baseline;
  const uint8_t sof0[2] = {0xFF, 0xC0};
  const auto frame = std::search(twelve.begin(), twelve.end(), sof0, sof0 + 2);
  ASSERT_NE(frame, twelve.end());
  // After the two marker bytes and the two length bytes comes the sample precision, changed here
  // from 8 to 12 while the rest of the file stays as it was.
  frame[4] = 12;
  const std::vector<uint8_t> cut(baseline.begin(), baseline.begin() + std::ptrdiff_t(baseline.size() * 2 / 3));
  // The limit of 1 << 10 is 1024 bytes, while one chroma component alone takes 13 * 10 * 64
  // two-byte indices, or 16640 bytes. The casts give all three pairs the same type, which the
  // braced list needs.
  for (const auto& [bytes, limit] : {std::pair{cut, uint64_t(1) << 26}, std::pair{baseline, uint64_t(1) << 10},
                                     std::pair{twelve, uint64_t(1) << 26}}) {
    NXJPEG::QuantisedImage refused;
    EXPECT_NE(NXJPEG::ReadQuantisedBlocks(bytes.data(), bytes.size(), 0b110, limit, refused), 0);
    // A refused file must leave no components behind, so a caller cannot mistake a partial result
    // for a whole one.
    EXPECT_TRUE(refused.components.empty());
  }
}

}  // namespace
