// Written IIQ files with bytes changed, read by the Phase One reader. The
// read gives a negative, declines, or raises a dng_exception; nothing else
// escapes.
//
// Input: a flag byte (bit 0: read the image too; bit 1: coded rows with
// black tables rather than plain, bit-exchanged samples; bit 2: edits anywhere rather than
// within the first 4 KiB, where the header, directories and calibration
// block of a header-only file lie), then edits of five bytes each: a
// little-endian 32-bit position and the byte to write there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "raw/formats/wz_phase_one_decoder.h"
#include "raw/formats/wz_phase_one_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/PhaseOneCalibrationWriter.h"
#include "tests/support/PhaseOneFileWriter.h"

namespace phase_one_reader_edit_fuzz {

namespace {

// A binned IQ140, the smallest frame a model has.
std::string PhaseOneBase(bool coded, bool withData) {
  kestrin_test::PhaseOneFileRecipe r;
  r.model = "IQ140";
  r.width = 3712;
  r.height = 2792;
  r.sensorMode = 1;
  // Plain samples as format 2 stores them, under keys: format 0's read
  // with the exchange on top.
  r.format = coded ? 5 : 2;
  r.keys[0] = 0x1234, r.keys[1] = 0xF0F0;
  r.mask = kPhaseOneExchangeMask;
  if (withData) {
    r.mosaic.resize(size_t(r.width) * r.height);
    for (size_t i = 0; i < r.mosaic.size(); ++i) r.mosaic[i] = uint16((i / 8) % 256);
  }
  if (coded) {
    r.black = 1001;
    r.splitColumn = 1800;
    r.splitRow = 1400;
    r.blackTables.leftRight.assign(2 * r.height, 1000);
    r.blackTables.columns.assign(2 * r.width, 3);
  }
  kestrin_test::PhaseOneCalibrationWriter w;
  w.Add(1052, w.Data().F32(1.0f).F32(1.0f));
  kestrin_test::PhaseOneCalibrationData defects = w.Data();
  defects.U16(5).U16(7).U16(129).U16(0).U16(9).U16(0).U16(131).U16(0);
  w.Add(1024, defects);
  kestrin_test::PhaseOneCalibrationData polynomial = w.Data();
  polynomial.F32(0).F32(0.01f).F32(0).F32(0);
  w.Add(1050, polynomial);
  r.calibration = w.Block();
  return kestrin_test::WritePhaseOneFile(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool image = (data[0] & 1) != 0, coded = (data[0] & 2) != 0, anywhere = (data[0] & 4) != 0;
  // Ten million samples cost a second under the sanitizers: the read is
  // cancelled after 16 rows, as a user may cancel it (see CancelAfter). The
  // header's calibration block is still walked for its colour factors
  // before the rows; phase_one_calibration fuzzes the block's opcodes.
  constexpr uint32_t kPolls = 16;
  // Edited in place and restored after each input.
  static std::string bases[4] = {PhaseOneBase(false, false), PhaseOneBase(true, false), PhaseOneBase(false, true),
                                 PhaseOneBase(true, true)};
  std::string& file = bases[(image ? 2 : 0) + (coded ? 1 : 0)];
  const kestrin_fuzz::ByteEditsUndone edits(file, data, size, 1, false, anywhere ? SIZE_MAX : 4096);
  kestrin_fuzz::ReadEditedFileWith(
      file, image, [&](wz_host& host, dng_stream& stream, wz_info& info) { ReadPhaseOneNegative(host, stream, info); },
      kPolls);
  return 0;
}

}  // namespace phase_one_reader_edit_fuzz
