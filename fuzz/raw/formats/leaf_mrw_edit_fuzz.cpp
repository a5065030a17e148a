// Written Leaf, Minolta MRW and Mamiya ZD files with bytes changed: the
// test support's files, edited as the input says, read through
// ReadNegative. The read gives a negative or raises a dng_exception;
// nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too; the rest, modulo the
// number of files, picks the file), then edits of five bytes each: a
// little-endian 32-bit position and the byte to write there, modulo the
// file's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/LeafWriter.h"
#include "tests/support/MrwWriter.h"

namespace leaf_mrw_edit_fuzz {

namespace {

std::vector<uint16> FuzzMosaic(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 13) % (maximum + 1));
  return m;
}

std::vector<std::string> LeafMrwFiles() {
  std::vector<std::string> files;
  kestrin_test::LeafRecipe leaf;
  leaf.width = 32, leaf.height = 24;
  leaf.mosaic = FuzzMosaic(leaf.width, leaf.height, 16383);
  leaf.packets = {{"CaptProf_back_type", "12"},
                  {"CaptProf_mosaic_pattern", "1 3 2 0"},
                  {"CaptProf_rotation_angle", "90"},
                  {"ImgProf_rotation_angle", "0"},
                  {"CaptProf_sensor_size", "24 32"},
                  {"CaptProf_crop", "2 2 22 30"},
                  {"CaptProf_iso_index", "3"},
                  {"CaptProf_number_of_planes", "1"},
                  {"NeutObj_neutrals_1", "0.5 1 0.7"},
                  {"NeutObj_neutrals_2", "0.6 1 0.8"},
                  {"CaptProf_matrix_1", "0.9 0.1 0 0.1 0.8 0.1 0 0.2 0.8"},
                  {"CaptProf_matrix_2", "0.8 0.2 0 0.1 0.9 0 0 0.1 0.9"},
                  {"CaptProf_matrix_3", "0.7 0.2 0.1 0.1 0.8 0.1 0 0.1 0.9"},
                  {"CaptProf_matrix_4", "0.75 0.15 0.1 0.1 0.85 0.05 0 0.15 0.85"}};
  files.push_back(kestrin_test::WriteLeaf(leaf));
  kestrin_test::MrwRecipe mrw;
  mrw.rawWidth = 32, mrw.rawHeight = 20, mrw.width = 24, mrw.height = 16;
  mrw.wb[0] = 400, mrw.wb[1] = 256, mrw.wb[2] = 256, mrw.wb[3] = 500;
  mrw.mosaic = FuzzMosaic(mrw.rawWidth, mrw.rawHeight, 4095);
  files.push_back(kestrin_test::WriteMrw(mrw));
  mrw.dataBits = 16, mrw.storage = 0x59, mrw.model = "MAXXUM 7D";
  files.push_back(kestrin_test::WriteMrw(mrw));
  kestrin_test::MamiyaRecipe zd;
  zd.width = 32, zd.height = 20;
  zd.mosaic = FuzzMosaic(zd.width, zd.height, 4095);
  zd.wbLevels = {291, 256, 256, 347};
  zd.black = 64;
  files.push_back(kestrin_test::WriteMamiya(zd));
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::vector<std::string> kFiles = LeafMrwFiles();
  std::string file = kFiles[(data[0] >> 1) % kFiles.size()];
  kestrin_fuzz::ApplyByteEdits(file, data, size, 1);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0);
  return 0;
}

}  // namespace leaf_mrw_edit_fuzz
