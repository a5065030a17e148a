// The value-changing opcodes of opcode lists: radial vignette, gain map,
// trim, map table, polynomial, and per-row or per-column delta and scale.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_point.h"

// Declares opcodes that alter an image's samples or its bounds; each can be read from a stream and
// written back with PutData. For the in-place ones, BufferPixelType picks the sample type of the
// working buffer, ModifiedBounds, where overridden, limits the work to the opcode's area, and
// ProcessArea then changes one tile at a time. The vignette also overrides Prepare, which has to
// run before its tiles. The per-row and per-column classes own no table code: they pass a
// direction, an add flag and a scale to a common base that holds the table and does the work.
class dng_host;
class dng_stream;

// ------------------------------------------------------------ radial vignette

class dng_vignette_radial_params {
 public:
  static constexpr uint32 kNumTerms = 5;

  dng_vignette_radial_params() : fParams(kNumTerms, 0.0) {}
  // Takes a vector of any length and any centre without checking. Code that indexes kNumTerms
  // coefficients therefore depends on IsValid having been asked first.
  dng_vignette_radial_params(const std::vector<real64>& params, const dng_point_real64& center)
      : fParams(params), fCenter(center) {}

  bool IsNOP() const;
  // Five finite coefficients and a centre within 0..1.
  bool IsValid() const;

  std::vector<real64> fParams;
  dng_point_real64 fCenter{0.5, 0.5};
};

class dng_opcode_FixVignetteRadial : public dng_inplace_opcode {
 public:
  dng_opcode_FixVignetteRadial(const dng_vignette_radial_params& params, uint32 flags);
  explicit dng_opcode_FixVignetteRadial(dng_stream& stream);

  bool IsNOP() const override { return fParams.IsNOP(); }
  // The negative plays no part: validity rests on the coefficients and centre alone, so the answer
  // is the same for every image.
  bool IsValidForNegative(const dng_negative&) const override { return fParams.IsValid(); }
  void PutData(dng_stream& stream) const override;
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;
  // The image's own pixel type is ignored, so ProcessArea has a single sample format to handle
  // whatever the image stores.
  uint32 BufferPixelType(uint32) override { return 11; }
  void Prepare(dng_negative& negative, uint32 threadCount, const dng_int_point& tileSize,
               const dng_int_rect& imageBounds, uint32 imagePlanes, uint32 bufferPixelType,
               dng_memory_allocator& allocator) override;
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect& imageBounds) override;

  const dng_vignette_radial_params& Params() const { return fParams; }
  uint32 TableOutputBits() const { return fTableOutputBits; }
  // Null until a table has been built, so callers must test the result before indexing it.
  const uint16* GainTable() const { return fGainTable ? fGainTable->Buffer_T<uint16>() : nullptr; }
  // Used when the opcode runs outside Apply (1 until then).
  void SetPixelAspect(real64 aspect) { fPixelAspect = aspect; }

 private:
  dng_vignette_radial_params fParams;
  uint32 fImagePlanes = 1;
  int64 fSrcOriginH = 0, fSrcOriginV = 0;
  int64 fSrcStepH = 0, fSrcStepV = 0;
  uint32 fTableInputBits = 16;
  uint32 fTableOutputBits = 15;
  real64 fPixelAspect = 1.0;
  std::unique_ptr<dng_memory_block> fGainTable;
  // One slot per thread index, so tiles running at the same time need not share a mask buffer. An
  // index must stay below kMaxMPThreads.
  std::unique_ptr<dng_memory_block> fMaskBuffers[kMaxMPThreads];
};

// ------------------------------------------------------------ gain map

class dng_gain_grid {
 public:
  dng_gain_grid(dng_memory_allocator& allocator, const dng_int_point& points, const dng_point_real64& spacing,
                const dng_point_real64& origin, uint32 planes);
  // Reads the grid; bad format unless the parameters are sound and every
  // gain is present within byteLimit bytes of the stream's position.
  static std::unique_ptr<dng_gain_grid> ReadData(dng_host& host, dng_stream& stream, uint64 byteLimit);
  void PutData(dng_stream& stream) const;

