// The models of every profile the calibration side writes, read through
// the engine's lens-profile models, against the calibration side's own
// reader of the same file, field by field; then written back and parsed by
// an independent RDF parser (rapper), whose triples must carry exactly the
// texts written.
//
// Files: tests/data/raw/lens/sample-charts.lcp and sample-charts-fisheye.lcp
// are what `scripts/run FILE` (the second with calibrate-charts --fisheye)
// makes of the chart photographs in tests/data/charts; hostile-models.lcp
// and many-models.lcp are well-formed copies of two seeds of the ".lcp"
// fuzz corpus (close_corpus_items.py); the corpus itself is read as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

namespace fs = std::filesystem;

// Every file goes through one pass: both sides parse the same bytes, each model struct found is
// read by the engine and compared at once with the calibration side's reading, and the engine's
// nodes are kept in a list. That list is then written into a fresh XMP object, read again from it,
// serialized and handed to rapper. The compare functions round the engine's values to the peer's
// precision before testing for equality. The position of a name in this array is the plane number
// given to ReadPlane and WritePlane, so reading, writing and comparing depend on its order.
const char* const kPlaneStructs[] = {"ChromaticRedGreenModel", "ChromaticGreenModel", "ChromaticBlueGreenModel"};

// Every key a model struct may hold, for the triples check and for telling
// why a model did not read.
const char* const kModelKeys[] = {"FocalLengthX",
                                  "FocalLengthY",
                                  "ImageXCenter",
                                  "ImageYCenter",
                                  "ResidualMeanError",
                                  "ResidualStandardDeviation",
                                  "ScaleFactor",
                                  "RadialDistortParam1",
                                  "RadialDistortParam2",
                                  "RadialDistortParam3",
                                  "TangentialDistortParam1",
                                  "TangentialDistortParam2",
                                  "FisheyeModelParam1",
                                  "FisheyeModelParam2",
                                  "VignetteModelParam1",
                                  "VignetteModelParam2",
                                  "VignetteModelParam3",
                                  "Version"};

