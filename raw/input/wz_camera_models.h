// The engine's camera model code: one small integer per camera body (bodies
// sharing a sensor share one), found from the maker notes' model
// identifiers or else from the EXIF make and model. Model-dependent parsing
// and the per-camera tables switch on the code, never on text.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_exif;
class wz_shared;

// A camera outside the table.
inline constexpr int32 kWZUnknownModel = 362;

// No side effects; callers store the result in wz_shared::fModelCode.
int32 wz_find_model_code(const dng_exif& exif, const wz_shared& shared);
// The same lookup from its inputs (texts may be null: empty).
int32 wz_find_model_code(uint32 canonModelID, uint32 sonyModelID, const char* make, const char* model);
