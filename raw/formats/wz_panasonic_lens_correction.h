// Panasonic lens data as one WarpRectilinear opcode in the negative's third
// list: the distortion polynomial and the lateral chromatic-aberration
// curves, refitted per plane to the warp's odd polynomial over the kept
// area; and the DMC-LX3's built-in aberration table by focal length.
#pragma once

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_matrix_nr.h"

class dng_exif;
class dng_piecewise_linear;
class wz_negative;
class wz_shared;

// The DMC-LX3 table's 14 rows, by 35 mm equivalent focal length.
inline constexpr uint32 kLX3TableRows = 14;
extern const uint32 kLX3TableFocal[kLX3TableRows];

// The 35 mm equivalent focal length the table is keyed by: the EXIF's own,
// else one estimated from the focal length; -1 when there is neither.
int32 wz_lx3_focal_length_35mm(const dng_exif& exif);
// The row nearest F35 (the larger key at a tie, the ends held).
uint32 wz_lx3_ca_row(int32 focal35);
// One row into the shared record's aberration data, marked present.
void wz_copy_lx3_ca_entry(uint32 row, wz_shared& shared);
// The built-in data, unless the file's own block is valid (whether or not
// it marks itself present) or no focal length is known.
void wz_apply_lx3_ca_table(const dng_exif& exif, wz_shared& shared);

bool wz_panasonic_has_distortion_data(const wz_shared& shared);
bool wz_panasonic_has_ca_data(const wz_shared& shared);

// F0 (red), F1 (green, none) and F2 (blue) over the radius / Nc; returns Nc
// (1 without data).
real64 wz_panasonic_ca_functions(const wz_shared& shared, dng_piecewise_linear functions[3]);
// k0..k3 of the distortion polynomial; radius Nd (1 without data).
dng_vector_nr wz_panasonic_distortion_coefficients(const wz_shared& shared, real64& radius);
// The four radial coefficients of one plane: the least-squares odd
// polynomial through 16 radii of the distortion and aberration combined.
dng_vector_nr wz_fit_panasonic_warp_plane(const dng_vector_nr& k, const dng_piecewise_linear& f, real64 nc, real64 nd,
                                          real64 r);

// Appends the opcode: one plane for distortion alone, the negative's colour
// channels with aberration data. Parameters the opcode refuses, or
// coefficients that are not finite, leave the negative without one; only
// cancel and memory full pass.
void wz_add_panasonic_lens_correction(const wz_shared& shared, const dng_int_rect& kept, wz_negative& negative);
