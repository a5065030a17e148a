// Every maker reader's written file opened as a user opens it: the engine's
// read carries the negative through its opcode lists, demosaic and stage-3
// merges, and the render gives a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dng/files/dng_negative.h"
#include "tests/support/ContaxWriter.h"
#include "tests/support/CanonTiffRawWriter.h"
#include "tests/support/Cr2Writer.h"
#include "tests/support/CrwWriter.h"
#include "tests/support/EpsonWriter.h"
#include "tests/support/HasselbladWriter.h"
#include "tests/support/KodakWriter.h"
#include "tests/support/LeafWriter.h"
#include "tests/support/MrwWriter.h"
#include "tests/support/NefWriter.h"
#include "tests/support/OrfWriter.h"
#include "tests/support/PanasonicWriter.h"
#include "tests/support/PefWriter.h"
#include "tests/support/PhaseOneCalibrationWriter.h"
#include "tests/support/PhaseOneFileWriter.h"
#include "tests/support/RafWriter.h"
#include "tests/support/RenderCheck.h"
#include "tests/support/SonyA100Writer.h"
#include "tests/support/SonyArwWriter.h"
#include "tests/support/SonyRawWriter.h"
#include "tests/support/SrwWriter.h"
#include "tests/support/TiffBytes.h"

namespace {

// A lit scene under `maximum`: smooth ramps up and down, and a checker that
// differs by channel so white balance and demosaic have something to do.
std::vector<uint16> Scene(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) {
      const uint32 t = (c * 5 + r * 3) % 8192, ramp = t < 4096 ? t : 8191 - t;
      const uint32 v = maximum / 8 + ramp * (maximum / 2) / 4096 + ((r & 1) * 2 + (c & 1)) * (maximum / 48);
      m[size_t(r) * width + c] = uint16(std::min(v, maximum));
    }
  return m;
}

struct Format {
  const char* name;
  std::function<std::string()> write;
  const char* mime;
};

void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }

std::string Cr2() { return kestrin_test::WriteCr2(kestrin_test::Cr2PowerShotG11()); }

std::string Crw() {
  kestrin_test::CrwRecipe r;
  r.model = "Canon EOS D30";
  r.modelID = 0x01140000;
  r.rawWidth = 2224, r.rawHeight = 1456, r.width = 2160, r.height = 1440;
  kestrin_test::FillCrwSamples(r);
  return kestrin_test::WriteCrw(r);
}

std::string CanonTiff() {
  kestrin_test::CanonTiffRawRecipe r;
  r.mosaic = Scene(r.width, r.height, 3000);
  return kestrin_test::WriteCanonTiffRaw(r);
}

std::string Contax() { return kestrin_test::WriteContax(kestrin_test::ContaxMosaic(3000)); }

std::string Epson() {
  kestrin_test::EpsonRecipe r;
  r.mosaic = Scene(r.width, r.height, 4000);
  return kestrin_test::WriteEpson(r);
}

std::string Raf() {
  kestrin_test::RafRecipe r;
  r.model = "FinePix S5100";
  r.width = 2304, r.height = 1740;
  r.frame1 = kestrin_test::RafTestFrame(r.width, r.height, 11, 14);
  return kestrin_test::WriteRaf(r);
}

// Two EXR frames, as the dual-exposure mode stores them: stage 3 merges
// them.
std::string RafExr() {
  kestrin_test::RafRecipe r;
  r.model = "FinePix F550EXR";
  r.width = 3328, r.height = 2464;
  r.frame1 = Scene(r.width, r.height, 3900);
  r.frame2 = r.frame1;
  for (uint16& v : r.frame2) v = uint16(std::min(4 * uint32(v), 3900u));
  r.packing = kestrin_test::RafPacking::kPairs12;
  r.rawBlock = true;
  r.blackLevels = {64, 64, 64, 64};
  r.outputWidth = 3264, r.outputHeight = 2448;
  return kestrin_test::WriteRaf(r);
}

std::string Hasselblad() {
  kestrin_test::HasselbladRecipe r;
  r.model = 9;
  r.samples = Scene(r.width, r.height, 60000);
  return kestrin_test::WriteHasselblad(r);
}

std::string KodakPro() {
  kestrin_test::KodakFileRecipe r;
  r.model = "DCS720X";
  const std::vector<uint16> mosaic = Scene(32, 16, 4000);
  const kestrin_test::Kodak65000Data coded = kestrin_test::KodakEncode65000(mosaic, 32, 16);
  kestrin_test::KodakFileRecipe::Raw raw;
  raw.width = 32, raw.height = 16, raw.compression = 65000;
  raw.data = coded.data;
  raw.table = coded.table;
  r.raws.push_back(raw);
  return kestrin_test::WriteKodakFile(r);
}

std::string Leaf() {
  kestrin_test::LeafRecipe r;
  r.mosaic = Scene(r.width, r.height, 16000);
  return kestrin_test::WriteLeaf(r);
}

std::string Mamiya() {
  kestrin_test::MamiyaRecipe r;
  r.mosaic = Scene(r.width, r.height, 4000);
  r.wbLevels = {291, 256, 256, 347};
  return kestrin_test::WriteMamiya(r);
}

std::string Minolta() {
  kestrin_test::MrwRecipe r;
  r.rawWidth = 64, r.rawHeight = 32, r.width = 56, r.height = 28;
  r.mosaic = Scene(r.rawWidth, r.rawHeight, 4000);
  return kestrin_test::WriteMrw(r);
}

