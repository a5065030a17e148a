// Embedded previews against libjpeg: a JPEG from cjpeg read as a preview
// keeps exactly its bytes and decodes as djpeg does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/jpeg/JPEGTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;

// A 37 × 29 picture with gradients in each channel.
std::string MakePicture(const kestrin_test::TempFolder& dir, bool grey) {
  // A PNM header gives the width before the height, hence 29 before 37.
  std::string pnm = std::string(grey ? "P5" : "P6") + "\n29 37\n255\n";
  // The mask wraps the gradients, which puts hard edges into the picture: row 36, column 28, plane
  // 2 gives 252 + 196 + 120 = 568, stored as 56.
  for (int r = 0; r < 37; ++r)
    for (int c = 0; c < 29; ++c)
      for (int p = 0; p < (grey ? 1 : 3); ++p) pnm += char((r * 7 + c * (3 + p * 2) + p * 60) & 0xFF);
  const std::string path = dir / (grey ? "picture.pgm" : "picture.ppm");
  kestrin_test::WriteFile(path, pnm);
  return path;
}

// What the two steps of a preview read gave: probed is the longer side in pixels, 0 when the probe
// refuses, and ok is the result of the read itself.
struct PreviewRead {
  bool ok = false;
  uint32 probed = 0;
  std::unique_ptr<wz_negative> negative;
};

// Describes the whole byte string as one JPEG in a hand-made directory entry, probes it, then
// reads it. The read is tried even when the probe answered 0, so a refusal has to hold in both
// steps.
PreviewRead ReadPreview(wz_host& host, const std::string& bytes) {
  PreviewRead read;
  read.negative = wz_negative::Make(host);
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  stream.SetBigEndian();
  wz_ifd whole;
  whole.fJPEGInterchangeFormatLength = uint32(bytes.size());
  read.probed = wz_probe_preview_ifd(host, *read.negative, stream, whole, true, false, false);
  read.ok = wz_read_preview_stream(host, *read.negative, stream);
  return read;
}

// The decoded image is wanted in both rounds. Keeping the compressed bytes adds AuxObjectA and the
// plane count beside AuxObjectB and does not replace the decoding.
TEST(PreviewPeerTest, KeptBytesAndDecodedPixelsMatchLibjpeg) {
  kestrin_test::TempFolder dir("kestrin-preview");
  const std::string jpg = dir / "preview.jpg";
  ASSERT_EQ(RunProgram({"cjpeg", "-quality", "90", "-sample", "2x2", "-outfile", jpg, MakePicture(dir, false)}), 0);
  // With -nosmooth djpeg replicates the halved chroma samples. Its default interpolation would
  // differ from a replicating decoder by far more than the tolerance at the picture's hard edges.
  ASSERT_EQ(RunProgram({"djpeg", "-dct", "int", "-nosmooth", "-pnm", "-outfile", dir / "preview.pnm", jpg}), 0);
  const jpeg_test::Image reference = jpeg_test::ReadPNM(dir / "preview.pnm");
  const std::string bytes = kestrin_test::Slurp(jpg);

  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept compressed" : "decoded");
    wz_host host;
    host.SetForPreview(true);
    host.SetKeepCompressedYCbCrPreview(keep);
    host.SetWantsDecodedPreview(true);
    const PreviewRead read = ReadPreview(host, bytes);
    ASSERT_TRUE(read.ok);
    const wz_negative& negative = *read.negative;
    if (keep) {
      ASSERT_TRUE(negative.AuxObjectA());
      // The length is passed explicitly because JPEG data contains zero bytes, at which a plain C
      // string would end.
      EXPECT_EQ(std::string(negative.AuxObjectA()->Buffer_T<char>(), negative.AuxObjectA()->LogicalSize()), bytes);
      EXPECT_EQ(negative.PreviewPlanes(), 3u);
    } else {
      EXPECT_FALSE(negative.AuxObjectA());
      EXPECT_EQ(negative.PreviewPlanes(), 0u);
    }
    const dng_image* image = negative.AuxObjectB();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 29u);
    ASSERT_EQ(image->Height(), 37u);
    ASSERT_EQ(image->Planes(), 3u);
    // Samples are fetched interleaved, three bytes to a pixel and 87 to a row, which is the order
    // of the PNM file, so both can be compared index by index.
    std::vector<uint8> ours(29 * 37 * 3);
    dng_pixel_buffer buffer;
    buffer.fArea = image->Bounds();
    buffer.fPlanes = 3;
    buffer.fColStep = 3;
    buffer.fRowStep = 29 * 3;
    buffer.fPixelType = ttByte;
    buffer.fPixelSize = 1;
    buffer.fData = ours.data();
    image->Get(buffer);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(reference.pixels[i])));
    // Two correct decoders may round the inverse transform and the colour conversion differently,
    // so a few steps are allowed.
    EXPECT_LE(worst, 3);
  }
}

