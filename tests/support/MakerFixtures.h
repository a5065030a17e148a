// Test support: one written file of every maker reader, in the layout its
// cameras write (the fixtures the end-to-end render and the peer checks
// share), with the MIME type the engine's read names it by.
#pragma once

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
#include "tests/support/SonyA100Writer.h"
#include "tests/support/SonyArwWriter.h"
#include "tests/support/SonyRawWriter.h"
#include "tests/support/SrwWriter.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test::maker {

// A lit scene under `maximum`: smooth ramps up and down, and a checker that
// differs by channel so white balance and demosaic have something to do.
inline std::vector<uint16> Scene(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  // Unchecked and without calls: the scenes run to millions of samples.
  uint16* out = m.data();
  const uint32 base = maximum / 8, half = maximum / 2, step = maximum / 48;
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) {
      const uint32 t = (c * 5 + r * 3) % 8192, ramp = t < 4096 ? t : 8191 - t;
      const uint32 v = base + ramp * half / 4096 + ((r & 1) * 2 + (c & 1)) * step;
      *out++ = uint16(v < maximum ? v : maximum);
    }
  return m;
}

struct MakerFixture {
  const char* name;
  std::function<std::string()> write;
  const char* mime;
};

inline void PrintTo(const MakerFixture& f, std::ostream* out) { *out << f.name; }

inline std::string Cr2() { return WriteCr2(Cr2PowerShotG11()); }

// `inHeap`: the model ID's record points into the heap.
inline std::string Crw(bool inHeap = false) {
  CrwRecipe r;
  r.model = "Canon EOS D30";
  r.modelID = 0x01140000;
  r.modelIDInHeap = inHeap;
  r.rawWidth = 2224, r.rawHeight = 1456, r.width = 2160, r.height = 1440;
  FillCrwSamples(r);
  return WriteCrw(r);
}

inline std::string CanonTiff() {
  CanonTiffRawRecipe r;
  r.mosaic = Scene(r.width, r.height, 3000);
  return WriteCanonTiffRaw(r);
}

inline std::string Contax() { return WriteContax(ContaxMosaic(3000)); }

inline std::string Epson() {
  EpsonRecipe r;
  r.mosaic = Scene(r.width, r.height, 4000);
  return WriteEpson(r);
}

inline std::string Raf() {
  RafRecipe r;
  r.model = "FinePix S5100";
  r.width = 2304, r.height = 1740;
  r.frame1 = RafTestFrame(r.width, r.height, 11, 14);
  return WriteRaf(r);
}

// An X100's frame in 12-bit pairs behind the raw tags that mark it packed.
inline std::string RafPacked() {
  RafRecipe r;
  r.model = "FinePix X100";
  r.width = 4448, r.height = 2870;
  r.frame1 = Scene(r.width, r.height, 4000);
  r.packing = RafPacking::kPairs12;
  r.rawBlock = true;
  r.blackLevels = {1024, 1024, 1024, 1024};
  r.asShot[0] = 302, r.asShot[1] = 604, r.asShot[2] = 302, r.asShot[3] = 453;
  return WriteRaf(r);
}

// Two EXR frames, as the dual-exposure mode stores them: stage 3 merges
// them.
inline std::string RafExr() {
  RafRecipe r;
  r.model = "FinePix F550EXR";
  r.width = 3328, r.height = 2464;
  r.frame1 = Scene(r.width, r.height, 3900);
  r.frame2 = r.frame1;
  for (uint16& v : r.frame2) v = uint16(std::min(4 * uint32(v), 3900u));
  r.packing = RafPacking::kPairs12;
  r.rawBlock = true;
  r.blackLevels = {64, 64, 64, 64};
  r.outputWidth = 3264, r.outputHeight = 2448;
  return WriteRaf(r);
}

inline std::string Hasselblad() {
  HasselbladRecipe r;
  r.model = 9;
  r.samples = Scene(r.width, r.height, 60000);
  return WriteHasselblad(r);
}

// 64 x 32: the peers take no frame of fewer than 22 rows or columns.
inline std::string KodakPro() {
  KodakFileRecipe r;
  r.model = "DCS720X";
  const std::vector<uint16> mosaic = Scene(64, 32, 4000);
  const Kodak65000Data coded = KodakEncode65000(mosaic, 64, 32);
  KodakFileRecipe::Raw raw;
  raw.width = 64, raw.height = 32, raw.compression = 65000;
  raw.data = coded.data;
  raw.table = coded.table;
  r.raws.push_back(raw);
  return WriteKodakFile(r);
}