  const dng_int_point& Points() const { return fPoints; }
  const dng_point_real64& Spacing() const { return fSpacing; }
  const dng_point_real64& Origin() const { return fOrigin; }
  uint32 Planes() const { return fPlanes; }
  uint32 RowStep() const { return fRowStep; }
  real32& Entry(uint32 row, uint32 col, uint32 plane) {
    // Planes are interleaved within a column, and columns within a row. With 3 planes and a row
    // step of 12, row 2, column 1, plane 2 is entry 24 + 3 + 2 = 29. The products are formed in 64
    // bits so that a large grid cannot wrap, but no index is range checked here.
    return fBuffer->Buffer_T<real32>()[uint64(row) * fRowStep + uint64(col) * fPlanes + plane];
  }
  real32 Entry(uint32 row, uint32 col, uint32 plane) const {
    return fBuffer->Buffer_T<real32>()[uint64(row) * fRowStep + uint64(col) * fPlanes + plane];
  }
  // Data bytes of the gains.
  uint64 GainBytes() const { return fBuffer->LogicalSize(); }

  real32 Interpolate(int32 row, int32 col, uint32 plane, const dng_int_rect& bounds) const;

 private:
  dng_int_point fPoints;
  // Spacing and origin are fractions of the image's size, not pixels, which is why interpolation
  // needs the image bounds. A vertical spacing of 0.25 on an image 1000 rows high puts grid rows
  // 250 pixels apart.
  dng_point_real64 fSpacing;
  dng_point_real64 fOrigin;
  uint32 fPlanes;
  uint32 fRowStep;
  std::unique_ptr<dng_memory_block> fBuffer;
};

class dng_gain_grid_interpolator {
 public:
  dng_gain_grid_interpolator(const dng_gain_grid& grid, const dng_int_rect& bounds, int32 row, int32 col, uint32 plane);
  // The gain is linear in the column between resets: a base of 1.0 and a slope of 0.01 give 1.05
  // at a count of 5. Multiplying by the count, instead of adding the slope to a running sum, keeps
  // rounding errors from building up along the row.
  real32 Value() const { return fBaseValue + fSlope * static_cast<real32>(fColumnCount); }
  void Increment();
  void Advance(uint32 steps);

 private:
  real32 InterpolateEntry(int32 colIndex) const;
  void ResetColumn();

  // Held by reference, so the grid must outlive the interpolator. Row and plane are given only at
  // construction; another row or plane needs a new interpolator.
  const dng_gain_grid& fGrid;
  dng_point_real64 fScale;
  dng_point_real64 fOffset;
  int32 fColumn;
  uint32 fPlane;
  uint32 fRowIndex1 = 0, fRowIndex2 = 0;
  real32 fRowFract = 0.0f;
  int32 fResetColumn = 0;
  real32 fBaseValue = 0.0f;
  real32 fSlope = 0.0f;
  int32 fColumnCount = 0;
};

class dng_opcode_GainMap : public dng_inplace_opcode {
 public:
  // Takes ownership of the grid, which must not be null because Grid() dereferences it unchecked.
  dng_opcode_GainMap(const dng_area_spec& region, std::unique_ptr<dng_gain_grid> grid);
  dng_opcode_GainMap(dng_host& host, dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  uint32 BufferPixelType(uint32) override { return 11; }
  // Only the part of the area inside the image is processed; pixels outside the area keep their
  // values.
  dng_int_rect ModifiedBounds(const dng_int_rect& imageBounds) override { return fAreaSpec.Overlap(imageBounds); }
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect& imageBounds) override;

  const dng_area_spec& AreaSpec() const { return fAreaSpec; }
  const dng_gain_grid& Grid() const { return *fGainMap; }

