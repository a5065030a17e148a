// A script-made X3F file: each image section against the samples the
// script encoded, the header and the JPEG preview as exiftool reads them.
#include <gtest/gtest.h>

#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_x3f.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

// Built by joining adjacent literals, so KESTRIN_SOURCE_DIR has to be a quoted string.
const std::string kGenerator = KESTRIN_SOURCE_DIR "/tests/data/raw/input/make_x3f.py";

TEST(X3FPeer, ScriptMadeFileDecodesAndMatchesExiftool) {
  kestrin_test::TempFolder dir("kestrin-x3f");
  ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, kGenerator, dir.Path().string()}), 0);
  const std::string path = dir / "fixture.x3f";
  dng_file_stream stream(path.c_str());
  ASSERT_TRUE(wz_is_x3f(stream));
  // The check and the parse share one stream with no seek between them, so the parse must cope
  // with wherever the check stopped.
  const wz_x3f_file file = wz_parse_x3f(stream);

  // -s3 prints bare values, -n keeps them numeric and -f also prints missing tags, so the output
  // is four lines in the order asked.
  ASSERT_EQ(
      RunProgram({"exiftool", "-n", "-s3", "-f", "-FileVersion", "-ImageWidth", "-ImageHeight", "-Rotation", path},
                 dir / "header.txt"),
      0);
  EXPECT_EQ(Slurp(dir / "header.txt"), "2.2\n66\n64\n90\n");
  // Version 2.2 is packed with the major number in the upper 16 bits and the minor in the lower.
  EXPECT_EQ(file.version, 0x00020002u);
  EXPECT_EQ(file.width, 66u);
  EXPECT_EQ(file.height, 64u);
  EXPECT_EQ(file.rotation, 90u);

  wz_host host;
  // Types in file order: the first three are previews, the rest raw. The size check that follows
  // keeps types[n] in range.
  const uint32 types[] = {3, 11, 18, 5, 6, 30};
  ASSERT_EQ(file.sections.size(), std::size(types));
  for (size_t n = 0; n < file.sections.size(); ++n) {
    const wz_x3f_section& section = file.sections[n];
    SCOPED_TRACE(testing::Message() << "section " << n << " type " << section.type);
    ASSERT_EQ(section.type, types[n]);
    EXPECT_EQ(section.kind, n < 3 ? kWZX3FPreviewKind : kWZX3FRawKind);
    // The JPEG section is not decoded: its stored bytes must equal what exiftool extracts, and the
    // decoder has to refuse it as bad format.
    if (section.type == 18) {
      ASSERT_EQ(RunProgram({"exiftool", "-b", "-PreviewImage", path}, dir / "preview.jpg"), 0);
      stream.SetPositionUnchecked(section.offset);
      std::string bytes(section.size, '\0');
      stream.ReadBytes(bytes.data(), uint32(bytes.size()));
      EXPECT_EQ(bytes, Slurp(dir / "preview.jpg"));
      EXPECT_EQ(DngErrorOf([&] { wz_x3f_decode_section(host, stream, section); }), dng_error_bad_format);
      continue;
    }
    const std::unique_ptr<dng_image> image = wz_x3f_decode_section(host, stream, section);
    EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, int32(section.height), int32(section.width)));
    EXPECT_EQ(image->PixelType(), uint32(section.type == 3 || section.type == 11 ? ttByte : ttShort));
    EXPECT_EQ(dng_test::ImageBytes(*image), Slurp(dir / ("section" + std::to_string(n) + ".bin")));
  }

  // The raw image the reader takes is the first raw section (type 5).
  dng_int_rect area;
  // The result is an index into file.sections. The area passed in names its last row and column,
  // 63 and 65, while the one returned ends one past them, at 64 and 66.
  EXPECT_EQ(wz_x3f_raw_section(file, dng_int_rect(0, 1, 63, 65), dng_int_point(), area), 3);
  EXPECT_EQ(area, dng_int_rect(0, 1, 64, 66));
}

}  // namespace