inline std::string Leaf() {
  LeafRecipe r;
  r.mosaic = Scene(r.width, r.height, 16000);
  return WriteLeaf(r);
}

inline std::string Mamiya() {
  MamiyaRecipe r;
  r.mosaic = Scene(r.width, r.height, 4000);
  r.wbLevels = {291, 256, 256, 347};
  return WriteMamiya(r);
}

inline MrwRecipe MinoltaRecipe() {
  MrwRecipe r;
  r.rawWidth = 64, r.rawHeight = 32, r.width = 56, r.height = 28;
  r.mosaic = Scene(r.rawWidth, r.rawHeight, 4000);
  return r;
}
inline std::string Minolta() { return WriteMrw(MinoltaRecipe()); }

// A D300S's lossless 12-bit data (the D90 the writer names by default
// stores only the lossy coding), 128 of its 2868 rows.
// A DYNAX 7D's packed 12-bit data, storage 'Y', under a pixel size of 16.
inline std::string Minolta7D() {
  MrwRecipe r;
  r.model = "DYNAX 7D";
  r.rawWidth = 64, r.rawHeight = 32, r.width = 56, r.height = 28;
  r.dataBits = 12, r.pixelBits = 16, r.storage = 0x59;
  r.mosaic = Scene(r.rawWidth, r.rawHeight, 4000);
  return WriteMrw(r);
}

inline std::string Nef() {
  NefRecipe r;
  r.model = "NIKON D300S";
  r.width = 4352, r.height = 128;
  const uint16 vpred[4] = {600, 700, 800, 900};
  NefEncoder encoder(2, 12, 0, vpred);
  std::vector<uint16> scene = Scene(r.width, r.height, 3000);
  r.data = encoder.Encode(scene, r.width, r.height);
  r.compressionData = NefLosslessCompressionData(vpred);
  return WriteNef(r);
}

// The cameras' codec behind its lead-in: every 16-bit strip of these files
// shorter than its samples is coded, as the peers take them; the maker note
// does not say so (no 0x0620).
inline OrfRecipe OrfCompressed() {
  OrfRecipe r;
  r.rawKind = 0;
  r.asShot[0] = 480, r.asShot[1] = 400;
  const OrfCodec codec = OrfCamerasCodec();
  r.codec = codec.Values();
  r.data = OrfEncode(Scene(r.width, r.height, 4000), r.width, r.height, codec);
  return r;
}
inline std::string Orf() { return WriteOrf(OrfCompressed()); }

// An E-30's plain 12-bit strip in the cameras' 32-bit words; its rows of
// 6150 bytes do not end on a word.
inline OrfRecipe OrfPlainRecipe(const char* model = "E-30") {
  OrfRecipe r;
  r.model = model;
  r.width = 4100, r.height = 3084;
  r.bits = 12;
  r.imageSize[0] = 4032, r.imageSize[1] = 3024;
  r.data = OrfPlain12(Scene(r.width, r.height, 4000));
  return r;
}
inline std::string OrfPlain() { return WriteOrf(OrfPlainRecipe()); }

// The body's plain frame without the EXIF CFAPattern.
inline std::string OrfWithoutPattern(const char* model) {
  OrfRecipe r = OrfPlainRecipe(model);
  r.cfa.clear();
  return WriteOrf(r);
}

// A body's frame width, 64 rows, its colour code its own; the sensor border
// leaves margins of 8 on every side, inside the columns the body keeps.
// `borderRight`, when not 0, places the border's right edge instead.
inline std::string Rw2Body(const char* model, uint32 width, int32 keptRight, int32 borderRight = 0) {
  PanasonicRecipe r;
  r.model = model;
  r.width = width, r.height = 64;
  r.border[0] = 8, r.border[1] = 8;
  r.border[2] = int32(r.height) - 8;
  r.border[3] = borderRight ? borderRight : keptRight - 8;
  r.data = PanasonicFormat4(Scene(r.width, r.height, 4000), r.width, r.height);
  return WritePanasonic(r);
}

