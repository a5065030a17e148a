// Lens-profile files: the record writer's layout, appending, reading back
// into the collection, the append check, image metadata, the run writers and
// the atomic replacement of the file.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calibration/profiles/CameraProfileXMP.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "calibration/profiles/TDiduRavaver.h"
#include "platform/NativeFile.h"
#include "xmp/XMP.hpp"
#include "tests/support/WriteHooks.h"

namespace {

using namespace LensProfileWriter;

// Gives each test a started XMP toolkit and an empty profile collection. The collection is one
// shared instance for the whole process, so profiles left in it by one test would otherwise be
// seen by the next.
class LensProfileFileTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test runs on a toolkit that
  // did not start.
  void SetUp() override { ASSERT_TRUE(SXMPMeta::Initialize()); }
  void TearDown() override {
    // The collection is emptied while the toolkit is still running, and only then is the toolkit
    // shut down.
    TCameraProfiles::Instance()->Clear();
    SXMPMeta::Terminate();
  }
};

// Builds a model on the heap with one focal length for both axes and small non-zero residuals, so
// that a reader losing the residuals would be noticed. Callers pass the pointer straight to a
// profile setter and never delete it.
template <class M>
M* Camera(float cx, float cy, float f, float k1, float k2 = 0, float k3 = 0) {
  auto* m = new M;
  m->fCenterX = cx;
  m->fCenterY = cy;
  m->fFocalX = f;
  m->fFocalY = f;
  m->fRadial1 = k1;
  m->fRadial2 = k2;
  // The test is made at compile time because the assignment must not be compiled for the fisheye
  // model. A k3 passed for that type is dropped silently.
  if constexpr (!std::is_same_v<M, TFisheyeCameraModel>) m->fRadial3 = k3;
  m->fResidualMean = 0.001f;
  m->fResidualStdDev = 0.0005f;
  return m;
}

// The common record of these tests. Its values are picked so that a written field can be told from
// a default, and the expected texts further down depend on them: changing a number here means
// changing those texts too.
TDiduRavaver SampleProfile(bool fisheye = false) {
  TDiduRavaver p;
  p.SetAuthor("Ann");
  p.SetAuthorDetail("Lab");
  p.SetProfileName("Test profile");
  p.SetMake("Kelbo");
  p.SetModel("K1");
  p.SetUniqueCameraModel("Kelbo K1");
  p.SetLens("24mm F2");
  p.SetLensID("77");
  p.SetLensInfo("24/1 24/1 2/1 2/1");
  p.SetImageSize(4000, 3000);
  p.SetXResolution(100);
  p.SetYResolution(100);
  p.SetFocalLength(24);
  p.SetApertureValue(4);
  p.SetLensPrettyName("Lens 24");
  p.SetCameraPrettyName("K One");
  p.SetRawProfile(true);
  p.SetFocusDistance(1.5f);
  p.SetStoredSensorFormatFactor(1.5f);
  if (fisheye) {
    // The geometric and the green model are built as two objects with equal values, so changing
    // one through its getter, as some tests do, leaves the other as it was.
    p.SetGeometricModel(Camera<TFisheyeCameraModel>(0.5f, 0.5f, 0.3f, 0.02f, -0.001f));
    p.SetGreenModel(Camera<TFisheyeCameraModel>(0.5f, 0.5f, 0.3f, 0.02f, -0.001f));
  } else {
    // Only the geometric model has a third radial term. The green one leaves it at zero, which
    // lets the layout test compare a written term with an omitted one.
    p.SetGeometricModel(Camera<TRadialDistortCameraModel>(0.51f, 0.49f, 0.8f, -0.05f, 0.01f, 0.002f));
    p.SetGreenModel(Camera<TRadialDistortCameraModel>(0.51f, 0.49f, 0.8f, -0.05f, 0.01f));
  }
  auto* red = Camera<TRadialDistortCameraModel>(0.5f, 0.5f, 0.8f, 0.0001f);
  red->fScale = 1.001f;
  auto* blue = Camera<TRadialDistortCameraModel>(0.5f, 0.5f, 0.8f, -0.0002f);
  // This scale needs seven decimals: at six it would read 0.999512 and no longer give the same
  // float. The red scale of 1.001 fits in six.
  blue->fScale = 0.9995123f;
  p.SetRedGreenModel(red);
  p.SetBlueGreenModel(blue);
  // The third parameter and the centre are not set here, so the model's own defaults apply to
  // them.
  auto* v = new TVignetteModel;
  v->fFocalX = v->fFocalY = 0.8f;
  v->fParam1 = -0.3;
  v->fParam2 = 0.05;
  v->fResidualMean = 0.01f;
  p.SetVignetteModel(v);
  return p;
}

// Reads one field of a record as text, with a path of names separated by slashes below the
// numbered item. The packet is parsed afresh on each call, so the check sees the serialised text
// and not the writer's state. A missing field gives a marker text, which keeps it distinct from a
// field that is present but empty. Items count from 1.
std::string Field(const std::string& packet, XMP_Index item, const std::string& path) {
  SXMPMeta meta(packet.data(), XMP_StringLen(packet.size()));
  std::string structPath = ItemPath(item);
  size_t start = 0;
  std::string leaf;
  // Each pass turns one leading name into a struct step, and what follows the last slash is the
  // field itself. For "PerspectiveModel/Version" the loop runs once, start becomes 17 and
  // "Version" is left. A path without a slash skips the loop.
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    structPath = FieldPath(structPath, path.substr(start, slash - start).c_str());
  }
  std::string value;
  if (!meta.GetProperty(kXMP_NS_Gravenmor, FieldPath(structPath, path.substr(start).c_str()).c_str(), &value)) {
    return "<absent>";
  }
  return value;
}

