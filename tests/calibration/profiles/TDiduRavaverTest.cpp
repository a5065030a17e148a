// The lens-profile record: its classification, ordering, copies,
// re-targeting and the models it makes for an image.

#include "calibration/profiles/TDiduRavaver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The centre differs in x and y (0.5 and 0.4), so a swap of axes shows up in the Retarget test.
template <class M>
M* Model(float f = 0.8f, float cx = 0.5f) {
  auto* m = new M;
  m->fFocalX = m->fFocalY = f;
  m->fCenterX = cx;
  m->fCenterY = 0.4f;
  return m;
}

enum Kind { kNone = 0, kRadial = 1, kTangential = 2, kFisheye = 3 };

TGenericCameraModel* Make(int kind, float f = 0.8f, float cx = 0.5f) {
  switch (kind) {
    case kRadial: return Model<TRadialDistortCameraModel>(f, cx);
    case kTangential: return Model<TTangentialDistortCameraModel>(f, cx);
    case kFisheye: return Model<TFisheyeCameraModel>(f, cx);
    default: return nullptr;
  }
}

// The geometric model keeps the focal length of 0.8; chromaticFocal reaches just the green,
// red-green and blue-green models. A kind of kNone passes null and leaves that slot empty.
TDiduRavaver Profile(int geometric, int green, int redGreen, int blueGreen, float chromaticFocal = 0.8f) {
  TDiduRavaver p;
  p.SetGeometricModel(Make(geometric));
  p.SetGreenModel(Make(green, chromaticFocal));
  p.SetRedGreenModel(Make(redGreen, chromaticFocal));
  p.SetBlueGreenModel(Make(blueGreen, chromaticFocal));
  return p;
}

