/*
 * Turns the chosen lens profile's vignetting into a model in the pixels of an area. The settings
 * lead to a profile, the profile to a node for the shot, and the node's geometry to the centre,
 * focal lengths and scale; each step can end the work with false.
 */
#include "raw/lens/wz_lens_profile_vignette.h"

#include <cmath>

#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_lens_profile_settings.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_geometry.h"
#include "raw/stages/wz_tone_params.h"
#include "raw/stages/wz_vignette_function.h"

bool MakeDiduRavaverVignette(const wz_negative& negative, const wz_adjust_params& settings, const dng_int_rect& area,
                             wz_vignette_profile_model& model) {
  try {
    if (wz_setting_or_raw_default(settings, wz_adjust_param_index_of("DiduRavaverEnable")) == 0.0) return false;
    const wz_lens_profile_settings& lens = settings.fLensProfile;
    // The amount only decides whether a model is made; it is not stored in it.
    if (lens.VignettingScale() <= 0) return false;
    const std::unique_ptr<wz_lens_profile> profile = lens.FindProfile(negative);
    if (!profile || !profile->HasVignetting()) return false;
    const std::unique_ptr<wz_lens_profile_node> node = profile->NodeForShot(negative, lens.Active());
    if (!node || !node->HasVignetting()) return false;
    const std::unique_ptr<wz_lens_profile_geometry> g = node->MakeGeometry(negative, area, profile->Info());
    if (!g) return false;
    // The calculator's squared radius is 1 at the area's farthest corner:
    // the normalising scale is that corner's radius in focal lengths, and
    // the polynomial, which is in the squared radius, takes its square.
    const real64 s = g->fMaxRadius;
    // The comparisons are negated so that NaN is refused too, since NaN > 0.0 is false.
    if (!(s > 0.0) || !std::isfinite(s) || !(g->fFocalPixelsV > 0.0) || !(g->fFocalPixelsH > 0.0)) return false;
    // Filled apart and copied at the end, because a coefficient that is not finite can still end
    // the work halfway through.
    wz_vignette_profile_model placed;
    placed.fCentreV = g->fCenterRow;
    placed.fCentreH = g->fCenterCol;
    placed.fFocalV = g->fFocalPixelsV;
    placed.fFocalH = g->fFocalPixelsH;
    placed.fScale = s;
    placed.fRadiusSq = s * s;
    const wz_lens_vignetting_profile& v = node->fVignetting;
    for (uint32 i = 0; i < 3; ++i) {
      placed.fK[i] = v.fCoefficients[i];
      if (!std::isfinite(placed.fK[i])) return false;
    }
    placed.fPiecewise = v.fPiecewise;
    model = placed;
    return true;
  } catch (...) {
    return false;
  }
}