// Compares two models field by field, to within float rounding. A null on either side ends this
// helper only: the calling test is marked failed but carries on.
void ExpectSameModel(const TGenericCameraModel* a, const TGenericCameraModel* b) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Kind(), b->Kind());
  EXPECT_FLOAT_EQ(a->fCenterX, b->fCenterX);
  EXPECT_FLOAT_EQ(a->fCenterY, b->fCenterY);
  EXPECT_FLOAT_EQ(a->fFocalX, b->fFocalX);
  EXPECT_FLOAT_EQ(a->fFocalY, b->fFocalY);
  EXPECT_FLOAT_EQ(a->fScale, b->fScale);
  EXPECT_FLOAT_EQ(a->fResidualMean, b->fResidualMean);
  EXPECT_FLOAT_EQ(a->fResidualStdDev, b->fResidualStdDev);
  // Kind 3 is the fisheye model, which has two radial terms to compare. Other kinds are compared
  // through the radial model's three terms, so tangential terms are not looked at here.
  if (a->Kind() == 3) {
    auto& fa = static_cast<const TFisheyeCameraModel&>(*a);
    auto& fb = static_cast<const TFisheyeCameraModel&>(*b);
    EXPECT_FLOAT_EQ(fa.fRadial1, fb.fRadial1);
    EXPECT_FLOAT_EQ(fa.fRadial2, fb.fRadial2);
  } else {
    auto& ra = static_cast<const TRadialDistortCameraModel&>(*a);
    auto& rb = static_cast<const TRadialDistortCameraModel&>(*b);
    EXPECT_FLOAT_EQ(ra.fRadial1, rb.fRadial1);
    EXPECT_FLOAT_EQ(ra.fRadial2, rb.fRadial2);
    EXPECT_FLOAT_EQ(ra.fRadial3, rb.fRadial3);
  }
}

// Every field the file carries comes back as written.
void ExpectReadBack(const TDiduRavaver& w, const TDiduRavaver& r) {
  // The writer joins author and detail into one text, "Ann (Lab)", and the reader does not split
  // it again. The whole text lands in the author and the detail stays empty, so these two cannot
  // be compared one to one.
  EXPECT_EQ(r.Author(), w.Author() + " (" + w.AuthorDetail() + ")");
  EXPECT_EQ(r.AuthorDetail(), "");
  // These getters share one signature, which is what lets a single loop call them through member
  // pointers. A getter with another return type needs its own line.
  for (auto get : {&TCameraProfile::ProfileName, &TCameraProfile::Make, &TCameraProfile::Model,
                   &TCameraProfile::UniqueCameraModel, &TCameraProfile::Lens, &TCameraProfile::LensID,
                   &TCameraProfile::LensInfo, &TCameraProfile::LensPrettyName, &TCameraProfile::CameraPrettyName}) {
    EXPECT_EQ((r.*get)(), (w.*get)());
  }
  EXPECT_EQ(r.ImageWidth(), w.ImageWidth());
  EXPECT_EQ(r.ImageLength(), w.ImageLength());
  EXPECT_FLOAT_EQ(r.FocalLength(), w.FocalLength());
  EXPECT_FLOAT_EQ(r.ApertureValue(), w.ApertureValue());
  EXPECT_EQ(r.IsRawProfile(), w.IsRawProfile());
  EXPECT_FLOAT_EQ(r.FocusDistance(), w.FocusDistance());
  EXPECT_FLOAT_EQ(r.StoredSensorFormatFactor(), w.StoredSensorFormatFactor());
  ExpectSameModel(r.GeometricModel(), w.GeometricModel());
  ExpectSameModel(r.GreenModel(), w.GreenModel());
  ExpectSameModel(r.RedGreenModel(), w.RedGreenModel());
  ExpectSameModel(r.BlueGreenModel(), w.BlueGreenModel());
  // Both pointers are dereferenced below, so a missing vignette has to end the helper here.
  ASSERT_TRUE(r.VignetteModel() && w.VignetteModel());
  // The file's parameters come back rounded to single precision.
  const TVignetteModel& rv = *r.VignetteModel();
  const TVignetteModel& wv = *w.VignetteModel();
  EXPECT_FLOAT_EQ(rv.fFocalX, wv.fFocalX);
  EXPECT_FLOAT_EQ(rv.fCenterY, wv.fCenterY);
  EXPECT_FLOAT_EQ(float(rv.fParam1), float(wv.fParam1));
  EXPECT_FLOAT_EQ(float(rv.fParam2), float(wv.fParam2));
  EXPECT_FLOAT_EQ(float(rv.fParam3), float(wv.fParam3));
  EXPECT_FLOAT_EQ(rv.fResidualMean, wv.fResidualMean);
}

