// IPTC IIM blocks: captions, keywords, credits and dates as a run of data
// sets. IPTC_Reader only reads; IPTC_Writer edits record 2 and rebuilds the
// block (always as UTF-8 once edited).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xmp/XMP_Const.h"

struct DataSetInfo {
  XMP_Uns8 record = 0;
  XMP_Uns8 dataSet = 0;
  XMP_Uns32 length = 0;
  const XMP_Uns8* data = nullptr;
};

enum IPTC_MapForm : XMP_Uns8 {
  kIPTC_MapSimple,
  kIPTC_MapLangAlt,
  kIPTC_MapArray,
  kIPTC_MapSpecial,
  kIPTC_Map3Way,
  kIPTC_UnmappedText,
  kIPTC_UnmappedBin,
};

struct KnownDataSet {
  XMP_Uns8 id;
  IPTC_MapForm mapForm;
  XMP_Int32 maxBytes;
  XMP_StringPtr xmpNS;
  XMP_StringPtr xmpProp;
};

// Record-2 data sets in ascending order, ending with a row numbered 255.
extern const KnownDataSet kKnownDataSets[];
const KnownDataSet* FindKnownDataSet(XMP_Uns8 id);

enum : XMP_Uns8 {
  kIPTC_IntellectualGenre = 4,
  kIPTC_Title = 5,
  kIPTC_SubjectCode = 12,
  kIPTC_DateCreated = 55,
  kIPTC_TimeCreated = 60,
  kIPTC_DigitalCreateDate = 62,
  kIPTC_DigitalCreateTime = 63,
  kIPTC_Creator = 80,
  kIPTC_CopyrightNotice = 116,
  kIPTC_Description = 120,
};

// Blocks above this size are refused.
inline constexpr XMP_Uns32 kIPTC_MaxMemoryBlock = 10 * 1024 * 1024;

class IPTC_Manager {
 public:
  virtual ~IPTC_Manager() = default;
  IPTC_Manager(const IPTC_Manager&) = delete;
  IPTC_Manager& operator=(const IPTC_Manager&) = delete;

  void ParseMemory(const void* data, XMP_Uns32 length, bool copyData = true);
  // Occurrences of record-2 data set id; info receives occurrence `which`.
  std::size_t GetDataSet(XMP_Uns8 id, DataSetInfo* info = nullptr, std::size_t which = 0) const;
  std::size_t GetDataSetUTF8(XMP_Uns8 id, std::string* utf8 = nullptr, std::size_t which = 0) const;

  // Occurrence -1 appends to a repeatable data set (or replaces the only one).
  virtual void SetDataSet(XMP_Uns8 id, const void* utf8, XMP_Uns32 length, long which = -1) = 0;
  // Occurrence -1 removes every occurrence.
  virtual void DeleteDataSet(XMP_Uns8 id, long which = -1) = 0;
  virtual bool IsChanged() const = 0;
  virtual void UpdateMemory() = 0;

  const XMP_Uns8* BlockData() const { return blockData; }
  XMP_Uns32 BlockLength() const { return blockLength; }
  bool IsUTF8() const { return utf8; }

 protected:
  IPTC_Manager() = default;

  struct Entry {
    DataSetInfo info;
    std::unique_ptr<std::string> owned;  // edited or converted values
  };
  // Key: record * 1000 + data set; occurrences of one key keep their order.
  std::multimap<XMP_Uns32, Entry> dataSets;
  const XMP_Uns8* blockData = nullptr;
  XMP_Uns32 blockLength = 0;
  bool changed = false;
  bool utf8 = false;
  std::vector<XMP_Uns8> ownedBlock;
};

class IPTC_Reader : public IPTC_Manager {
 public:
  IPTC_Reader() = default;
  void SetDataSet(XMP_Uns8 id, const void* utf8, XMP_Uns32 length, long which = -1) override;
  void DeleteDataSet(XMP_Uns8 id, long which = -1) override;
  bool IsChanged() const override { return false; }
  void UpdateMemory() override;
};

class IPTC_Writer : public IPTC_Manager {
 public:
  IPTC_Writer() = default;
  void SetDataSet(XMP_Uns8 id, const void* utf8, XMP_Uns32 length, long which = -1) override;
  void DeleteDataSet(XMP_Uns8 id, long which = -1) override;
  bool IsChanged() const override { return changed; }
  void UpdateMemory() override;
  void ConvertToUTF8();
};

void ComputeIPTCDigest(const void* data, XMP_Uns32 length, XMP_Uns8 digest[16]);
// 1 when the stored digest is the block's, 0 otherwise.
int CheckIPTCDigest(const void* data, XMP_Uns32 length, const void* storedDigest);