 private:
  dng_area_spec fAreaSpec;
  std::unique_ptr<dng_gain_grid> fGainMap;
};

// ------------------------------------------------------------ trim, map, delta, scale

class dng_opcode_TrimBounds : public dng_opcode {
 public:
  explicit dng_opcode_TrimBounds(const dng_int_rect& bounds);
  explicit dng_opcode_TrimBounds(dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  // Receives the owning pointer by reference, so the image object itself can be exchanged for one
  // with other bounds. Rewriting samples in place could not change the bounds, hence the plain
  // dng_opcode base.
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;
  const dng_int_rect& Bounds() const { return fBounds; }

 private:
  dng_int_rect fBounds;
};

// Shared by the area-based opcodes: the area, its planes and its grid.
class dng_area_opcode : public dng_inplace_opcode {
 public:
  dng_int_rect ModifiedBounds(const dng_int_rect& imageBounds) override { return fAreaSpec.Overlap(imageBounds); }
  const dng_area_spec& AreaSpec() const { return fAreaSpec; }

 protected:
  // Opcodes built from values get a fixed minimum version and no flags; those read from a stream
  // leave both to the base constructor.
  dng_area_opcode(uint32 opcodeID, const dng_area_spec& region)
      : dng_inplace_opcode(opcodeID, dngVersion_1_3_0_0, 0), fAreaSpec(region) {}
  // Leaves fAreaSpec default-constructed. The derived constructor has to fill it, and can do so
  // only after this base has consumed its share of the stream.
  dng_area_opcode(uint32 opcodeID, dng_stream& stream) : dng_inplace_opcode(opcodeID, stream) {}

  // Every sample of the overlap's grid on the area's planes.
  template <typename F>
  void ForEachSample(dng_pixel_buffer& buffer, const dng_int_rect& tile, F&& f) const;

  dng_area_spec fAreaSpec;
};

class dng_opcode_MapTable : public dng_area_opcode {
 public:
  dng_opcode_MapTable(dng_host& host, const dng_area_spec& region, const uint16* table, uint32 count);
  dng_opcode_MapTable(dng_host& host, dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  uint32 BufferPixelType(uint32) override { return 3; }
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect& imageBounds) override;
  // Dereferences the block without a null test, unlike GainTable(), so every constructor must
  // leave fTable set.
  const uint16* Table() const { return fTable->Buffer_T<uint16>(); }
  uint32 Count() const { return fCount; }

 private:
  void ReplicateLastEntry();

  std::unique_ptr<dng_memory_block> fTable;
  uint32 fCount = 0;
};

class dng_opcode_MapPolynomial : public dng_area_opcode {
 public:
  // A polynomial of degree n has n + 1 coefficients, constant term included, so degree 8 fills all
  // 9 array elements. A larger degree would run past both arrays.
  static constexpr uint32 kMaxDegree = 8;

  dng_opcode_MapPolynomial(const dng_area_spec& region, uint32 degree, const real64* coefficients);
  explicit dng_opcode_MapPolynomial(dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  uint32 BufferPixelType(uint32 imagePixelType) override;
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect& imageBounds) override;
  uint32 Degree() const { return fDegree; }
  real64 Coefficient(uint32 i) const { return fCoefficient[i]; }

 private:
  uint32 fDegree = 0;
  real64 fCoefficient[kMaxDegree + 1] = {};
  // Single-precision set, zero until filled in. Coefficient() reports the real64 set, so a change
  // made only here does not show through the accessor.
  real32 fCoefficient32[kMaxDegree + 1] = {};
};

// Delta and scale opcodes share a layout: one float per grid row or column.
class dng_opcode_RowColTable : public dng_area_opcode {
 public:
  // One writer serves all four derived classes, since their data differ only in opcode ID and in
  // whether the floats follow rows or columns.
  void PutData(dng_stream& stream) const override;
  uint32 Count() const { return fCount; }
  const real32* Table() const { return fTable ? fTable->Buffer_T<real32>() : nullptr; }