// Pins the exact text of the record, since other readers of the file depend on field names, number
// formats and order. The expectations are the literal strings for the values in SampleProfile.
TEST_F(LensProfileFileTest, RecordWriterLayout) {
  const TDiduRavaver p = SampleProfile();
  std::string packet;
  // An empty packet is a valid start: the writer creates the array and puts the record in as item
  // 1.
  ASSERT_TRUE(p.WriteToPacket(packet));
  SXMPMeta meta(packet.data(), XMP_StringLen(packet.size()));
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_Gravenmor, "CameraProfiles"), 1);
  EXPECT_EQ(Field(packet, 1, "Author"), "Ann (Lab)");
  EXPECT_EQ(Field(packet, 1, "ImageWidth"), "4000.000000");
  // The resolution is converted on writing: the profile's 100 becomes 100 * 2.54 = 254.
  EXPECT_EQ(Field(packet, 1, "XResolution"), "254.000000");
  EXPECT_EQ(Field(packet, 1, "ApertureValue"), "4.000000");
  EXPECT_EQ(Field(packet, 1, "BrenvarProfile"), "True");
  EXPECT_EQ(Field(packet, 1, "SensorFormatFactor"), "1.500000");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/Version"), "2");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/RadialDistortParam3"), "0.002000");
  // Trailing radial terms that are zero are left out. The green model ends at its second term and
  // the red one at its first, while the geometric model above has a non-zero third term and writes
  // it.
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/ChromaticGreenModel/RadialDistortParam3"), "<absent>");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/ChromaticRedGreenModel/RadialDistortParam2"), "<absent>");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/ChromaticRedGreenModel/ScaleFactor"), "1.001000");
  // Scales keep every digit they need to read back the same.
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/ChromaticBlueGreenModel/ScaleFactor"), "0.9995123");
  // The sample leaves this parameter unset, and the writer then omits the field instead of writing
  // a zero.
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/VignetteModel/VignetteModelParam3"), "<absent>");
  EXPECT_EQ(Field(packet, 1, "SerialNumber"), "<absent>");

  // Fields follow the file's order.
  const char* order[] = {"Author",
                         "ProfileName",
                         "Make",
                         "Model",
                         "UniqueCameraModel",
                         "Lens>",
                         "LensID",
                         "LensInfo",
                         "ImageWidth",
                         "ImageLength",
                         "XResolution",
                         "YResolution",
                         "FocalLength",
                         "ApertureValue",
                         "LensPrettyName",
                         "CameraPrettyName",
                         "BrenvarProfile",
                         "FocusDistance",
                         "SensorFormatFactor",
                         "PerspectiveModel"};
  // Starting at 0 works with the strict comparison below because the packet opens with its header,
  // so no field can be found at position 0.
  size_t last = 0;
  for (const char* name : order) {
    // This is a prefix search that takes the first hit. The entry for the lens therefore includes
    // the closing bracket: without it, a record lacking that field would match at LensID and the
    // loss would go unnoticed.
    const size_t at = packet.find(std::string("stCamera:") + name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last) << name;
    last = at;
  }
  // The packet is the toolkit's full form with its padding.
  EXPECT_EQ(packet.rfind("<?xpacket begin=", 0), 0u);
  const size_t tail = packet.find("</x:xmpmeta>");
  ASSERT_NE(tail, std::string::npos);
  // Only blanks after the closing tag are counted, so indentation inside the record cannot make up
  // for missing padding.
  EXPECT_GE(std::count(packet.begin() + long(tail), packet.end(), ' '), 2000);
}

// Covers what the writer leaves out and, just as important, the zeros it must still write.
TEST_F(LensProfileFileTest, RecordWriterSkipsWhatIsAbsentOrNeutral) {
  TDiduRavaver p = SampleProfile();
  // The detail is still "Lab" here. Without an author it is not written by itself, and the whole
  // field is missing.
  p.SetAuthor("");
  static_cast<TRadialDistortCameraModel*>(p.GeometricModel())->fRadial2 = 0;
  // The choice to write a term rests on the stored value, not on its printed form. This one is not
  // zero, so it is written although six decimals show it as 0.000000, and the zero second term
  // before it has to be written as well.
  static_cast<TRadialDistortCameraModel*>(p.GeometricModel())->fRadial3 = 0.0000003f;
  // With all parameters zero the vignette has no effect, and not even its centre is written.
  p.VignetteModel()->fParam1 = p.VignetteModel()->fParam2 = 0;
  std::string packet;
  ASSERT_TRUE(p.WriteToPacket(packet));
  EXPECT_EQ(Field(packet, 1, "Author"), "<absent>");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/RadialDistortParam2"), "0.000000");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/RadialDistortParam3"), "0.000000");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/VignetteModel/ImageXCenter"), "<absent>");

  // A tangential model writes every term; a fisheye record its own struct.
  TDiduRavaver t = SampleProfile();
  t.SetGeometricModel(Camera<TTangentialDistortCameraModel>(0.5f, 0.5f, 0.8f, 0.01f));
  t.SetGreenModel(Camera<TTangentialDistortCameraModel>(0.5f, 0.5f, 0.8f, 0.01f));
  // The writer appends to what the packet already holds, so without clearing it the new record
  // would be item 2 and the checks on item 1 would look at the old one.
  packet.clear();
  ASSERT_TRUE(t.WriteToPacket(packet));
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/TangentialDistortParam2"), "0.000000");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/RadialDistortParam3"), "0.000000");
  packet.clear();
  ASSERT_TRUE(SampleProfile(true).WriteToPacket(packet));
  EXPECT_EQ(Field(packet, 1, "FisheyeModel/RadialDistortParam2"), "-0.001000");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/Version"), "<absent>");
}

// A failed write must leave the caller's packet byte for byte as it was, because that packet may
// hold earlier records.
TEST_F(LensProfileFileTest, NonFiniteValuesFailTheWriteAndKeepThePacket) {
  std::string packet;
  ASSERT_TRUE(SampleProfile().WriteToPacket(packet));
  const std::string before = packet;
  TDiduRavaver p = SampleProfile();
  // One infinite coefficient is enough to refuse the whole record. It is not written with that
  // field left out.
  static_cast<TRadialDistortCameraModel*>(p.GeometricModel())->fRadial1 = INFINITY;
  EXPECT_FALSE(p.WriteToPacket(packet));
  EXPECT_EQ(packet, before);
  // Text that cannot be parsed is refused and kept. A well-formed packet without profiles is
  // treated differently: it is replaced, as the append test shows.
  std::string garbage = "<not a packet";
  EXPECT_FALSE(SampleProfile().WriteToPacket(garbage));
  EXPECT_EQ(garbage, "<not a packet");
}