std::string Nef() {
  kestrin_test::NefRecipe r;
  r.width = 4352, r.height = 128;
  const uint16 vpred[4] = {600, 700, 800, 900};
  kestrin_test::NefEncoder encoder(2, 12, 0, vpred);
  std::vector<uint16> scene = Scene(r.width, r.height, 3000);
  r.data = encoder.Encode(scene, r.width, r.height);
  r.compressionData = kestrin_test::NefLosslessCompressionData(vpred);
  return kestrin_test::WriteNef(r);
}

std::string Orf() {
  kestrin_test::OrfRecipe r;
  r.bits = 16;
  r.data = kestrin_test::OrfPlain16(Scene(r.width, r.height, 4000), 0);
  return kestrin_test::WriteOrf(r);
}

std::string Rw2() {
  kestrin_test::PanasonicRecipe r;
  r.width = 4144, r.height = 64;
  r.border[2] = int32(r.height);
  r.border[3] = 4016;
  r.data = kestrin_test::PanasonicFormat4(Scene(r.width, r.height, 4000), r.width, r.height);
  return kestrin_test::WritePanasonic(r);
}

std::string Pef() {
  kestrin_test::PefRecipe r;
  r.data = kestrin_test::PefEncode(Scene(r.width, r.height, 4000), r.width, r.height, kestrin_test::PefBuiltIn(), 0);
  return kestrin_test::WritePef(r);
}

// With a calibration block, whose opcodes run in list 1 at the read.
std::string Iiq() {
  kestrin_test::PhaseOneFileRecipe r;
  r.model = "IQ140";
  r.width = 3712, r.height = 2792;
  r.sensorMode = 1;
  r.mosaic = Scene(r.width, r.height, 60000);
  // The calibration block's colour factors, a bad pixel and a bad column,
  // which the first opcode list mends.
  kestrin_test::PhaseOneCalibrationWriter calibration;
  calibration.Add(1052, calibration.Data().F32(1.0f).F32(1.0f));
  calibration.Add(1024, calibration.Data().U16(400).U16(300).U16(129).U16(0).U16(1000).U16(0).U16(131).U16(0));
  r.calibration = calibration.Block();
  return kestrin_test::WritePhaseOneFile(r);
}

std::string Srw() {
  kestrin_test::SrwRecipe r;
  r.data = kestrin_test::TiffPlain12(Scene(r.width, r.height, 4000));
  return kestrin_test::WriteSrw(r);
}

std::string F828() {
  kestrin_test::SonyF828Recipe r;
  r.mosaic = Scene(r.width, r.height, 16000);
  return kestrin_test::WriteSonyF828(r);
}

std::string Sr2() {
  kestrin_test::SonySr2Recipe r;
  r.mosaic = Scene(r.width, r.height, 16000);
  return kestrin_test::WriteSonySr2(r);
}

std::string A100() {
  kestrin_test::SonyA100Recipe r;
  r.mosaic = kestrin_test::SonyA100SampleMosaic();
  return kestrin_test::WriteSonyA100(r);
}

std::string Arw() {
  kestrin_test::SonyArwRecipe r;
  r.model = "NEX-5";
  r.modelID = 278;
  r.width = 4608, r.height = 3072;
  r.compression = 32767;
  r.bitsPerSample = 8;
  std::vector<uint16> samples;
  r.data = kestrin_test::SonyArw2Data(r.width, r.height, samples);
  // The maker note and private data with a curve and the maker's crop.
  r.sony = true;
  const uint16 curve[4] = {8000, 10400, 12896, 14096};
  std::copy_n(curve, 4, r.curve);
  const uint32 crop[4] = {0, 0, 4608, 3072};
  std::copy_n(crop, 4, r.crop);
  return kestrin_test::WriteSonyArw(r);
}

const Format kFormats[] = {
    {"CR2", Cr2, "image/x-canon-cr2"},
    {"CRW", Crw, "image/x-canon-crw"},
    {"CanonRawTiff", CanonTiff, "image/x-canon-raw"},
    {"Contax", Contax, "image/x-contax-raw"},
    {"Epson", Epson, "image/x-epson-raw"},
    {"RAF", Raf, "image/x-fuji-raw"},
    {"RAF_EXR", RafExr, "image/x-fuji-raw"},
    {"3FR", Hasselblad, "image/x-hasselblad-raw"},
    {"KodakDcsPro", KodakPro, "image/x-kodak-raw"},
    {"Leaf", Leaf, "image/x-leaf-raw"},
    {"Mamiya", Mamiya, "image/x-mamiya-raw"},
    {"MRW", Minolta, "image/x-minolta-raw"},
    {"NEF", Nef, "image/x-nikon-nef"},
    {"ORF", Orf, "image/x-olympus-raw"},
    {"RW2", Rw2, "image/x-panasonic-raw"},
    {"PEF", Pef, "image/x-pentax-raw"},
    {"IIQ", Iiq, "image/x-phaseone-raw"},
    {"SRW", Srw, "image/x-samsung-raw"},
    {"F828", F828, "image/x-sony-raw"},
    {"SR2", Sr2, "image/x-sony-raw"},
    // The A100 and ARW readers leave it to the engine's read, which names
    // the maker's raw type.
    {"A100", A100, "image/x-sony-raw"},
    {"ARW", Arw, "image/x-sony-raw"},
};

class MakerRender : public testing::TestWithParam<Format> {};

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

INSTANTIATE_TEST_SUITE_P(Readers, MakerRender, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) {
                           std::string name = info.param.name;
                           return name[0] >= '0' && name[0] <= '9' ? "Format" + name : name;
                         });

}  // namespace
