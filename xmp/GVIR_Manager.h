// The image editor's image-resource blocks: a run of blocks, each tagged with
// a 16-bit id, carried by JPEG (APP13), TIFF (tag 34377) and layered-image
// files. The read-only form is GVIR_MemoryReader, the editable form
// GVIR_FileWriter (parsed from memory or straight from a file).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xmp/XMPStream.h"
#include "xmp/XMP_Const.h"

enum : XMP_Uns16 {
  kGVIR_IPTC = 1028,
  kGVIR_CopyrightFlag = 1034,
  kGVIR_CopyrightURL = 1035,
  kGVIR_Exif = 1058,
  kGVIR_XMP = 1060,
  kGVIR_IPTCDigest = 1061,
};

struct ResourceInfo {
  XMP_Uns16 id = 0;
  XMP_Uns32 dataLength = 0;
  const void* data = nullptr;  // null when the bytes stay in the file
  XMP_Uns32 dataOffset = 0;    // within the parsed block, or the file offset
};

class GVIR_Manager {
 public:
  virtual ~GVIR_Manager() = default;
  GVIR_Manager(const GVIR_Manager&) = delete;
  GVIR_Manager& operator=(const GVIR_Manager&) = delete;

  virtual bool GetResource(XMP_Uns16 id, ResourceInfo* info = nullptr) const = 0;
  virtual void SetResource(XMP_Uns16 id, const void* data, XMP_Uns32 length) = 0;
  virtual void DeleteResource(XMP_Uns16 id) = 0;
  virtual bool IsChanged() const = 0;
  virtual bool IsLegacyChanged() const = 0;
  virtual void ParseMemory(const void* data, XMP_Uns32 length, bool copyData = true) = 0;
  // Parses length bytes from the stream's current position.
  virtual void ParseFile(XMPStream* stream, XMP_Int64 length) = 0;
  // The whole block; it stays owned by the manager.
  virtual XMP_Uns32 UpdateMemory(const void** block) = 0;
  // Writes the section length and the blocks at the destination's position;
  // data left in the file is copied from source. Returns the section length.
  virtual XMP_Uns32 UpdateFile(XMPStream* source, XMPStream* destination) = 0;

 protected:
  GVIR_Manager() = default;
};

// Memory blocks copied for parsing are capped at this size.
inline constexpr XMP_Uns32 kGVIR_MaxMemoryBlock = 100 * 1024 * 1024;

class GVIR_MemoryReader : public GVIR_Manager {
 public:
  GVIR_MemoryReader() = default;

  bool GetResource(XMP_Uns16 id, ResourceInfo* info = nullptr) const override;
  void SetResource(XMP_Uns16 id, const void* data, XMP_Uns32 length) override;
  void DeleteResource(XMP_Uns16 id) override;
  bool IsChanged() const override { return false; }
  bool IsLegacyChanged() const override { return false; }
  void ParseMemory(const void* data, XMP_Uns32 length, bool copyData = true) override;
  void ParseFile(XMPStream* stream, XMP_Int64 length) override;
  XMP_Uns32 UpdateMemory(const void** block) override;
  XMP_Uns32 UpdateFile(XMPStream* source, XMPStream* destination) override;

 private:
  std::vector<XMP_Uns8> ownedBlock;
  const XMP_Uns8* blockData = nullptr;
  XMP_Uns32 blockLength = 0;
  std::map<XMP_Uns16, ResourceInfo> resourceMap;
};

class GVIR_FileWriter : public GVIR_Manager {
 public:
  GVIR_FileWriter() = default;

  bool GetResource(XMP_Uns16 id, ResourceInfo* info = nullptr) const override;
  void SetResource(XMP_Uns16 id, const void* data, XMP_Uns32 length) override;
  void DeleteResource(XMP_Uns16 id) override;
  bool IsChanged() const override { return changed; }
  bool IsLegacyChanged() const override;
  void ParseMemory(const void* data, XMP_Uns32 length, bool copyData = true) override;
  void ParseFile(XMPStream* stream, XMP_Int64 length) override;
  XMP_Uns32 UpdateMemory(const void** block) override;
  XMP_Uns32 UpdateFile(XMPStream* source, XMPStream* destination) override;

  void Reset();

 private:
  struct Record {
    bool changed = false;
    bool fileBased = false;
    XMP_Uns16 id = 0;
    XMP_Uns32 dataLength = 0;
    const XMP_Uns8* data = nullptr;  // into the block, or owned below
    XMP_Uns32 dataOffset = 0;
    std::string name;  // the name field's bytes (length byte first); empty for no name
    std::unique_ptr<std::vector<XMP_Uns8>> owned;
  };
  struct OtherResource {
    XMP_Uns32 offset = 0;  // of the whole block
    XMP_Uns32 length = 0;
  };

  bool changed = false;
  bool legacyDeleted = false;
  bool memParsed = false;
  bool fileParsed = false;
  std::vector<XMP_Uns8> ownedBlock;
  const XMP_Uns8* blockData = nullptr;
  XMP_Uns32 blockLength = 0;
  std::map<XMP_Uns16, Record> resourceMap;
  std::list<OtherResource> others;
};
