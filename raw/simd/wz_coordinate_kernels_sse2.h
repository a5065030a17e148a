// SSE2 forms of the slots that transform coordinate planes in place: the
// projective map (raw slot 184), the quadratic radial distortion (185), the
// scaling about a centre (186) and the lens-profile warp by a radial table
// (187). Each sets flush-to-zero and denormals-are-zero, as the float
// kernels do, and then equals its reference run in that mode bit for bit,
// four samples at a time; the last cols mod 4 columns of a row go through
// the reference (in the same mode), so only the area is read and written.
#pragma once

#include <cstdint>

struct wz_coordinate_planes;
struct wz_warp_table_args;

void ProjectCoordinates32_SSE2(const wz_coordinate_planes& planes, const float* matrix, float denMin, float denMax);
void DistortCoordinatesRadial32_SSE2(const wz_coordinate_planes& planes, float k0, float k2, float centreH,
                                     float centreV, float centreOutH, float centreOutV, float aspectH, float r2Max);
void ScaleCoordinates32_SSE2(const wz_coordinate_planes& planes, float scale, float centreH, float centreV,
                             float centreOutH, float centreOutV);
void WarpCoordinatesByTable32_SSE2(const wz_warp_table_args& args);
