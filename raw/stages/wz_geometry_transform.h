// The one geometric transform that corrects a negative for a set of
// development settings: automatic and manual lateral chromatic aberration,
// the lens profile, the manual lens distortion and the perspective
// correction, chained in that order.
#pragma once

#include <memory>

class dng_host;
class wz_negative;
class wz_params;
class wz_warp_transform;

// Null when no setting asks for a correction: renders that feed a
// calibration keep neutral settings and so stay unwarped. geometryOnly
// leaves out what moves colour planes apart (the lateral-CA warps and the
// profile's colour parts); the negative's own full render clears
// it. A failure while a part is built propagates; nothing partial is
// returned.
std::unique_ptr<wz_warp_transform> MakeWarpTransform(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                     bool geometryOnly);
// The same with a host of its own.
std::unique_ptr<wz_warp_transform> MakeWarpTransform(wz_negative& negative, const wz_params& settings,
                                                     bool geometryOnly);