// Takes two records through the full round trip: write, append, parse into the collection,
// compare. They differ in focal length, raw flag and piecewise vignette, so records that were
// swapped or merged would show.
TEST_F(LensProfileFileTest, AppendsAndReadsEveryRecordBack) {
  const TDiduRavaver first = SampleProfile();
  TDiduRavaver second = SampleProfile();
  second.SetFocalLength(35);
  second.SetRawProfile(false);
  second.SetPiecewiseVignetteModel(new TPiecewiseLinearVignetteModel);
  // The list is flat and holds pairs: six numbers make the three points (0, 1), (0.5, 0.8) and (1,
  // 0.6).
  second.PiecewiseVignetteModel()->fPoints = {0.0, 1.0, 0.5, 0.8, 1.0, 0.6};

  std::string packet;
  ASSERT_TRUE(first.WriteToPacket(packet));
  ASSERT_TRUE(second.WriteToPacket(packet));
  EXPECT_EQ(Field(packet, 2, "FocalLength"), "35.000000");
  EXPECT_EQ(Field(packet, 1, "FocalLength"), "24.000000");
  {
    SXMPMeta meta(packet.data(), XMP_StringLen(packet.size()));
    const std::string vignette = FieldPath(FieldPath(ItemPath(2), "PerspectiveModel"), "VignetteModel");
    const std::string array = FieldPath(vignette, "VignetteModelPiecewiseParam");
    std::string point;
    // Array items count from 1, so item 2 is the middle point, stored as one text with both
    // numbers in it.
    ASSERT_TRUE(meta.GetArrayItem(kXMP_NS_Gravenmor, array.c_str(), 2, &point));
    EXPECT_EQ(point, "0.500000, 0.800000");
  }

  TCameraProfiles* profiles = TCameraProfiles::Instance();
  ASSERT_TRUE(profiles->ReadFromPacket(packet.data(), packet.size()));
  ASSERT_EQ(profiles->CurrentList().size(), 2u);
  ExpectReadBack(first, *profiles->CurrentList()[0]);
  ExpectReadBack(second, *profiles->CurrentList()[1]);

  // Rewriting what was read keeps Author whole.
  std::string again;
  // The record read back has an empty detail, so no second pair of brackets is added to the author
  // on the way out.
  ASSERT_TRUE(profiles->CurrentList()[0]->WriteToPacket(again));
  EXPECT_EQ(Field(again, 1, "Author"), "Ann (Lab)");

  // A packet holding no profiles is replaced, not extended.
  SXMPMeta other;
  // A well-formed packet with one unrelated property and no profile array. The missing label
  // afterwards shows that nothing of it was carried over.
  other.SetProperty(kXMP_NS_XMP, "Label", "other");
  std::string foreign;
  other.SerializeToBuffer(&foreign, 0, 0);
  ASSERT_TRUE(first.WriteToPacket(foreign));
  EXPECT_EQ(foreign.find("Label"), std::string::npos);
}

TEST_F(LensProfileFileTest, ReaderKeepsOnlyCompleteProfilesAndReportsKinds) {
  TCameraProfiles* profiles = TCameraProfiles::Instance();
  std::string packet;
  ASSERT_TRUE(SampleProfile().WriteToPacket(packet));
  ASSERT_TRUE(SampleProfile(true).WriteToPacket(packet));
  // The result is false because the packet mixes both kinds, yet both lists are filled. A false
  // return therefore does not mean that nothing was read.
  EXPECT_FALSE(profiles->ReadFromPacket(packet.data(), packet.size()));
  EXPECT_EQ(profiles->RectilinearList().size(), 1u);
  EXPECT_EQ(profiles->FisheyeList().size(), 1u);
  // The addresses are compared to show that the current list is the rectilinear list itself and
  // not merely one with equal contents.
  EXPECT_EQ(&profiles->CurrentList(), &profiles->RectilinearList());

  EXPECT_FALSE(profiles->ReadFromPacket("", 0));
  const std::string junk = "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><rdf:RDF";
  EXPECT_FALSE(profiles->ReadFromPacket(junk.data(), junk.size()));
  // The failed reads do not keep the earlier profiles: the record read above is gone.
  EXPECT_TRUE(profiles->RectilinearList().empty());

  // Hand-made items: version, sizes, tangential terms, missing structs.
  SXMPMeta meta;
  // The toolkit rejects properties in a namespace it has not been told about, so registration has
  // to come before the first item is built by hand.
  RegisterNamespaces();
  // Appends an empty struct and returns its path. The index only goes into the path, so it must
  // match the order of the calls: 1, 2, 3.
  auto item = [&](XMP_Index i) {
    meta.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    return ItemPath(i);
  };
  // Setting a nested path also creates the structs leading to it, which is why the models below
  // are never created explicitly.
  auto set = [&](const std::string& path, const char* value) {
    meta.SetProperty(kXMP_NS_Gravenmor, path.c_str(), value);
  };
  // The one item that is kept. Its width of 3999.6 is rounded to 4000, its negative length becomes
  // 0, and a single tangential term is enough to make it a tangential profile.
  std::string i1 = item(1), m1 = FieldPath(i1, "PerspectiveModel");
  set(FieldPath(i1, "ImageWidth"), "3999.6");
  set(FieldPath(i1, "ImageLength"), "-5");
  set(FieldPath(m1, "Version"), "1");
  set(FieldPath(m1, "TangentialDistortParam2"), "0.001");
  set(FieldPath(FieldPath(m1, "VignetteModel"), "VignetteModelParam1"), "-0.5");
  // An item with version 0 is not kept.
  std::string i2 = item(2), m2 = FieldPath(i2, "PerspectiveModel");
  set(FieldPath(m2, "Version"), "0");
  std::string i3 = item(3), m3 = FieldPath(i3, "PerspectiveModel");
  set(FieldPath(m3, "Version"), "2");
  set(FieldPath(m3, "ImageXCenter"), "1.5");  // out of range: not complete
  std::string text;
  meta.SerializeToBuffer(&text, 0, 0);
  // Two of the three items are dropped, and the read still succeeds because the one that remains
  // is of a single kind.
  ASSERT_TRUE(profiles->ReadFromPacket(text.data(), text.size()));
  ASSERT_EQ(profiles->RectilinearList().size(), 1u);
  const TDiduRavaver& r = *profiles->RectilinearList()[0];
  EXPECT_EQ(r.ImageWidth(), 4000u);
  EXPECT_EQ(r.ImageLength(), 0u);
  EXPECT_TRUE(r.IsTangentialProfile());
  EXPECT_EQ(r.VignetteModel(), nullptr) << "version 1 carries no vignette";
  // The item gave only the second tangential term. The one it lacks reads as zero and does not
  // cause the item to be rejected.
  EXPECT_FLOAT_EQ(static_cast<const TTangentialDistortCameraModel*>(r.GeometricModel())->fTangential1, 0.0f);
  // The item has no green struct, but a green model exists all the same, with a focal length of
  // zero.
  EXPECT_EQ(r.GreenModel()->fFocalX, 0.0f);
  // Being complete enough to be listed and being usable are two separate conditions, and this
  // profile meets only the first.
  EXPECT_FALSE(r.IsUsable());

  // Written again, the chromatic structs come back without focal lengths.
  std::string rewritten;
  ASSERT_TRUE(r.WriteToPacket(rewritten));
  // The centre was never given, so what is written is the default middle of the image. The zero
  // focal length, by contrast, is left out.
  EXPECT_EQ(Field(rewritten, 1, "PerspectiveModel/ChromaticGreenModel/ImageXCenter"), "0.500000");
  EXPECT_EQ(Field(rewritten, 1, "PerspectiveModel/ChromaticGreenModel/FocalLengthX"), "<absent>");
}