// Takes the regular files directly inside both folders, whatever their extension, and does not
// descend into subfolders. A folder that does not exist makes directory_iterator throw, which
// fails the test.
std::vector<fs::path> ProfileFiles() {
  std::vector<fs::path> files;
  for (const char* folder : {"/tests/data/raw/lens", "/fuzz/calibration/profiles/corpus/lcp_reader"}) {
    for (const auto& entry : fs::directory_iterator(std::string(KESTRIN_SOURCE_DIR) + folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  // The order in which a directory is iterated is unspecified; sorting makes runs visit the files
  // in the same order.
  std::sort(files.begin(), files.end());
  return files;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, not an error.
std::string SlurpFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Why a model may refuse to read: a key it holds is no finite number, or its
// piecewise gain is unusable.
bool HoldsUnusableValue(const wz_params_reader& r) {
  for (const char* key : kModelKeys) {
    real64 v;
    // A key that is absent is no reason to refuse; only one that is present and still fails to
    // convert counts.
    if (r.Exists(key) && !r.GetReal(key, v)) return true;
  }
  dng_piecewise_linear gain;
  // The piecewise gain is not in kModelKeys, because it is read by GetPiecewise and not as a
  // single number, so it needs this check of its own.
  return r.Exists("VignetteModelPiecewiseParam") && !r.GetPiecewise("VignetteModelPiecewiseParam", gain);
}

// The calibration side's reader leaves a residual it does not find at 0
// and a focal length that is not positive at 0.
float TheirResidual(const wz_params_reader& r, const char* key, real64 mine) {
  // The key's presence is asked of the reader, since the engine's value alone does not tell a
  // missing residual from one that was read.
  return r.Exists(key) ? float(mine) : 0.0f;
}
// A focal length of 35.5 stays 35.5, while 0 and -35 both become 0. A NaN would fail the
// comparison and become 0 too.
float TheirFocal(real64 mine) { return mine > 0 ? float(mine) : 0.0f; }

void CompareCommon(const wz_lens_profile_common& c, const TGenericCameraModel& m, const wz_params_reader& r,
                   const std::string& where) {
  // EXPECT_EQ on floats is exact, with no tolerance: both readers must arrive at the same float
  // from the same text. The checks do not stop at the first difference, so one run lists every
  // field that differs.
  EXPECT_EQ(TheirFocal(c.fFocalLengthX), m.fFocalX) << where;
  EXPECT_EQ(TheirFocal(c.fFocalLengthY), m.fFocalY) << where;
  EXPECT_EQ(float(c.fImageXCenter), m.fCenterX) << where;
  EXPECT_EQ(float(c.fImageYCenter), m.fCenterY) << where;
  EXPECT_EQ(TheirResidual(r, "ResidualMeanError", c.fResidualMeanError), m.fResidualMean) << where;
  // Compared without TheirResidual, so for a missing deviation both sides must already hold the
  // same default.
  EXPECT_EQ(float(c.fResidualStandardDeviation), m.fResidualStdDev) << where;
}

void CompareDistortion(const wz_lens_distortion_profile& d, const SXMPMeta& meta, const std::string& path,
                       const wz_params_reader& r, const std::string& where) {
  // The kind chooses which of the peer's readers is asked. A fisheye model has two radial terms
  // and returns early, because the scale factor and tangential terms below belong to the other
  // kind.
  if (d.fKind == kLensModelKindFisheye) {
    std::unique_ptr<TFisheyeCameraModel> m(TCameraProfiles::ReadFisheyeModel(meta, path));
    CompareCommon(d.fCommon, *m, r, where);
    EXPECT_EQ(float(d.fFisheye[0]), m->fRadial1) << where;
    EXPECT_EQ(float(d.fFisheye[1]), m->fRadial2) << where;
    return;
  }
  std::unique_ptr<TTangentialDistortCameraModel> m(TCameraProfiles::ReadTangentialModel(meta, path));
  CompareCommon(d.fCommon, *m, r, where);
  EXPECT_EQ(float(d.fScaleFactor), m->fScale) << where;
  EXPECT_EQ(float(d.fRadial[0]), m->fRadial1) << where;
  EXPECT_EQ(float(d.fRadial[1]), m->fRadial2) << where;
  EXPECT_EQ(float(d.fRadial[2]), m->fRadial3) << where;
  EXPECT_EQ(float(d.fTangential[0]), m->fTangential1) << where;
  EXPECT_EQ(float(d.fTangential[1]), m->fTangential2) << where;
}

void CompareVignetting(const wz_lens_vignetting_profile& v, const SXMPMeta& meta, const std::string& path,
                       const wz_params_reader& r, const std::string& where) {
  std::unique_ptr<TVignetteModel> m(TCameraProfiles::ReadVignetteModel(meta, path));
  EXPECT_EQ(TheirFocal(v.fCommon.fFocalLengthX), m->fFocalX) << where;
  EXPECT_EQ(TheirFocal(v.fCommon.fFocalLengthY), m->fFocalY) << where;
  EXPECT_EQ(float(v.fCommon.fImageXCenter), m->fCenterX) << where;
  EXPECT_EQ(float(v.fCommon.fImageYCenter), m->fCenterY) << where;
  // The coefficient is rounded to float and widened again, because the peer's value carries only
  // float precision: a text of 0.1 gives about 0.1000000015 that way, which does not equal the
  // real64 nearest to 0.1.
  EXPECT_EQ(real64(float(v.fCoefficients[0])), m->fParam1) << where;
  EXPECT_EQ(real64(float(v.fCoefficients[1])), m->fParam2) << where;
  EXPECT_EQ(real64(float(v.fCoefficients[2])), m->fParam3) << where;
  EXPECT_EQ(TheirResidual(r, "ResidualMeanError", v.fCommon.fResidualMeanError), m->fResidualMean) << where;
}

// One model struct of a file as both sides read it.
struct ReadModels {
  // Selects the struct name on writing and the field set on reading back, so it must stay with the
  // node it was read with.
  int32 kind = 0;
  std::string path;  // of the kind's struct
  wz_lens_profile_node node;
  // Set only after the vignetting struct was read successfully; a missing or refused one is not
  // written back.
  bool hasVignetting = false;
};

// (local name, text) of every property a struct holds, over its own keys.
void CollectTexts(const wz_params_reader& r, std::multiset<std::pair<std::string, std::string>>& out) {
  // Keys that are not there add nothing. Equal pairs are kept, so two models that both hold
  // Version "2" leave two entries, and the later comparison checks counts as well as texts.
  for (const char* key : kModelKeys) {
    dng_utf8_string s;
    if (r.GetString(key, s)) out.insert({key, s.Get()});
  }
}

std::multiset<std::pair<std::string, std::string>> RapperTexts(const std::string& ntriples) {
  std::multiset<std::pair<std::string, std::string>> found;
  const std::string ns = kXMP_NS_CameraProfile;
  // Group 1 is the local name and group 2 the text: a predicate ending in ScaleFactor with the
  // object "1.0" gives {ScaleFactor, 1.0}. The closing quote must be followed directly by a space
  // and the full stop, so links to nested structs, whose objects are not quoted, do not match.
  const std::regex triple("<" + ns + "([A-Za-z0-9]+)> \"([^\"]*)\" \\.");
  for (auto it = std::sregex_iterator(ntriples.begin(), ntriples.end(), triple); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    // Keeps only the names CollectTexts looks for. Without this filter any other literal in the
    // namespace would appear on rapper's side alone and break the equality.
    if (std::find_if(std::begin(kModelKeys), std::end(kModelKeys), [&](const char* k) { return name == k; }) !=
        std::end(kModelKeys)) {
      found.insert({name, (*it)[2]});
    }
  }
  return found;
}

TEST(LensProfileModelPeerTest, ModelsReadAsTheCalibrationReaderReadsThem) {
  // The XMP toolkit has to be initialised before namespaces are registered with it or any SXMPMeta
  // is made.
  dng_xmp_toolkit::InitializeSDK();
  LensProfileWriter::RegisterNamespaces();
  const std::vector<fs::path> files = ProfileFiles();
  // Keeps the test from passing on folders that are nearly empty.
  ASSERT_GE(files.size(), 7u);
  int models = 0, refused = 0, fisheye = 0, gains = 0;
  kestrin_test::TempFolder folder("kestrin-lens-models");
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = SlurpFile(file);
    // Declared ahead of the XMP objects that take its allocator, and so destroyed after them.
    dng_host host;
    wz_xmp xmp(host.Allocator());
    std::unique_ptr<SXMPMeta> meta;
    bool mineParsed = true, theirsParsed = true;
    try {
      xmp.Parse(host, bytes.data(), static_cast<uint32>(bytes.size()));
    } catch (const dng_exception&) {
      mineParsed = false;
    }
    try {
      meta = std::make_unique<SXMPMeta>(bytes.data(), static_cast<XMP_StringLen>(bytes.size()));
    } catch (const XMP_Error&) {
      theirsParsed = false;
    }
    // Whether a file parses must itself be agreed on. An ASSERT here ends the whole test, not just
    // this file.
    ASSERT_EQ(mineParsed, theirsParsed);
    // Both sides refused the file, so there is nothing to compare.
    if (!mineParsed) continue;

    std::vector<ReadModels> read;
    int refusedHere = 0;
    const XMP_Index items = meta->CountArrayItems(kXMP_NS_Gravenmor, "CameraProfiles");
    // XMP arrays count from 1, so the last item is included and index 0 is not used.
    for (XMP_Index i = 1; i <= items; ++i) {
      const std::string item = LensProfileWriter::ItemPath(i);
      // An item may hold a struct of more than one kind; each becomes an entry of its own in the
      // list.
      for (int32 kind = 0; kind < kLensModelKindCount; ++kind) {
        const char* kindName = wz_lens_model_kind_name(kind);
        if (!meta->DoesPropertyExist(kXMP_NS_Gravenmor, LensProfileWriter::FieldPath(item, kindName).c_str())) {
          continue;
        }
        ReadModels m;
        m.kind = kind;
        m.path = LensProfileWriter::FieldPath(item, kindName);
        const wz_params_reader r(xmp, kXMP_NS_Gravenmor, m.path, kXMP_NS_CameraProfile);
        const std::string where = m.path;
        // Adds nothing for kind 0, so the sum ends above zero only if some model of another kind
        // was met.
        fisheye += kind;
        ++models;
        // A refused distortion drops the whole model: its planes and vignetting are not looked at
        // and it is not written back. A refused plane or vignetting further down is only counted,
        // and the model is still kept.
        if (m.node.fDistortion.Read(r, kind)) {
          CompareDistortion(m.node.fDistortion, *meta, m.path, r, where);
        } else {
          EXPECT_TRUE(HoldsUnusableValue(r)) << where;
          ++refusedHere;
          continue;
        }
        for (uint32 p = 0; p < 3; ++p) {
          if (!r.Exists(kPlaneStructs[p])) continue;
          const wz_params_reader pr = r.Struct(kPlaneStructs[p]);
          const std::string planePath = LensProfileWriter::FieldPath(m.path, kPlaneStructs[p]);
          if (m.node.fLateralCA.ReadPlane(pr, kind, p)) {
            CompareDistortion(m.node.fLateralCA.fPlane[p], *meta, planePath, pr, planePath);
          } else {
            EXPECT_TRUE(HoldsUnusableValue(pr)) << planePath;
            ++refusedHere;
          }
        }
        const wz_params_reader vr = r.Struct("VignetteModel");
        if (r.Exists("VignetteModel")) {
          if (m.node.fVignetting.Read(vr)) {
            m.hasVignetting = true;
            gains += m.node.fVignetting.fPiecewise.IsValid() ? 1 : 0;
            CompareVignetting(m.node.fVignetting, *meta, LensProfileWriter::FieldPath(m.path, "VignetteModel"), vr,
                              where + "/VignetteModel");
          } else {
            // Vignetting has one more ground for refusal than the other structs: its first
            // coefficient may be missing.
            EXPECT_TRUE(HoldsUnusableValue(vr) || !vr.Exists("VignetteModelParam1")) << where;
            ++refusedHere;
          }
        }
        read.push_back(m);
      }
    }
    // Only the seed of hostile numbers holds models nothing can use.
    if (file.filename().string().find("hostile") == std::string::npos) {
      EXPECT_EQ(refusedHere, 0);
    }
    refused += refusedHere;

    // Written back: the models read again to the same values, and rapper
    // finds exactly the texts written.
    wz_xmp out(host.Allocator());
    std::multiset<std::pair<std::string, std::string>> written;
    for (size_t i = 0; i < read.size(); ++i) {
      // Appends an empty struct to an ordered array. The item must exist before the writer below
      // sets fields under its path.
      out.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", nullptr, false, true);
      dng_utf8_string item;
      // Numbered by position in the list, not by the source item: the first model kept goes to
      // item 1 even if earlier ones were refused.
      dng_xmp::ComposeArrayItemPath(kXMP_NS_Gravenmor, "CameraProfiles", int32(i + 1), item);
      wz_params_writer model = wz_params_writer(out, kXMP_NS_Gravenmor, item.Get(), kXMP_NS_CameraProfile)
                                   .Struct(wz_lens_model_kind_name(read[i].kind));
      // The test sets this key itself. It is among kModelKeys, so each model written contributes
      // at least one text to the comparison with rapper.
      model.SetInt("Version", 2);
      read[i].node.fDistortion.Write(model);
      for (uint32 p = 0; p < 3; ++p) {
        wz_params_writer pw = model.Struct(kPlaneStructs[p]);
        read[i].node.fLateralCA.WritePlane(pw, p);
      }
      if (read[i].hasVignetting) {
        wz_params_writer vw = model.Struct("VignetteModel");
        read[i].node.fVignetting.Write(vw);
      }
    }
    // Reads from the XMP object in memory, before it is serialized, which separates a fault of the
    // writer or reader from one of the serialized packet.
    for (size_t i = 0; i < read.size(); ++i) {
      dng_utf8_string item;
      dng_xmp::ComposeArrayItemPath(kXMP_NS_Gravenmor, "CameraProfiles", int32(i + 1), item);
      const wz_params_reader r = wz_params_reader(out, kXMP_NS_Gravenmor, item.Get(), kXMP_NS_CameraProfile)
                                     .Struct(wz_lens_model_kind_name(read[i].kind));
      wz_lens_profile_node again;
      ASSERT_TRUE(again.fDistortion.Read(r, read[i].kind));
      // Compares whole structs, so the texts written must carry enough digits to give back the
      // same values.
      EXPECT_TRUE(again.fDistortion == read[i].node.fDistortion);
      for (uint32 p = 0; p < 3; ++p) {
        if (read[i].node.fLateralCA.fPlane[p].IsNOP()) continue;  // writes nothing to read back
        ASSERT_TRUE(again.fLateralCA.ReadPlane(r.Struct(kPlaneStructs[p]), read[i].kind, p));
        EXPECT_TRUE(again.fLateralCA.fPlane[p] == read[i].node.fLateralCA.fPlane[p]) << p;
      }
      if (read[i].hasVignetting && !read[i].node.fVignetting.IsNOP()) {
        ASSERT_TRUE(again.fVignetting.Read(r.Struct("VignetteModel")));
        EXPECT_TRUE(again.fVignetting == read[i].node.fVignetting);
      }
      // The expected texts are gathered from what was written, not from the source file, whose
      // number formatting may differ.
      CollectTexts(r, written);
      for (const char* s : kPlaneStructs) CollectTexts(r.Struct(s), written);
      CollectTexts(r.Struct("VignetteModel"), written);
    }
    // With no model kept there is no text to expect, and the check below that some were written
    // would fail.
    if (read.empty()) continue;
    std::unique_ptr<dng_memory_block> packet = out.Serialize(true);
    ASSERT_TRUE(packet);
    const std::string path = folder / (file.stem().string() + "-models.xmp");
    // The length is passed explicitly, as the block is not relied on to end in a zero byte.
    kestrin_test::WriteFile(path, std::string(static_cast<const char*>(packet->Buffer()), packet->LogicalSize()));
    const std::string triples = folder / (file.stem().string() + ".nt");
    const std::string errors = folder / (file.stem().string() + ".err");
    // scanForRDF: the packet's rdf:RDF sits inside the x:xmpmeta wrapper.
    ASSERT_EQ(
        kestrin_test::RunProgram({"rapper", "-q", "-f", "scanForRDF", "-i", "rdfxml", "-o", "ntriples", path}, triples),
        0)
        << kestrin_test::Slurp(triples);
    // Equality of the multisets catches a text that is lost, added, altered or repeated. It does
    // not tell which model a text belongs to.
    EXPECT_EQ(RapperTexts(kestrin_test::Slurp(triples)), written);
    EXPECT_FALSE(written.empty());
  }
  // The files cover both kinds, piecewise gains and the refusals of unusable numbers.
  EXPECT_GT(models, 10);
  EXPECT_GT(fisheye, 0);
  EXPECT_GT(gains, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
