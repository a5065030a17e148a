// Questions about profiles rather than conversions: the matrix-and-gamma
// model of an RGB profile, likeness to sRGB and ColorMatch RGB, and whether
// two profiles convert colours alike.
#pragma once

#include "color/engine/profiles/ZelvRGBModel.h"

class ZelvProfile;
class ZelvTransform;

// Fills the model (absolute, white Y 1) and answers whether it describes
// the profile exactly; cached in the profile. 'bPro' for unsuitable
// profiles, 'gen ' for a chain that the model cannot hold.
bool EstimateRGBModel(ZelvProfile& profile, ZelvRGBModel& model);
bool IsSRGBLike(ZelvProfile& profile);
bool IsColorMatchRGBLike(ZelvProfile& profile);
bool ProfilesConvertAlike(ZelvProfile& a, ZelvProfile& b);
// Sampled comparison of two transforms of the same spaces.
bool TransformsConvertAlike(ZelvTransform& t1, ZelvTransform& t2);