// Four threads replace the shared list ten times each while also walking through it.
TEST_F(LensProfileFileTest, CollectionIsSafeToReadFromSeveralThreads) {
  std::string packet;
  ASSERT_TRUE(SampleProfile().WriteToPacket(packet));
  TCameraProfiles* profiles = TCameraProfiles::Instance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 10; ++k) {
        profiles->ReadFromPacket(packet.data(), packet.size());
        // The lock has to cover the whole loop: a read in another thread replaces the list, and
        // the references taken from it would then point at profiles that no longer exist.
        auto lock = profiles->Lock();
        for (const auto& p : profiles->CurrentList()) EXPECT_EQ(p->Make(), "Kelbo");
      }
    });
  }
  // The threads use the packet and other locals by reference, so they must be finished before the
  // test returns.
  for (auto& t : threads) t.join();
  // Each read replaces the list instead of adding to it, so forty reads of a one-record packet
  // leave one profile.
  EXPECT_EQ(profiles->CurrentList().size(), 1u);
}

// Writers of one profile file take turns; the lock file goes with the last
// of them.
TEST_F(LensProfileFileTest, AWriterWaitsForAnotherAndTheLockFileGoes) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a string constant.
  char pattern[] = "/tmp/kestrin-lcp-lock-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern, path = dir + "/shared.lcp";
  std::ofstream(path) << "profiles";
  const std::string lockPath = ProfileFileLock::LockPathOf(path);
  EXPECT_EQ(lockPath, dir + "/.shared.lcp.lock");
  {
    ProfileFileLock first(path);
    ASSERT_TRUE(first.Held()) << first.Error();
    struct stat st {};
    ASSERT_EQ(::stat(lockPath.c_str(), &st), 0);
    // The owner may write the lock file and nobody may read it. Other users therefore cannot open
    // it, and without a descriptor they cannot lock it.
    EXPECT_EQ(st.st_mode & 0777, 0200u);
    // Both locks are taken in one process and the second still has to fail, so the lock must work
    // between two holders in the same program too. The short limit makes it give up soon.
    ProfileFileLock second(path, 50);
    EXPECT_FALSE(second.Held());
    EXPECT_NE(second.Error().find("is being written by another program"), std::string::npos) << second.Error();
  }
  // Both objects are gone at the end of the block, and the last one to go takes the lock file with
  // it.
  EXPECT_NE(::access(lockPath.c_str(), F_OK), 0);
  ProfileFileLock again(path, 50);
  EXPECT_TRUE(again.Held()) << again.Error();
  std::filesystem::remove_all(dir);
}