// A refused preview must leave no auxiliary object behind, including when the refusal comes late:
// the truncated file passes the probe with 37 and fails only in the read.
TEST(PreviewPeerTest, RefusedPreviewsLeaveTheNegativeAlone) {
  kestrin_test::TempFolder dir("kestrin-preview-refused");
  const std::string colour = dir / "colour.jpg", grey = dir / "grey.jpg";
  ASSERT_EQ(RunProgram({"cjpeg", "-outfile", colour, MakePicture(dir, false)}), 0);
  ASSERT_EQ(RunProgram({"cjpeg", "-grayscale", "-outfile", grey, MakePicture(dir, true)}), 0);
  const std::string bytes = kestrin_test::Slurp(colour);
  struct Case {
    const char* what;
    std::string bytes;
    bool forPreview;
    // A maximum of 0 sets no limit. With 30 the picture is refused for its longer side of 37,
    // although its width of 29 would fit.
    uint32 maxSize;
    uint32 probed;
    bool ok;
  } cases[] = {
      {"fits", bytes, true, 0, 37, true},
      {"no preview asked for", bytes, false, 0, 0, false},
      {"larger than the maximum", bytes, true, 30, 0, false},
      {"one component", kestrin_test::Slurp(grey), true, 0, 0, false},
      // The frame header is whole: only reading finds the damage.
      {"truncated", bytes.substr(0, bytes.size() / 2), true, 0, 37, false},
      {"not a JPEG", std::string(300, 'x'), true, 0, 0, false},
  };
  for (const Case& c : cases) {
    wz_host host;
    host.SetForPreview(c.forPreview);
    host.SetMaximumSize(c.maxSize);
    const PreviewRead read = ReadPreview(host, c.bytes);
    EXPECT_EQ(read.ok, c.ok) << c.what;
    EXPECT_EQ(read.probed, c.probed) << c.what;
    EXPECT_EQ(read.negative->HasAuxObjects(), c.ok) << c.what;
  }
}

// First a JPEG embedded at an offset in a larger file, then a JPEG lying beside the raw file under
// the same base name.
TEST(PreviewPeerTest, JpegAtAPlaceAndTheCompanionFile) {
  kestrin_test::TempFolder dir("kestrin-preview-companion");
  const std::string jpg = dir / "a.JPG";
  ASSERT_EQ(RunProgram({"cjpeg", "-outfile", jpg, MakePicture(dir, false)}), 0);
  const std::string bytes = kestrin_test::Slurp(jpg);
  kestrin_test::WriteFile(dir / "a.cr2", "raw");

  // Padding before and after the JPEG makes the read depend on the given offset of 100 and on the
  // given length.
  const std::string file = std::string(100, 'p') + bytes + "tail";
  struct Case {
    // Width and height are what the caller states, not what the JPEG holds. The second case states
    // 5000 by 3000 for the same 29 by 37 picture, so its refusal at a maximum of 1000 rests on the
    // stated size.
    uint32 width, height, maxSize;
    bool ok;
  } placed[] = {{29, 37, 0, true}, {5000, 3000, 1000, false}};
  for (const Case& c : placed) {
    wz_host host;
    host.SetForPreview(true);
    host.SetMaximumSize(c.maxSize);
    std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    dng_stream stream(file.data(), uint32(file.size()));
    EXPECT_EQ(wz_read_preview_jpeg_at(host, *negative, stream, c.width, c.height, 100, uint32(bytes.size())), c.ok);
    EXPECT_EQ(negative->HasAuxObjects(), c.ok);
  }

  for (bool allowed : {true, false}) {
    wz_host host;
    host.SetForPreview(true);
    host.SetAllowsCompanionFiles(allowed);
    host.SetSourceDirectory(wz_new_directory_for_path(dir.Path().string() + "/"));
    host.SetSourcePath("a.cr2");
    std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    // Receives the stream of the companion file, which the later read needs. It stays empty when
    // companion files are not allowed.
    std::unique_ptr<dng_stream> holder;
    EXPECT_EQ(wz_read_companion_preview(host, *negative, holder), allowed ? 37u : 0u);
    EXPECT_EQ(bool(holder), allowed);
    if (holder) {
      EXPECT_TRUE(wz_read_preview_stream(host, *negative, *holder));
    }
  }
}

}  // namespace
