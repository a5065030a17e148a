// Pixel loops of the optimised transforms: matrix-and-curve conversions of
// 8-bit RGB and 16-bit XYZ, and interpolation in the byte tables of the
// lookup-table transforms. Each takes (source, destination, count, record)
// and reuses the previous result when a pixel repeats.
#pragma once

#include <cstdint>

// 8-bit pixels are words with the pad byte first ('prgb', 'plab'); 'PXYZ'
// is a pad word and X, Y, Z (0x8000 = 1.0).
void ZelvKernelXYZToMatrixRGB(const void* source, void* destination, uint32_t count, const void* record);
void ZelvKernelMatrixRGBToXYZ(const void* source, void* destination, uint32_t count, const void* record);
void ZelvKernelMatrixRGBToRGB(const void* source, void* destination, uint32_t count, const void* record);

// Lab table (25 nodes a side over L, a, b): 25 block pointers, then three
// 256-byte output curves.
void ZelvKernelLabTable(const void* source, void* destination, uint32_t count, const void* record, bool tetrahedral);
// Three 256-entry 16-bit input curves, then 25 block pointers.
void ZelvKernelRGBToLabTable(const void* source, void* destination, uint32_t count, const void* record);
// Three 256-entry 16-bit input curves, then 16 block pointers of bytes.
void ZelvKernelRGBToRGBTable(const void* source, void* destination, uint32_t count, const void* record,
                             bool tetrahedral);
void ZelvKernelRGBToGrayTable(const void* source, void* destination, uint32_t count, const void* record);
// 25 block pointers.
void ZelvKernelLabToLabTable(const void* source, void* destination, uint32_t count, const void* record);

// Four-dimensional CMYK tables ('cmyk' in: C in the lowest byte), blocks by
// C index. Four 256-entry 16-bit curves, then nine block pointers of 3-byte
// Lab nodes.
void ZelvKernelCMYKToLab(const void* source, void* destination, uint32_t count, const void* record);
// Nine block pointers of 4-byte RGB nodes; `simplex` interpolates on the
// five nodes of the simplex that holds the point.
void ZelvKernelCMYKToRGB(const void* source, void* destination, uint32_t count, const void* record, bool simplex);
// Sixteen block pointers of 4-byte CMYK nodes.
void ZelvKernelCMYKToCMYK(const void* source, void* destination, uint32_t count, const void* record);
// 25 block pointers of 4-byte CMYK nodes over R, G, B.
void ZelvKernelRGBToCMYK(const void* source, void* destination, uint32_t count, const void* record);

// Over-range float RGB ('fRGB': pad float, R, G, B): nine breakpoints, then
// 32 block pointers of 32 x 32 nodes of three floats. Values are held to
// [-1, 6]; NaN counts as -1.
struct ZelvOverRangeTableRecord {
  float breakpoints[9];
  const uint8_t* blocks[32];
};
void ZelvKernelOverRangeRGBTable(const void* source, void* destination, uint32_t count, const void* record,
                                 bool tetrahedral);

// XYZ through Lab: 'PXYZ' (0x8000 = 1.0, relative to the white) in, the
// Lab table of ZelvKernelLabTable; or Lab table bytes out as 'PXYZ'.
void ZelvKernelXYZViaLabTable(const void* source, void* destination, uint32_t count, const void* record,
                              bool tetrahedral);
void ZelvKernelRGBToXYZViaLab(const void* source, void* destination, uint32_t count, const void* record,
                              bool tetrahedral);
void ZelvKernelLabToXYZTable(const void* source, void* destination, uint32_t count, const void* record);
void ZelvKernelStandardLabToXYZ(const void* source, void* destination, uint32_t count);
void ZelvKernelCMYKToXYZ(const void* source, void* destination, uint32_t count, const void* record, bool simplex);
// 25 block pointers of 4-byte CMYK nodes over L, a, b.
void ZelvKernelXYZToCMYK(const void* source, void* destination, uint32_t count, const void* record);