// Another user who may read the profile and its folder, but not write them,
// holds every lock a reader can take on them: an append's lock is had all
// the same.
TEST_F(LensProfileFileTest, AReaderOfTheFolderCannotHoldAnAppendUp) {
  // The child below switches to another user id, which only root may do.
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  char pattern[] = "/tmp/kestrin-lcp-reader-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern, path = dir + "/shared.lcp";
  // mkdtemp creates the folder for its owner alone. It is opened up so that the other user can get
  // in and read.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  std::ofstream(path) << "profiles";
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // A lock file left by a writer that was killed stays where it was.
  {
    // Closing the descriptor releases the lock but leaves the file in place. The mode asked for is
    // 0644, and still the child below must not get hold of the file.
    int fd = -1;
    ASSERT_EQ(KestrinLockForWriters(ProfileFileLock::LockPathOf(path), 0644, 1000, fd), 0);
    ::close(fd);
  }
  // One pipe reports from the child that its locks are taken, the other tells the child that it
  // may let go of them.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The groups are dropped first and the user id last, because the right to change groups goes
  // with the root id. The child leaves through _exit at each point, so it never runs the parent's
  // cleanup or the rest of the tests. Codes 3 to 5 tell which step failed.
  if (child == 0) {
    // As `nobody`: what this user locks is held until the parent is done.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    // One bit for each lock obtained: 1 for the folder, 2 and 4 for the two lock types on the
    // profile, 8 for the lock file. The expected 7 is 1 + 2 + 4.
    char held = 0;
    // flock accepts a descriptor opened for reading only, which is why read permission is enough
    // to hold an exclusive lock on the folder or the profile.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0) held |= 1;
    const int file = ::open(path.c_str(), O_RDONLY);
    if (file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0) held |= 2;
    const int range = ::open(path.c_str(), O_RDONLY);
    // Start and length stay zero, and a length of zero means up to the end of the file, so the
    // whole profile is covered.
    struct flock share {};
    share.l_type = F_RDLCK;
    share.l_whence = SEEK_SET;
    if (range >= 0 && ::fcntl(range, F_SETLK, &share) == 0) held |= 4;
    const int lock = ::open((dir + "/.shared.lcp.lock").c_str(), O_RDONLY | O_NONBLOCK);
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) held |= 8;
    if (::write(ready[1], &held, 1) != 1) _exit(4);
    // The child waits here with its descriptors open. Closing them or exiting would release the
    // locks before the parent has tried its own.
    char end = 0;
    if (::read(done[0], &end, 1) != 1) _exit(5);
    _exit(0);
  }
  char held = 0;
  // Blocks until the child has made all its attempts, so the parent's lock is requested while the
  // others are held.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  // The reader took the folder's lock and both of the file's, and none of
  // the lock file's.
  EXPECT_EQ(held, 7);
  {
    // The wait allowed only guards against a hang.
    ProfileFileLock lock(path, 10000);
    EXPECT_TRUE(lock.Held()) << lock.Error();
  }
  const char end = 1;
  ASSERT_EQ(::write(done[1], &end, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  std::filesystem::remove_all(dir);
}

// A record may only join a packet whose profiles agree with it in camera, lens, image size, crop
// factor, raw flag and kind. Each of these is changed alone here.
TEST_F(LensProfileFileTest, AppendCheckRefusesAnyDifference) {
  TDiduRavaver base = SampleProfile();
  base.SetFocalLengthIn35mmFilm(36);  // derived crop factor 1.5
  std::string packet;
  ASSERT_TRUE(base.WriteToPacket(packet));
  using CameraProfileXMP::MatchesPacketProfiles;
  EXPECT_TRUE(MatchesPacketProfiles(base, packet, true, false));
  // An empty packet has nothing to disagree with and accepts the record, whereas a packet that
  // cannot be parsed is refused.
  EXPECT_TRUE(MatchesPacketProfiles(base, "", true, false));
  EXPECT_FALSE(MatchesPacketProfiles(base, "garbage", true, false));
  EXPECT_FALSE(MatchesPacketProfiles(base, packet, false, false)) << "raw flag";
  EXPECT_FALSE(MatchesPacketProfiles(base, packet, true, true)) << "kind";

  // An emptied lens info counts as a difference too, not as unknown. The last entry gives a crop
  // factor of 37.5 / 24 = 1.5625, which is 0.0625 away from 1.5 and so beyond the allowed 0.05.
  const std::vector<std::pair<const char*, std::function<void(TDiduRavaver&)>>> changes = {
      {"make", [](TDiduRavaver& p) { p.SetMake("Other"); }},
      {"model", [](TDiduRavaver& p) { p.SetModel("K2"); }},
      {"lens", [](TDiduRavaver& p) { p.SetLens("50mm"); }},
      {"lens info", [](TDiduRavaver& p) { p.SetLensInfo(""); }},
      {"lens id", [](TDiduRavaver& p) { p.SetLensID("78"); }},
      {"width", [](TDiduRavaver& p) { p.SetImageWidth(3999); }},
      {"length", [](TDiduRavaver& p) { p.SetImageLength(3001); }},
      {"crop factor", [](TDiduRavaver& p) { p.SetFocalLengthIn35mmFilm(37.5f); }},
  };
  for (const auto& [what, change] : changes) {
    // Each change starts from a fresh profile, so a refusal can only come from the one field named
    // in the message.
    TDiduRavaver other = SampleProfile();
    other.SetFocalLengthIn35mmFilm(36);
    change(other);
    EXPECT_FALSE(MatchesPacketProfiles(other, packet, true, false)) << what;
  }
  TDiduRavaver near = SampleProfile();
  // The derived factor is 1.55 against the packet's 1.5, right at the edge of what is allowed.
  near.SetFocalLengthIn35mmFilm(24 * 1.55f);
  EXPECT_TRUE(MatchesPacketProfiles(near, packet, true, false)) << "within 0.05";

  // Sizes are truncated, not rounded.
  SXMPMeta meta(packet.data(), XMP_StringLen(packet.size()));
  // Truncation makes this 3999, which differs from 4000. The reader of the collection rounds
  // instead, so the two treat the same text differently.
  meta.SetProperty(kXMP_NS_Gravenmor, FieldPath(ItemPath(1), "ImageWidth").c_str(), "3999.999999");
  std::string truncated;
  meta.SerializeToBuffer(&truncated, 0, 0);
  EXPECT_FALSE(MatchesPacketProfiles(base, truncated, true, false));
}

TEST_F(LensProfileFileTest, FillsRecordFromImageMetadata) {
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_TIFF, "Make", "Kelbo");
  meta.SetProperty(kXMP_NS_TIFF, "Model", "K1");
  meta.SetProperty(kXMP_NS_EXIF_Aux, "Lens", "24mm F2");
  meta.SetProperty(kXMP_NS_EXIF, "ExposureTime", "1/125");
  meta.SetProperty(kXMP_NS_EXIF, "ShutterSpeedValue", "-3/1");
  meta.SetProperty(kXMP_NS_EXIF, "FNumber", "28/10");
  meta.SetProperty(kXMP_NS_EXIF, "ExposureProgram", "2");
  // The ISO value is stored as an array, and the profile takes the number from its item.
  meta.AppendArrayItem(kXMP_NS_EXIF, "ISOSpeedRatings", kXMP_PropArrayIsOrdered, "200");
  meta.SetProperty(kXMP_NS_EXIF, "FocalLength", "24/1");
  // Unit 3 is the centimetre in EXIF. The width is then 4000 pixels / (4000/3 per cm) = 3 cm = 30
  // mm, and the height 3000 / (3000/2) = 2 cm = 20 mm.
  meta.SetProperty(kXMP_NS_EXIF, "FocalPlaneResolutionUnit", "3");
  meta.SetProperty(kXMP_NS_EXIF, "FocalPlaneXResolution", "4000/3");
  meta.SetProperty(kXMP_NS_EXIF, "FocalPlaneYResolution", "3000/2");
  meta.SetProperty(kXMP_NS_TIFF, "XResolution", "254/1");
  // A zero denominator must give 0 and not a NaN from dividing.
  meta.SetProperty(kXMP_NS_TIFF, "YResolution", "0/0");
  std::string packet;
  meta.SerializeToBuffer(&packet, 0, 0);

  TCameraProfile p;
  // The image size has to be known before the metadata is read, because the sensor size is worked
  // out from it.
  p.SetImageSize(4000, 3000);
  CameraProfileXMP::FillFromImageXmp(p, packet.data(), packet.size());
  EXPECT_EQ(p.Make(), "Kelbo");
  EXPECT_EQ(p.Lens(), "24mm F2");
  EXPECT_FLOAT_EQ(p.ExposureTime(), 0.008f);
  EXPECT_FLOAT_EQ(p.ShutterSpeedValue(), -3.0f);
  EXPECT_FLOAT_EQ(p.FNumber(), 2.8f);
  EXPECT_EQ(p.ExposureProgram(), 2u);
  EXPECT_EQ(p.ISO(), 200u);
  EXPECT_FLOAT_EQ(p.SensorWidth(), 30.0f);
  EXPECT_FLOAT_EQ(p.SensorHeight(), 20.0f);
  EXPECT_FLOAT_EQ(p.XResolution(), 254.0f);
  EXPECT_FLOAT_EQ(p.YResolution(), 0.0f);

  TCameraProfile untouched;
  // Metadata that cannot be parsed leaves the profile as it was and raises no error that the
  // caller would have to handle.
  CameraProfileXMP::FillFromImageXmp(untouched, "<broken", 7);
  EXPECT_EQ(untouched.Make(), "");
}