TEST(TDiduRavaverTest, Classification) {
  struct Case {
    int geometric, green, redGreen, blueGreen;
    bool radial, tangential, fisheye, complete;
  };
  // The chromatic models affect the class when all three slots are filled. A fisheye green beside
  // a radial geometric model then leaves no class and an incomplete profile. Tangential and
  // fisheye profiles may carry radial difference models, but a fisheye red-green model breaks the
  // fisheye class.
  const Case cases[] = {
      {kRadial, kNone, kNone, kNone, true, false, false, true},
      {kRadial, kFisheye, kRadial, kRadial, false, false, false, false},
      {kTangential, kTangential, kRadial, kTangential, false, true, false, true},
      {kFisheye, kFisheye, kRadial, kRadial, false, false, true, true},
      {kFisheye, kFisheye, kFisheye, kRadial, false, false, false, false},
      {kRadial, kRadial, kNone, kRadial, true, false, false, true},  // incomplete set: ignored
      {kNone, kRadial, kRadial, kRadial, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TDiduRavaver p = Profile(c.geometric, c.green, c.redGreen, c.blueGreen);
    SCOPED_TRACE(testing::Message() << c.geometric << c.green << c.redGreen << c.blueGreen);
    EXPECT_EQ(p.IsRadialProfile(), c.radial);
    EXPECT_EQ(p.IsTangentialProfile(), c.tangential);
    EXPECT_EQ(p.IsFisheyeProfile(), c.fisheye);
    EXPECT_EQ(p.IsComplete(), c.complete);
  }
  TDiduRavaver invalid = Profile(kRadial, kNone, kNone, kNone);
  // A centre is a fraction of the image size, so 1.5 lies outside the frame and makes the model
  // invalid although it is present.
  invalid.GeometricModel()->fCenterX = 1.5f;
  EXPECT_FALSE(invalid.IsComplete());

  // Completeness accepts chromatic focal lengths of 0, usability does not; the same set at 0.8 is
  // usable.
  const TDiduRavaver zeroChromatic = Profile(kRadial, kRadial, kRadial, kRadial, 0.0f);
  EXPECT_TRUE(zeroChromatic.IsComplete());
  EXPECT_FALSE(zeroChromatic.IsUsable());
  EXPECT_TRUE(Profile(kRadial, kRadial, kRadial, kRadial).IsUsable());
}

TEST(TDiduRavaverTest, NeutralVignetteDoesNotCount) {
  TDiduRavaver p = Profile(kRadial, kNone, kNone, kNone);
  // A fresh vignette model has no effect, so the profile reports none even though the pointer is
  // set; a nonzero fParam1 is enough to make it count.
  p.SetVignetteModel(new TVignetteModel);
  EXPECT_FALSE(p.HasVignetteModel());
  p.VignetteModel()->fParam1 = -0.2;
  EXPECT_TRUE(p.HasVignetteModel());
  p.VignetteModel()->fFocalX = 0;  // present and valid, but not usable
  EXPECT_FALSE(p.IsUsable());
  p.VignetteModel()->fGamma = 0;  // out of range: neutral again
  EXPECT_FALSE(p.HasVignetteModel());
}

// A newly constructed copy starts with an empty author, while an assigned profile keeps the one it
// had. Both get model objects of their own, so a change to one profile's models does not reach the
// other.
TEST(TDiduRavaverTest, CopiesOwnTheirModels) {
  TDiduRavaver a = Profile(kRadial, kRadial, kRadial, kRadial);
  a.SetAuthor("Ann");
  a.SetStoredSensorFormatFactor(1.5f);
  a.SetRawProfile(true);
  a.SetPiecewiseVignetteModel(new TPiecewiseLinearVignetteModel);
  TDiduRavaver b(a);
  EXPECT_EQ(b.Author(), "");
  EXPECT_NE(b.GeometricModel(), a.GeometricModel());
  EXPECT_TRUE(b.GeometricModel()->IsEqual(*a.GeometricModel()));
  ASSERT_NE(b.PiecewiseVignetteModel(), nullptr);
  EXPECT_EQ(b.StoredSensorFormatFactor(), 1.5f);
  EXPECT_TRUE(b.IsRawProfile());

  TDiduRavaver c;
  c.SetAuthor("Cy");
  // The source has no vignette model, so assignment must clear this one; keeping it would mix the
  // models of two profiles.
  c.SetVignetteModel(new TVignetteModel);
  c = a;
  EXPECT_EQ(c.Author(), "Cy");
  EXPECT_EQ(c.VignetteModel(), nullptr);
  EXPECT_NE(c.GreenModel(), a.GreenModel());
}

// To serve as a sort predicate the order must be strict: equal profiles compare false both ways,
// and of two different ones exactly one comes first.
TEST(TDiduRavaverTest, ProfileOrder) {
  TDiduRavaver near = Profile(kRadial, kNone, kNone, kNone);
  TDiduRavaver far = near;
  near.SetFocusDistance(1.2f);
  far.SetFocusDistance(3.0f);
  EXPECT_TRUE(TDiduRavaver::ProfileOrder(near, far));
  EXPECT_FALSE(TDiduRavaver::ProfileOrder(far, near));

  TDiduRavaver raw = near;
  raw.SetRawProfile(true);
  EXPECT_TRUE(TDiduRavaver::ProfileOrder(raw, near));
  EXPECT_FALSE(TDiduRavaver::ProfileOrder(near, raw));

  TDiduRavaver same = near;
  EXPECT_FALSE(TDiduRavaver::ProfileOrder(near, same));
  EXPECT_FALSE(TDiduRavaver::ProfileOrder(same, near));

  TDiduRavaver other = near;
  // With the other keys equal, the model's values break the tie. The direction is left open; what
  // counts is that the two calls disagree.
  other.GeometricModel()->fFocalX = 0.9f;
  EXPECT_NE(TDiduRavaver::ProfileOrder(near, other), TDiduRavaver::ProfileOrder(other, near));

  TDiduRavaver shot = near;
  shot.SetMake("A");
  near.SetMake("B");
  EXPECT_TRUE(TDiduRavaver::ProfileOrder(shot, near));
}

// Going from 4000 x 3000 to 2000 x 3000 turns landscape into portrait, so x and y trade places,
// and 3.0 / 1.5 = 2 multiplies the focal lengths. fFocalX becomes 0.6 * 2 = 1.2 from the old
// fFocalY, and fFocalY becomes 0.8 * 2 = 1.6. Centres swap without scaling.
TEST(TDiduRavaverTest, RetargetSwapsAxesAndScalesByCropFactor) {
  TDiduRavaver p = Profile(kTangential, kTangential, kRadial, kRadial);
  p.SetImageSize(4000, 3000);
  p.SetStoredSensorFormatFactor(1.5f);
  p.GeometricModel()->fFocalY = 0.6f;
  p.SetVignetteModel(new TVignetteModel);
  p.VignetteModel()->fCenterX = 0.3f;
  ASSERT_TRUE(p.Retarget("Kelbo", "K2", 2000, 3000, 3.0f));
  const TGenericCameraModel& g = *p.GeometricModel();
  EXPECT_FLOAT_EQ(g.fCenterX, 0.4f);
  EXPECT_FLOAT_EQ(g.fCenterY, 0.5f);
  EXPECT_FLOAT_EQ(g.fFocalX, 1.2f);
  EXPECT_FLOAT_EQ(g.fFocalY, 1.6f);
  EXPECT_FLOAT_EQ(p.RedGreenModel()->fFocalX, 1.6f);
  EXPECT_FLOAT_EQ(p.VignetteModel()->fCenterY, 0.3f);
  EXPECT_FLOAT_EQ(p.VignetteModel()->fFocalX, 2.0f);
  EXPECT_EQ(p.Make(), "Kelbo");
  EXPECT_EQ(p.CameraPrettyName(), "K2");
  EXPECT_EQ(p.ImageWidth(), 2000u);
  EXPECT_EQ(p.StoredSensorFormatFactor(), 3.0f);

  // No stored factor (or no new one): nothing sound to scale by.
  TDiduRavaver unknown = Profile(kRadial, kNone, kNone, kNone);
  unknown.SetImageSize(4000, 3000);
  // A refused call changes nothing: the focal length stays 0.8 and the make stays empty.
  EXPECT_FALSE(unknown.Retarget("Kelbo", "K2", 8000, 6000, 1.5f));
  EXPECT_FLOAT_EQ(unknown.GeometricModel()->fFocalX, 0.8f);
  EXPECT_EQ(unknown.Make(), "");
  unknown.SetStoredSensorFormatFactor(1.5f);
  EXPECT_FALSE(unknown.Retarget("Kelbo", "K2", 8000, 6000, 0.0f));
  // Both factors are 1.5, so the scale is 1. Focal lengths are relative to the image size, and
  // doubling the pixels leaves 0.8 as it is.
  ASSERT_TRUE(unknown.Retarget("Kelbo", "K2", 8000, 6000, 1.5f));
  EXPECT_FLOAT_EQ(unknown.GeometricModel()->fFocalX, 0.8f) << "a larger image keeps its focal length";
}

// The factories hand back new objects that the caller owns, hence the unique_ptr wrappers. With
// nothing to clone they return a model of kind 0 or a neutral vignette, not null.
TEST(TDiduRavaverTest, ModelFactories) {
  TDiduRavaver p = Profile(kRadial, kRadial, kRadial, kRadial);
  p.SetImageSize(4000, 3000);
  static_cast<TRadialDistortCameraModel*>(p.GeometricModel())->fRadial1 = -0.1f;
  std::unique_ptr<TGenericCameraModel> clone(p.MakeGeometricModel(4000, 3000, 0, false, false, 2.0f, 0.5f));
  EXPECT_EQ(clone->Kind(), 1);
  EXPECT_FLOAT_EQ(static_cast<TRadialDistortCameraModel&>(*clone).fRadial1, -0.1f);
  EXPECT_FLOAT_EQ(clone->fScale, 2.0f);
  EXPECT_FLOAT_EQ(clone->fCornerTerm, 0.5f);
  std::unique_ptr<TGenericCameraModel> forced(p.MakeGeometricModel(4000, 3000, 0, false, true, 1, 0));
  EXPECT_EQ(forced->Kind(), 0);

  // A chromatic model without focal lengths is cloned only with a focal.
  TDiduRavaver z = Profile(kRadial, kRadial, kRadial, kRadial, 0.0f);
  z.SetImageSize(4000, 3000);
  std::unique_ptr<TGenericCameraModel> none(z.MakeChromaticRedGreenModel(4000, 3000, 0, false));
  EXPECT_EQ(none->Kind(), 0);
  std::unique_ptr<TGenericCameraModel> some(z.MakeChromaticRedGreenModel(4000, 3000, 1000, false));
  EXPECT_EQ(some->Kind(), 1);

  // p has no vignette model, yet the last two arguments still arrive in fAdjust0 and fAdjust1 of
  // the neutral one.
  std::unique_ptr<TVignetteModel> v(p.MakeVignetteModel(4000, 3000, 0, false, false, 0.25f, 0.75f));
  EXPECT_EQ(v->fParam1, 0.0);
  EXPECT_DOUBLE_EQ(v->fAdjust0, 0.25);
  EXPECT_DOUBLE_EQ(v->fAdjust1, 0.75);
}

}  // namespace
