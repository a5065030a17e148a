#pragma once

// The pixel size of an image file read from its header alone (PNG IHDR,
// JPEG start of frame, the first TIFF directory, or the full-resolution
// image among its SubIFDs when that one is a thumbnail), so that work on a
// group can be planned before its first image is decoded. A guess for
// planning only: a decoder may still refuse the file, and a maker's raw
// file may keep its photograph where no TIFF directory says.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/profiles/CodedChromaScale.h"

namespace kst {

// Reads up to `size` bytes at `offset` into `out`, returning how many it
// read (fewer at the end of the data).
using HeaderReader = std::function<size_t(uint64_t offset, size_t size, uint8_t* out)>;

struct ImageHeader {
  int width = 0;
  int height = 0;
  // Bits per sample as the header states them (a TIFF's first sample);
  // 0 where the header does not say.
  int bitsPerSample = 0;
  // Samples per pixel of a JPEG frame or a TIFF; 0 where the header does
  // not say.
  int samplesPerPixel = 0;
  // A JPEG whose scans refine the whole frame, which its decoder holds as
  // coefficients until the last scan.
  bool progressive = false;
  // A JPEG frame of three components, which hold brightness and two colour
  // differences.
  bool colourDifferences = false;
  // A JPEG frame whose colour components are sampled coarser than its
  // first (4:2:0 or 4:2:2 chroma).
  bool chromaSubsampled = false;
  // Pixels across and down that one colour-difference sample of such a
  // frame covers (2 and 2 at 4:2:0); 1 and 1 elsewhere.
  int colourColumns = 1;
  int colourRows = 1;
  // The quantiser steps of the two colour differences (blue's, then red's),
  // in the natural order of their 8 x 8 blocks, where the header has given
  // the tables of both before its frame; colourStepsKnown false otherwise.
  std::array<std::array<uint16_t, 64>, 2> colourSteps{};
  bool colourStepsKnown = false;
  // False where the header already names a kind the calibration read
  // refuses (a JPEG frame other than 8-bit Huffman-coded, four samples, a
  // floating-point TIFF): its size tells nothing of a group, and the read
  // gives the true reason.
  bool decodable = true;
  // The sides as the header declares them, kept also where they pass any
  // image's (the header is then refused): a read must not take them on
  // trust, so what they would cost is judged all the same.
  uint64_t declaredWidth = 0;
  uint64_t declaredHeight = 0;
};

// The image file formats calibration images come in, told by their
// signatures: JPEG, PNG and TIFF (classic or big; DNG files are TIFF).
enum class ImageFileFormat { kNone, kJpeg, kPng, kTiff };
// Needs the first 8 bytes of the file; fewer never name a format.
ImageFileFormat ImageFileFormatOf(const uint8_t* head, size_t size);
ImageFileFormat ImageFileFormatOf(const std::string& path);

bool ImageHeaderFrom(const HeaderReader& read, ImageHeader& header);
bool ImageFileHeader(const std::string& path, ImageHeader& header);

// What an image is taken as: a raw file (a DNG or a maker's raw file, by
// its name), a rendered image linear in light (its header states more than
// 8 bits per sample) or one encoded for display (8 bits); unknown when
// neither its name nor its header tells, or the header names a kind the
// calibration read refuses.
enum class ImageKind { kUnknown, kRaw, kLinear, kDisplay };
ImageKind ImageKindOf(const std::string& path);
// The kind most of `kinds` are, the first met among kinds as common;
// unknown when none is known. A group of several kinds is calibrated as
// this one, each image read by its own kind's rule.
ImageKind GroupKindOf(const std::vector<ImageKind>& kinds);
// "a raw file", "a 16-bit image linear in light", "an 8-bit image encoded
// for display", or in the plural ("raw files", ...); empty for unknown.
std::string ImageKindText(ImageKind kind, bool plural = false);

// Whether a group's images hold values linear in light, from the first
// file that tells: a raw file (a DNG or a maker's raw file, by its name)
// always does, whatever depth its first directory states (in most raw
// files an 8-bit thumbnail's); another file does when its header states
// more than 8 bits per sample. Empty when no file tells.
std::optional<bool> ImagesLinearInLight(const std::vector<std::string>& paths);
// Whether every one of the images (at least one) is a raw file by its
// name: a DNG or a maker's raw file the raw readers take. A file so named
// that holds no raw data is refused when it is read, so the images a
// calibration uses are then all raw samples of the sensor.
bool ImagesAreRaw(const std::vector<std::string>& paths);
// How a group's images code their colour, each fact true when every one of
// the images (at least one) holds it: colourDifferences, the colour stored
// as brightness and two colour differences (a JPEG of three components);
// chromaSubsampled, a JPEG whose header samples its colour coarser than its
// light; colourColumns x colourRows, the pixels one colour-difference sample
// covers where every image's is the same block (1 x 1 otherwise).
struct ImagesColourCoding {
  bool colourDifferences = false;
  bool chromaSubsampled = false;
  int colourColumns = 1;
  int colourRows = 1;
  // The colour differences' quantiser steps (ImageHeader::colourSteps)
  // where every image's header gives the same ones.
  std::array<std::array<uint16_t, 64>, 2> colourSteps{};
  bool colourStepsKnown = false;
};
ImagesColourCoding ColourCodingOfImages(const std::vector<std::string>& paths);

// The quantised indices and steps of the two colour differences of the
// 4:2:0 JPEG at `path` as its data codes them, read without decoding its
// pixels. False when the file cannot be read, its data is damaged, or it
// is no JPEG of three components sampled 2 x 2, 1 x 1, 1 x 1.
bool ReadCodedColourDifferences(const std::string& path, CodedChromaBlocks& coded);
// Files ReadCodedColourDifferences has read in this process, for the tests.
uint64_t CodedColourDifferenceReads();

// A file as the file system last saw it written: another size, time or
// file number is another file's data.
struct FileStamp {
  uint64_t size = 0, modified = 0, changed = 0, inode = 0, device = 0;  // times in nanoseconds
  bool operator==(const FileStamp&) const = default;
  // False when `path` is no regular file.
  static bool Of(const std::string& path, FileStamp& stamp);
};

// ReadCodedColourDifferences of the files a process's runs read, kept for
// the runs after: the coded colour differences are a function of the file
// alone, so while a file is unchanged (its size, modification and change
// times, device and file number) a later run takes them from here instead
// of entropy-decoding the file again, as it takes its pixels from the
// decoded image's cache file. Kept compact: a block holds its indices
// other than zero only, and most of a colour difference's are zero (the
// 1800 x 1200 renders' blocks take a seventieth of their size).
// Safe to call from several threads at once.
class CodedColourDifferencesKeep {
 public:
  CodedColourDifferencesKeep();
  ~CodedColourDifferencesKeep();
  CodedColourDifferencesKeep(const CodedColourDifferencesKeep&) = delete;
  CodedColourDifferencesKeep& operator=(const CodedColourDifferencesKeep&) = delete;
  // As ReadCodedColourDifferences, the outcome kept for the file as it is.
  bool Read(const std::string& path, CodedChromaBlocks& coded) { return Take(path, &coded); }
  // Reads the file into the keep unless it is kept as it is: a read ahead
  // of Read on a thread that has nothing else to do.
  void Fill(const std::string& path) { Take(path, nullptr); }
  // Forgets every file but those of `paths`: a run keeps its own images',
  // and those of images no longer run go with them.
  void KeepOnly(const std::vector<std::string>& paths);