TEST_F(LensProfileFileTest, NumberTexts) {
  using namespace CameraProfileXMP;
  struct Case {
    const char* text;
    double unsignedValue, signedValue;
  };
  // The unsigned reader turns a negative numerator into 0 and ignores a negative denominator, so
  // "10/-4" gives 10 where the signed reader gives -2.5. A text without a slash is taken as a
  // whole number. Digits that overflow give 0, not the largest value.
  const Case cases[] = {{"72/1", 72, 72}, {"0/0", 0, 0},       {"abc", 0, 0}, {"5", 5, 5},
                        {"-3/1", 0, -3},  {"10/-4", 10, -2.5}, {"", 0, 0},    {"99999999999999999999999", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ParseUnsignedRational(c.text), c.unsignedValue) << c.text;
    EXPECT_DOUBLE_EQ(ParseSignedRational(c.text), c.signedValue) << c.text;
  }
  EXPECT_EQ(ParseUnsigned("-1"), 0u);
}

// What a run writes depends on three things together: the model option, what was asked for in the
// settings, and whether that fit succeeded.
TEST_F(LensProfileFileTest, RunWriterFollowsOptionsAndFitResults) {
  RectiPatternCalibration run(RectiPatternCalibration::kOneRadial, 1, 0);
  run.profile.SetImageSize(3000, 2000);
  // The record holds a second radial term of 0.01 although the run fits only one. The field must
  // be missing from the output because of the option, not because the value is zero.
  run.geometricNormalised = LensModelRecord{0.5, 0.5, 0.8, 0.8, 0, 1, -0.05, 0.01, 0, 0, 0};
  run.channelModels[1].scaleFactor = 1.001;
  run.channelModels[2].scaleFactor = 0.99951234567;
  run.vignette.Coefficients() = {1.0f, -0.4f, 0.1f, 0.0f};
  run.vignetteFitted = 1;
  TCameraProfile profile = run.profile;
  profile.SetMake("Kelbo");
  profile.SetUniqueCameraModel("Kelbo K1");
  CalibrationRunSettings settings;
  settings.fitChromatic = 1;
  settings.fitVignetting = 1;

  // The run's own writer, as the calibration command calls it.
  std::string packet;
  // Called through the base class, so this also checks that the run's own override is reached.
  PatternCalibration& anyRun = run;
  ASSERT_TRUE(anyRun.WriteProfile(packet, profile, settings));
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/RadialDistortParam1"), "-0.050000");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/RadialDistortParam2"), "<absent>");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/ChromaticGreenModel/Version"), "<absent>");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/ChromaticRedGreenModel/ScaleFactor"), "<absent>")
      << "the chromatic fit did not succeed";
  // The coefficients are rescaled from the half diagonal to the focal length. The focal length is
  // 0.8 * 3000 = 2400 pixels and the squared half diagonal is 1500² + 1000² = 3250000, so the
  // factor is 2400² / 3250000 = 1.772308. The first parameter is -0.4 * 1.772308 = -0.708923, and
  // the second takes the factor squared: 0.1 * 3.141075 = 0.314107.
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/VignetteModel/VignetteModelParam1"), "-0.708923");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/VignetteModel/VignetteModelParam2"), "0.314107");
  EXPECT_EQ(Field(packet, 1, "PerspectiveModel/VignetteModel/VignetteModelParam3"), "0.000000");
  EXPECT_EQ(Field(packet, 1, "BrenvarProfile"), "False");

  // The same run with a tangential model and a successful chromatic fit. The record is appended,
  // so it is checked as item 2.
  run.modelOption = RectiPatternCalibration::kRadialTangential;
  run.chromaticFitted = 1;
  ASSERT_TRUE(LensProfileWriter::WriteRectiProfile(packet, run, profile, settings));
  EXPECT_EQ(Field(packet, 2, "PerspectiveModel/ChromaticRedGreenModel/ScaleFactor"), "1.001000");
  // The run holds scales in double precision, so more digits are needed here than for the float
  // scales of a profile.
  EXPECT_EQ(Field(packet, 2, "PerspectiveModel/ChromaticBlueGreenModel/ScaleFactor"), "0.99951234567");
  EXPECT_EQ(Field(packet, 2, "PerspectiveModel/ChromaticBlueGreenModel/TangentialDistortParam2"), "0.000000");
  EXPECT_EQ(Field(packet, 2, "UniqueCameraModel"), "Kelbo K1");

  // A run with a non-finite result writes nothing.
  const std::string before = packet;
  // A result that is not a number stops the write before the packet is touched, so both earlier
  // records stay.
  run.geometricNormalised.radial1 = NAN;
  EXPECT_FALSE(LensProfileWriter::WriteRectiProfile(packet, run, profile, settings));
  EXPECT_EQ(packet, before);

  FisheyeCameraCalibration fisheye(FisheyeCameraCalibration::kFocalOnly, 1);
  fisheye.profile.SetImageSize(3000, 2000);
  // All six values are non-zero, so the missing radial field below is due to the focal-only
  // option.
  fisheye.fisheyeGeometricNormalised = FisheyeModelRecord{0.1, 0.2, 0.5, 0.5, 0.3, 0.3};
  packet.clear();
  ASSERT_TRUE(static_cast<PatternCalibration&>(fisheye).WriteProfile(packet, profile, settings));
  EXPECT_EQ(Field(packet, 1, "FisheyeModel/RadialDistortParam1"), "<absent>");
  // The same profile gave this field in the rectilinear record. The fisheye writer leaves it out
  // even when it is set.
  EXPECT_EQ(Field(packet, 1, "UniqueCameraModel"), "<absent>");
}