// A GF5 keeps 4016 of its 4144 columns; its sensor is green, blue first.
inline std::string Rw2() { return Rw2Body("DMC-GF5", 4144, 4016); }

inline std::string Pef() {
  PefRecipe r;
  PefCamerasData(r, Scene(r.width, r.height, 4000));
  return WritePef(r);
}

// With a calibration block, whose opcodes run in list 1 at the read.
inline std::string Iiq() {
  PhaseOneFileRecipe r;
  r.model = "IQ140";
  r.width = 3712, r.height = 2792;
  r.sensorMode = 1;
  r.mosaic = Scene(r.width, r.height, 60000);
  // The calibration block's colour factors, a bad pixel and a bad column,
  // which the first opcode list mends.
  PhaseOneCalibrationWriter calibration;
  calibration.Add(1052, calibration.Data().F32(1.0f).F32(1.0f));
  calibration.Add(1024, calibration.Data().U16(400).U16(300).U16(129).U16(0).U16(1000).U16(0).U16(131).U16(0));
  r.calibration = calibration.Block();
  return WritePhaseOneFile(r);
}

// A P45+'s frame as the back writes it: IIQ L rows (format 3, 14-bit
// samples the read scales by 4), the picture's margins in the header and a
// calibration block.
inline std::string IiqP45Plus() {
  PhaseOneFileRecipe r;
  r.model = "P45+";
  r.width = 7308, r.height = 5494;
  r.format = 3;
  r.left = 40, r.top = 22, r.pictureWidth = 7248, r.pictureHeight = 5441;
  r.mosaic = Scene(r.width, r.height, 16000);
  PhaseOneCalibrationWriter calibration;
  calibration.Add(1052, calibration.Data().F32(1.0f).F32(1.0f));
  r.calibration = calibration.Block();
  return WritePhaseOneFile(r);
}

inline std::string Srw() {
  SrwRecipe r;
  r.data = TiffPlain12(Scene(r.width, r.height, 4000));
  return WriteSrw(r);
}

// An EX1's rows: compression 32769, its 12-bit samples packed most
// significant bits first with a pad byte after every ten.
inline std::string SrwEx1() {
  SrwRecipe r;
  r.model = "EX1";
  r.width = 3688, r.height = 64;
  r.compression = 32769;
  r.pictureSize[0] = 3648, r.pictureSize[1] = 40;
  r.sensorArea[0] = 0, r.sensorArea[1] = 2, r.sensorArea[2] = 3648, r.sensorArea[3] = 42;
  r.data = SrwPadded12(Scene(r.width, r.height, 4000), r.width, r.height);
  return WriteSrw(r);
}

inline std::string F828() {
  SonyF828Recipe r;
  r.mosaic = Scene(r.width, r.height, 16000);
  return WriteSonyF828(r);
}

inline std::string Sr2(bool tagged) {
  SonySr2Recipe r;
  r.mosaic = Scene(r.width, r.height, 16000);
  if (tagged) r.cfa = std::string("\0\1\1\2", 4);  // the body's red first
  return WriteSonySr2(r);
}

// As the body writes it: IFD 0 the picture's reduced JPEG, its tag 0x14A
// the data's offset, past bytes between the container and the data.
inline SonyA100Recipe A100Recipe() {
  SonyA100Recipe r;
  r.mosaic = SonyA100SampleMosaic();
  r.jpegFirst = true;
  r.dataGap = 4096;
  return r;
}
inline std::string A100() { return WriteSonyA100(A100Recipe()); }

inline std::string Arw() {
  SonyArwRecipe r;
  r.model = "NEX-5";
  r.modelID = 278;
  r.width = 4608, r.height = 3072;
  r.compression = 32767;
  r.bitsPerSample = 8;
  std::vector<uint16> samples;
  r.data = SonyArw2Data(r.width, r.height, samples, 5, 2016);
  // The maker note and private data with a curve and the maker's crop.
  r.sony = true;
  // The cameras' curve, and samples no higher than the sensor's full well,
  // which the curve takes to 16212.
  const uint16 curve[4] = {8000, 10400, 12900, 14100};
  std::copy_n(curve, 4, r.curve);
  const uint32 crop[4] = {0, 0, 4608, 3072};
  std::copy_n(crop, 4, r.crop);
  return WriteSonyArw(r);
}