 private:
  // Read's outcome; the blocks unpacked only where `coded` is given.
  bool Take(const std::string& path, CodedChromaBlocks* coded);
  struct Kept;
  std::unique_ptr<Kept> fKept;
};

// A photograph's file opened for reading: a regular file only, never
// blocking on the open; `why` receives, in words for the user, why it was
// not opened ("it is a folder, not a file", "permission to read it is
// denied", ...).
class ImageFile {
 public:
  ImageFile(const std::string& path, std::string& why);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  bool IsOpen() const { return fFd >= 0; }
  uint64_t Size() const { return fSize; }
  // Up to `size` bytes at `offset`, fewer at the end or on a failure.
  size_t Read(uint64_t offset, size_t size, uint8_t* out) const;
  // The open file as a blocking stream of the caller's, which closes it;
  // null when not open. The object holds no file afterwards.
  std::FILE* TakeStream();

 private:
  int fFd = -1;
  uint64_t fSize = 0;
};

// Why the file at `path` is no photograph to read, in words for the user:
// it cannot be opened as a regular file, is empty, or starts as no JPEG,
// PNG or TIFF (DNG) file does. Empty when none of these holds.
std::string ImageFileRefusal(const std::string& path);

// Width and height from a PNG, JPEG or TIFF header; false for other data,
// a broken header, or sides of 0 or beyond 2^18.
bool ImageSizeFromHeader(const HeaderReader& read, int& width, int& height);
bool ImageSizeFromHeader(const uint8_t* data, size_t size, int& width, int& height);
bool ImageFileSize(const std::string& path, int& width, int& height);

}  // namespace kst