 protected:
  dng_opcode_RowColTable(uint32 opcodeID, const dng_area_spec& region, std::unique_ptr<dng_memory_block> table,
                         bool perRow);
  dng_opcode_RowColTable(uint32 opcodeID, dng_host& host, dng_stream& stream, bool perRow);
  // Grid rows (or columns) of the area, in 64 bits.
  uint64 GridCount() const;
  // Const, because tiles share the table and only the buffer is changed. The add flag separates
  // deltas from factors, and fPerRow decides which coordinate selects the table entry.
  void Process(dng_pixel_buffer& buffer, const dng_int_rect& tile, bool add, real32 scale) const;

  bool fPerRow;
  // Has to agree with GridCount(). An area 10 rows high with a row pitch of 3 touches rows 0, 3, 6
  // and 9, so a per-row table needs 4 floats.
  uint32 fCount = 0;
  std::unique_ptr<dng_memory_block> fTable;
};

class dng_opcode_DeltaPerRow : public dng_opcode_RowColTable {
 public:
  dng_opcode_DeltaPerRow(const dng_area_spec& region, std::unique_ptr<dng_memory_block> table)
      : dng_opcode_RowColTable(dngOpcode_DeltaPerRow, region, std::move(table), true) {}
  dng_opcode_DeltaPerRow(dng_host& host, dng_stream& stream)
      : dng_opcode_RowColTable(dngOpcode_DeltaPerRow, host, stream, true) {}
  // Not a plain query: this is the one member that can change fScale, so it has to be called
  // before the first ProcessArea.
  uint32 BufferPixelType(uint32 imagePixelType) override;
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect&) override {
    Process(buffer, dstArea, true, fScale);
  }

 private:
  // A delta depends on the units of the samples: if values are halved, 100 + 10 must become 50 +
  // 5. Both constructors leave this at 1, which applies the table as stored.
  real32 fScale = 1.0f;
};

class dng_opcode_DeltaPerColumn : public dng_opcode_RowColTable {
 public:
  dng_opcode_DeltaPerColumn(const dng_area_spec& region, std::unique_ptr<dng_memory_block> table)
      : dng_opcode_RowColTable(dngOpcode_DeltaPerColumn, region, std::move(table), false) {}
  dng_opcode_DeltaPerColumn(dng_host& host, dng_stream& stream)
      : dng_opcode_RowColTable(dngOpcode_DeltaPerColumn, host, stream, false) {}
  // As for rows, calling this before any tile matters, because ProcessArea reads fScale.
  uint32 BufferPixelType(uint32 imagePixelType) override;
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect&) override {
    Process(buffer, dstArea, true, fScale);
  }

 private:
  real32 fScale = 1.0f;
};

class dng_opcode_ScalePerRow : public dng_opcode_RowColTable {
 public:
  dng_opcode_ScalePerRow(dng_host& host, dng_stream& stream)
      : dng_opcode_RowColTable(dngOpcode_ScalePerRow, host, stream, true) {}
  uint32 BufferPixelType(uint32) override { return 11; }
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect&) override {
    // A factor has no units: 100 x 1.1 and 50 x 1.1 use the same table entry. The scale is
    // therefore a constant 1, and the class keeps no state of its own.
    Process(buffer, dstArea, false, 1.0f);
  }
};

class dng_opcode_ScalePerColumn : public dng_opcode_RowColTable {
 public:
  dng_opcode_ScalePerColumn(dng_host& host, dng_stream& stream)
      : dng_opcode_RowColTable(dngOpcode_ScalePerColumn, host, stream, false) {}
  uint32 BufferPixelType(uint32) override { return 11; }
  void ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& dstArea,
                   const dng_int_rect&) override {
    // The false flag selects multiplication; the column direction was already fixed by the
    // constructor.
    Process(buffer, dstArea, false, 1.0f);
  }
};