// ---- files ------------------------------------------------------------------

class TempFolder {
 public:
  // Makes a folder of its own for a test. If that fails, path stays empty, and a test has to check
  // this before using it.
  TempFolder() {
    char pattern[] = "/tmp/kestrin-lcp-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
  }
  // Deletes the files and then the folder. There is no descent into subfolders, and rmdir only
  // removes an empty folder, so a test must not create folders in here.
  ~TempFolder() {
    for (const std::string& name : Entries()) std::remove((path + "/" + name).c_str());
    rmdir(path.c_str());
  }
  // Names come in the order the system returns them, unsorted, so comparing against a list is only
  // reliable for a single entry. A folder that cannot be opened gives an empty list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }
  std::string path;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so existence must
// be checked separately where it matters.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using kestrin_test::CrashingWrite;
using kestrin_test::FailingWrite;

TEST_F(LensProfileFileTest, FailedOrInterruptedWritesKeepThePreviousFile) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string target = folder.path + "/lens.lcp";
  // The old content is longer than each new one and uses another letter, so a partial overwrite or
  // leftover bytes would show in the comparison.
  const std::string old(5000, 'o');
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, old, &error)) << error;

  // The budget of 1000 is below the 3000 bytes to be written, so the failure comes midway and not
  // at the first byte.
  kestrin_test::gWriteBudget = 1000;
  SetWriteFunctionForTesting(&FailingWrite);
  EXPECT_FALSE(WriteFileAtomically(target, std::string(3000, 'n'), &error));
  // The hook is global, so it is taken out again before anything else is written.
  SetWriteFunctionForTesting(nullptr);
  EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
  EXPECT_EQ(Slurp(target), old);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"lens.lcp"}) << "no temporary file left";

  // The crash happens in a child process, so the test itself survives to inspect what was left on
  // disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kestrin_test::gWriteBudget = 100;
    SetWriteFunctionForTesting(&CrashingWrite);
    std::string e;
    WriteFileAtomically(target, std::string(3000, 'c'), &e);
    // Reached only if the write returns. The parent expects status 3, so a child that was not
    // stopped during the write fails the test.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  EXPECT_EQ(Slurp(target), old);

  // A shorter new content leaves none of the old bytes behind, and the
  // dead writer's temporary is swept away.
  ASSERT_TRUE(WriteFileAtomically(target, "short", &error)) << error;
  EXPECT_EQ(Slurp(target), "short");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"lens.lcp"});

  std::string content;
  bool exists = true;
  // A missing file is not an error: the read succeeds and reports through the flag that there was
  // nothing. Callers must look at both.
  ASSERT_TRUE(ReadProfileFile(folder.path + "/missing.lcp", &content, &exists, &error));
  EXPECT_FALSE(exists);
  EXPECT_FALSE(ReadProfileFile(folder.path, &content, &exists, &error)) << "a folder is not a profile";
  // Missing parent folders are not created; the write fails.
  EXPECT_FALSE(WriteFileAtomically(folder.path + "/no/such/folder.lcp", "x", &error));
  // A 300-character profile name still gives a file that can be written.
  const std::string longPath = folder.path + "/" + ProfileFileName(std::string(300, 'p'), "Kelbo", "K1", false);
  EXPECT_TRUE(WriteFileAtomically(longPath, "long", &error)) << error;
  EXPECT_EQ(Slurp(longPath), "long");
}

TEST_F(LensProfileFileTest, FileNamesAreSanitised) {
  struct Case {
    std::string in, out;
  };
  // Path separators and control characters turn into underscores, so a name taken from metadata
  // cannot point into another folder. A name with nothing usable left becomes "Profile". The third
  // case passes its length explicitly, since the text would otherwise end at the zero byte.
  const Case cases[] = {{"Kelbo K1", "Kelbo K1"},
                        {"../../etc/passwd", "___etc_passwd"},
                        {std::string("a\0b", 3), "a_b"},
                        {"tab\there\x7f", "tab_here_"},
                        {"...", "Profile"},
                        {"", "Profile"},
                        {"a\\b", "a_b"}};
  for (const Case& c : cases) EXPECT_EQ(SanitiseFileNamePart(c.in), c.out) << c.in;
  // The slash inside the model is replaced before the parts are joined, and the raw flag adds its
  // own part before the extension.
  EXPECT_EQ(ProfileFileName("My lens", "Kelbo", "K/1", true), "My lens - Kelbo K_1 - RAW.lcp");
  // With no parts at all there are no stray separators, only the fallback name.
  EXPECT_EQ(ProfileFileName("", "", "", false), "Profile.lcp");
  // A name too long for one file name is cut to fit, kind and extension kept.
  const std::string longName = ProfileFileName(std::string(300, 'p'), std::string(200, 'k'), "K1", true);
  // Common file systems allow 255 bytes for one name. The two long parts alone come to 500.
  EXPECT_LE(longName.size(), 255u);
  EXPECT_EQ(longName.substr(longName.size() - 10), " - RAW.lcp");
  // Both the profile name and the make are still there, so the cut shortens the parts and does not
  // drop one of them.
  EXPECT_NE(longName.find("ppp - kkk"), std::string::npos) << longName;
}

}  // namespace
