#pragma once

// The image files waiting to be added to the project, from the command
// line, a second instance, dropped files and Add Images, with the kinds they
// hold. One per process.

#include <cstdint>
#include <string>
#include <vector>

namespace kst {

class PendingImageList {
 public:
  // Kind bits.
  static constexpr uint32_t kDNG = 2, kJPEG = 4, kTIFF = 8;

  static PendingImageList& Get();

  void Clear();
  // Takes the file when its kind fits the current project's image type
  // (any of the three kinds while the type is undefined).
  void Add(const std::string& path);
  bool HasFiles() const { return !fFiles.empty(); }
  bool HasSeveralKinds() const;
  uint32_t Kinds() const { return fKinds; }
  // Only files of `kind` (one bit) stay, in their order.
  void KeepKind(uint32_t kind);
  void CopyTo(std::vector<std::string>& out) const { out = fFiles; }

  // The kind bit of a file by its extension, 0 for other files.
  static uint32_t KindOf(const std::string& path);

 private:
  std::vector<std::string> fFiles;
  uint32_t fKinds = 0;
};

}  // namespace kst