inline const MakerFixture kMakerFixtures[] = {
    {"CR2", Cr2, "image/x-canon-cr2"},
    {"CRW", [] { return Crw(); }, "image/x-canon-crw"},
    {"CanonRawTiff", CanonTiff, "image/x-canon-raw"},
    {"Contax", Contax, "image/x-contax-raw"},
    {"Epson", Epson, "image/x-epson-raw"},
    {"RAF", Raf, "image/x-fuji-raw"},
    {"RAF_packed", RafPacked, "image/x-fuji-raw"},
    {"RAF_EXR", RafExr, "image/x-fuji-raw"},
    {"3FR", Hasselblad, "image/x-hasselblad-raw"},
    {"KodakDcsPro", KodakPro, "image/x-kodak-raw"},
    {"Leaf", Leaf, "image/x-leaf-raw"},
    {"Mamiya", Mamiya, "image/x-mamiya-raw"},
    {"MRW", Minolta, "image/x-minolta-raw"},
    {"MRW_7D", Minolta7D, "image/x-minolta-raw"},
    {"NEF", Nef, "image/x-nikon-nef"},
    {"ORF", Orf, "image/x-olympus-raw"},
    {"ORF_plain", OrfPlain, "image/x-olympus-raw"},
    {"RW2", Rw2, "image/x-panasonic-raw"},
    // Green, red first, and blue first: the other codes the bodies write.
    {"RW2_LX5", [] { return Rw2Body("DMC-LX5", 2968, 2968); }, "image/x-panasonic-raw"},
    {"RW2_GH2", [] { return Rw2Body("DMC-GH2", 3640, 3472); }, "image/x-panasonic-raw"},
    {"PEF", Pef, "image/x-pentax-raw"},
    {"IIQ", Iiq, "image/x-phaseone-raw"},
    {"SRW", Srw, "image/x-samsung-raw"},
    {"SRW_EX1", SrwEx1, "image/x-samsung-raw"},
    {"F828", F828, "image/x-sony-raw"},
    {"SR2", [] { return Sr2(true); }, "image/x-sony-raw"},
    // The A100 and ARW readers leave it to the engine's read, which names
    // the maker's raw type.
    {"A100", A100, "image/x-sony-raw"},
    {"ARW", Arw, "image/x-sony-raw"},
};

// Layouts of the same readers that only the peer checks read: a render
// of them would repeat the default fixture's.
inline const MakerFixture kMakerPeerVariants[] = {
    // An R1 file without the raw directory's CFAPattern.
    {"SR2_untagged", [] { return Sr2(false); }, "image/x-sony-raw"},
    {"IIQ_P45+", IiqP45Plus, "image/x-phaseone-raw"},
    // Fields the description leaves free, as the peers read them: a raw
    // depth of 16 over 'Linear' (packed 12-bit) storage; compressed ORF
    // data whose first seven bytes are not the usual lead-in; an A100's
    // firmware ID of another version; a GH2's sensor border past the
    // columns the body keeps; a CRW's model ID in the heap; E-30 and E-5
    // files without the EXIF CFAPattern.
    {"MRW_depth16",
     [] {
       MrwRecipe r = MinoltaRecipe();
       r.dataBits = 16, r.storage = 0x59;
       return WriteMrw(r);
     },
     "image/x-minolta-raw"},
    {"ORF_lead_in",
     [] {
       OrfRecipe r = OrfCompressed();
       r.data.replace(0, 7, std::string(7, '\x5A'));
       return WriteOrf(r);
     },
     "image/x-olympus-raw"},
    {"A100_2181",
     [] {
       SonyA100Recipe r = A100Recipe();
       r.prdVersion = "21810002";
       return WriteSonyA100(r);
     },
     "image/x-sony-raw"},
    {"RW2_GH2_border", [] { return Rw2Body("DMC-GH2", 3640, 3472, 3600); }, "image/x-panasonic-raw"},
    {"CRW_heap_id", [] { return Crw(true); }, "image/x-canon-crw"},
    {"ORF_no_cfa", [] { return OrfWithoutPattern("E-30"); }, "image/x-olympus-raw"},
    {"ORF_E5_no_cfa", [] { return OrfWithoutPattern("E-5"); }, "image/x-olympus-raw"},
};

}  // namespace kestrin_test::maker
