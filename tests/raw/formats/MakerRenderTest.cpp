// Every maker reader's written file opened as a user opens it: the engine's
// read carries the negative through its opcode lists, demosaic and stage-3
// merges, and the render gives a picture.
#include <gtest/gtest.h>

#include <string>

#include "dng/files/dng_negative.h"
#include "tests/support/MakerFixtures.h"
#include "tests/support/RenderCheck.h"

namespace maker_render_test {

namespace {

using kestrin_test::maker::MakerFixture;

class MakerRender : public testing::TestWithParam<MakerFixture> {};

TEST_P(MakerRender, WrittenFileRendersEndToEnd) {
  // A host that wants a small picture, as a thumbnail or preview read does:
  // the demosaic may reduce, the opcode lists still run.
  const kestrin_test::RenderedFile rendered =
      kestrin_test::RenderWrittenFile(GetParam().write(), 48, [](wz_host& host) { host.SetPreferredSize(256); });
  ASSERT_TRUE(rendered.negative);
  EXPECT_STREQ(rendered.negative->Metadata().SourceMIME().Get(), GetParam().mime);
  // The EXR pair merged into one picture keeps its three stops of headroom
  // (frames that are not merged lose them).
  if (std::string(GetParam().name) == "RAF_EXR") {
    EXPECT_EQ(rendered.negative->Stage3Image()->Planes(), 3u);
    EXPECT_EQ(rendered.negative->BaselineExposure(), 3.0);
  }
  // The read leaves no stage-1 or stage-2 image behind.
  EXPECT_EQ(rendered.negative->Stage1Image(), nullptr);
  EXPECT_EQ(rendered.negative->Stage2Image(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Readers, MakerRender, testing::ValuesIn(kestrin_test::maker::kMakerFixtures),
                         [](const testing::TestParamInfo<MakerFixture>& info) {
                           std::string name = info.param.name;
                           return name[0] >= '0' && name[0] <= '9' ? "Format" + name : name;
                         });

}  // namespace

}  // namespace maker_render_test
