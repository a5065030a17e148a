// The linearisation tables of Nikon raw data: the maker note's curves
// (a plain table, or 257 points spread over the sample range), and the
// two built-in curves that mark the camera's own lossy 12-bit coding.
//
// The built-in curves are the project's own: the Nikon format fixes only
// some of their values (the 257-point reference begins 0, 16, ..., 224,
// 241, 263, 287, 312, 397 and ends at 4095; the 683-entry table is its
// index up to 215, then rises faster to 4095 at 682). Between those the
// values here come from the documented formulas in wz_nikon_curves.cpp,
// so a file's curve equal to the reference means the same here as there
// only where those fixed values decide it.
#pragma once

#include <vector>

#include "dng/foundation/dng_types.h"

class dng_stream;

inline constexpr uint32 kNikonCurvePoints = 257;
inline constexpr uint32 kNikonTable683Size = 683;
inline constexpr uint32 kNikonTable2730Size = 2730;

const std::vector<uint16>& wz_nikon_reference_curve();  // 257 points
const std::vector<uint16>& wz_nikon_table683();

// The 683-entry table spread over 14-bit codes: 2730 entries interpolated
// at j x 4095 / 16383 and scaled by 16383 / 4095.
std::vector<uint16> wz_nikon_table2730();

// 2^bits entries interpolated between the 257 points (the last repeated),
// rounded; then trailing equal entries dropped down to a length of 2.
std::vector<uint16> wz_nikon_generic_table(const uint16 points[kNikonCurvePoints], uint32 bits);

// The linearisation table of a curve at the stream's position, in its byte
// order. Kind 0: a 16-bit count, then that many values (none for a count of
// 0). Kinds 1 and 2: a count of 257 (else bad format, 100006) and the
// points; kind 1 equal to the reference gives the 683- or 2730-entry table,
// anything else the generic one. A count larger than the bytes left is end
// of file (100011) before anything is allocated.
std::vector<uint16> wz_read_nikon_curve(dng_stream& stream, uint32 kind, uint32 bits);
