/*
 * Parses IPTC data sets from a memory block into an ordered container keyed by record and data set
 * number, and lets a writer edit and reassemble them. Parsed entries point into the block, while
 * edited ones own their bytes. The utf8 flag says how all text in the container is encoded: the
 * getter converts local text on request, and the first SetDataSet converts everything at once.
 * UpdateMemory then builds a new block and parses it again, so that entries point into it.
 * Separate functions compute and compare an MD5 digest of such a block.
 */
#include "xmp/IPTC_Manager.h"

#include <cstring>
#include <new>

#include "xmp/MD5.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace iptc_detail {

constexpr XMP_Uns32 kUTF8MarkerKey = 1090;  // 1:90, coded character set
constexpr XMP_Uns32 kVersionKey = 2000;     // 2:0, record version
constexpr XMP_Uns8 kUTF8Escape[3] = {0x1B, 0x25, 0x47};

// Data set numbers stay below 256, so keys of different records can't collide, and key order is
// record order, then data set order. 2:25 becomes 2025.
XMP_Uns32 KeyOf(XMP_Uns8 record, XMP_Uns8 dataSet) { return XMP_Uns32(record) * 1000 + dataSet; }

// Says whether several values may exist under one number. ParseMemory spells out the same
// condition, so the two must change together.
bool IsRepeatable(const KnownDataSet& row) {
  return row.mapForm == kIPTC_MapArray || row.id == kIPTC_SubjectCode || row.id == kIPTC_Creator;
}

// The string object itself sits on the heap, so a pointer to its characters survives moving the
// unique_ptr, even for short text that a string stores inside itself.
std::unique_ptr<std::string> OwnedCopy(const void* data, std::size_t length) {
  try {
    return std::make_unique<std::string>(static_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    XMP_Throw("Out of memory", kXMPErr_NoMemory);
  }
}

void PutDataSet(std::vector<XMP_Uns8>* out, XMP_Uns8 record, XMP_Uns8 dataSet, const XMP_Uns8* data,
                XMP_Uns32 length) {
  out->push_back(0x1C);
  out->push_back(record);
  out->push_back(dataSet);
  // The top bit of the two-byte length marks the extended form, which leaves 32767 as the largest
  // plain length. Here 0x80 0x04 announces four length bytes: 40000 is written as 80 04 00 00 9C
  // 40, making the header 9 bytes, not 5.
  if (length > 32767) {
    const XMP_Uns8 extended[6] = {0x80,
                                  0x04,
                                  XMP_Uns8(length >> 24),
                                  XMP_Uns8(length >> 16),
                                  XMP_Uns8(length >> 8),
                                  XMP_Uns8(length)};
    out->insert(out->end(), extended, extended + 6);
  } else {
    out->push_back(XMP_Uns8(length >> 8));
    out->push_back(XMP_Uns8(length));
  }
  if (length != 0) out->insert(out->end(), data, data + length);
}

}  // namespace iptc_detail

using namespace iptc_detail;

// Each row gives the number, how it maps to XMP, the longest value in bytes that SetDataSet
// stores, and the XMP namespace and property where there is one. Rows must stay in ascending order
// and end with the 255 row, because FindKnownDataSet relies on both.
const KnownDataSet kKnownDataSets[] = {
    {3, kIPTC_UnmappedText, 67, nullptr, nullptr},
    {4, kIPTC_MapSpecial, 68, kXMP_NS_IPTCCore, "IntellectualGenre"},
    {5, kIPTC_MapLangAlt, 64, kXMP_NS_DC, "title"},
    {7, kIPTC_UnmappedText, 64, nullptr, nullptr},
    {8, kIPTC_UnmappedText, 2, nullptr, nullptr},
    {10, kIPTC_MapSimple, 1, kXMP_NS_Gravenmor, "Urgency"},
    {12, kIPTC_MapSpecial, 236, kXMP_NS_IPTCCore, "SubjectCode"},
    {15, kIPTC_MapSimple, 3, kXMP_NS_Gravenmor, "Category"},
    {20, kIPTC_MapArray, 32, kXMP_NS_Gravenmor, "SupplementalCategories"},
    {22, kIPTC_UnmappedText, 32, nullptr, nullptr},
    {25, kIPTC_MapArray, 64, kXMP_NS_DC, "subject"},
    {26, kIPTC_UnmappedText, 3, nullptr, nullptr},
    {27, kIPTC_UnmappedText, 64, nullptr, nullptr},
    {30, kIPTC_UnmappedText, 8, nullptr, nullptr},
    {35, kIPTC_UnmappedText, 11, nullptr, nullptr},
    {37, kIPTC_UnmappedText, 8, nullptr, nullptr},
    {38, kIPTC_UnmappedText, 11, nullptr, nullptr},
    {40, kIPTC_MapSimple, 256, kXMP_NS_Gravenmor, "Instructions"},
    {42, kIPTC_UnmappedText, 2, nullptr, nullptr},
    {45, kIPTC_UnmappedText, 10, nullptr, nullptr},
    {47, kIPTC_UnmappedText, 8, nullptr, nullptr},
    {50, kIPTC_UnmappedText, 8, nullptr, nullptr},
    {55, kIPTC_MapSpecial, 8, kXMP_NS_Gravenmor, "DateCreated"},
    {60, kIPTC_UnmappedText, 11, nullptr, nullptr},
    {62, kIPTC_Map3Way, 8, nullptr, nullptr},
    {63, kIPTC_UnmappedText, 11, nullptr, nullptr},
    {65, kIPTC_UnmappedText, 32, nullptr, nullptr},
    {70, kIPTC_UnmappedText, 10, nullptr, nullptr},
    {75, kIPTC_UnmappedText, 1, nullptr, nullptr},
    {80, kIPTC_Map3Way, 32, nullptr, nullptr},
    {85, kIPTC_MapSimple, 32, kXMP_NS_Gravenmor, "AuthorsPosition"},
    {90, kIPTC_MapSimple, 32, kXMP_NS_Gravenmor, "City"},
    {92, kIPTC_MapSimple, 32, kXMP_NS_IPTCCore, "Location"},
    {95, kIPTC_MapSimple, 32, kXMP_NS_Gravenmor, "State"},
    {100, kIPTC_MapSimple, 3, kXMP_NS_IPTCCore, "CountryCode"},
    {101, kIPTC_MapSimple, 64, kXMP_NS_Gravenmor, "Country"},
    {103, kIPTC_MapSimple, 32, kXMP_NS_Gravenmor, "TransmissionReference"},
    {105, kIPTC_MapSimple, 256, kXMP_NS_Gravenmor, "Headline"},
    {110, kIPTC_MapSimple, 32, kXMP_NS_Gravenmor, "Credit"},
    {115, kIPTC_MapSimple, 32, kXMP_NS_Gravenmor, "Source"},
    {116, kIPTC_Map3Way, 128, nullptr, nullptr},
    {118, kIPTC_UnmappedText, 128, nullptr, nullptr},
    {120, kIPTC_Map3Way, 2000, nullptr, nullptr},
    {122, kIPTC_MapSimple, 32, kXMP_NS_Gravenmor, "CaptionWriter"},
    {125, kIPTC_UnmappedBin, 7360, nullptr, nullptr},
    {130, kIPTC_UnmappedText, 2, nullptr, nullptr},
    {131, kIPTC_UnmappedText, 1, nullptr, nullptr},
    {135, kIPTC_UnmappedText, 3, nullptr, nullptr},
    {150, kIPTC_UnmappedText, 2, nullptr, nullptr},
    {151, kIPTC_UnmappedText, 6, nullptr, nullptr},
    {152, kIPTC_UnmappedText, 2, nullptr, nullptr},
    {153, kIPTC_UnmappedText, 6, nullptr, nullptr},
    {154, kIPTC_UnmappedText, 64, nullptr, nullptr},
    {200, kIPTC_UnmappedBin, 2, nullptr, nullptr},
    {201, kIPTC_UnmappedBin, 2, nullptr, nullptr},
    {202, kIPTC_UnmappedBin, 256000, nullptr, nullptr},
    {255, kIPTC_UnmappedBin, 0, nullptr, nullptr},
};

// Returns null for numbers not in the table. Looking for 6 passes 3, 4 and 5 and stops at 7; 255
// itself is the end mark and is not found.
const KnownDataSet* FindKnownDataSet(XMP_Uns8 id) {
  for (const KnownDataSet* row = kKnownDataSets; row->id != 255; ++row) {
    if (row->id == id) return row;
    if (row->id > id) break;
  }
  return nullptr;
}

// ------------------------------------------------------------------ manager

void IPTC_Manager::ParseMemory(const void* data, XMP_Uns32 length, bool copyData) {
  // The old contents go first, so when one of the checks below throws, the manager is left without
  // data sets.
  dataSets.clear();
  ownedBlock.clear();
  ownedBlock.shrink_to_fit();
  blockData = nullptr;
  blockLength = 0;
  changed = false;
  if (length == 0) return;
  const auto* bytes = static_cast<const XMP_Uns8*>(data);
  if (bytes[0] != 0x1C) XMP_Throw("Not valid IPTC, no leading 0x1C", kXMPErr_BadIPTC);
  if (length > kIPTC_MaxMemoryBlock)
    XMP_Throw("Outrageous length for memory-based IPTC", kXMPErr_BadIPTC);
  if (copyData) {
    try {
      ownedBlock.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
      XMP_Throw("Out of memory", kXMPErr_NoMemory);
    }
    // Entries will point into whichever buffer is used here. Without a copy, the caller's memory
    // has to outlive them.
    bytes = ownedBlock.data();
  }
  blockData = bytes;
  blockLength = length;
  utf8 = false;

  const XMP_Uns8* end = bytes + length;
  const XMP_Uns8* p = bytes;
  // Five bytes is the shortest data set: the 0x1C marker, record, number and a two-byte length.
  // Damage or stray bytes end the loop quietly, and what was read before is kept.
  while (end - p >= 5) {
    if (p[0] != 0x1C) break;
    const XMP_Uns8 record = p[1];
    const XMP_Uns8 dataSet = p[2];
    XMP_Uns32 dataLength = (XMP_Uns32(p[3]) << 8) | p[4];
    p += 5;
    if ((dataLength & 0x8000) != 0) {
      // In the extended form the low 15 bits count the length bytes that follow. 0x8004 means the
      // next four bytes hold the real length; more than four would not fit in 32 bits.
      const XMP_Uns32 lengthBytes = dataLength & 0x7FFF;
      if (lengthBytes < 1 || lengthBytes > 4 || XMP_Uns32(end - p) < lengthBytes) break;
      dataLength = 0;
      for (XMP_Uns32 i = 0; i < lengthBytes; ++i) dataLength = (dataLength << 8) | *p++;
    }
    // Compared with what remains, not added to p, so a huge length can't overflow the pointer.
    if (dataLength > XMP_Uns32(end - p)) break;

    // Text is not converted here, so the flag also governs data sets that came before the marker.
    if (record == 1 && dataSet == 90 && dataLength == 3 && std::memcmp(p, kUTF8Escape, 3) == 0)
      utf8 = true;
    const XMP_Uns32 key = KeyOf(record, dataSet);
    Entry entry{DataSetInfo{record, dataSet, dataLength, p}, nullptr};
    const KnownDataSet* row = FindKnownDataSet(dataSet);
    auto existing = dataSets.find(key);
    // Two 2:25 values both stay, in block order, while a second 2:90 replaces the first. Numbers
    // missing from the table keep all their occurrences, since nothing says they are single.
    if (row != nullptr && row->mapForm != kIPTC_MapArray && dataSet != kIPTC_SubjectCode &&
        dataSet != kIPTC_Creator && existing != dataSets.end()) {
      existing->second = std::move(entry);  // the last occurrence wins
    } else {
      dataSets.emplace(key, std::move(entry));
    }
    p += dataLength;
  }
}

// Looks at record 2 alone and returns how many values the number has. An index past the end gives
// 0 as well, so with two values, asking for index 2 looks the same as having none. The info points
// into storage owned by the entry or block.
std::size_t IPTC_Manager::GetDataSet(XMP_Uns8 id, DataSetInfo* info, std::size_t which) const {
  const auto [first, last] = dataSets.equal_range(KeyOf(2, id));
  const std::size_t count = std::size_t(std::distance(first, last));
  if (which >= count) return 0;
  if (info != nullptr) *info = std::next(first, long(which))->second.info;
  return count;
}

std::size_t IPTC_Manager::GetDataSetUTF8(XMP_Uns8 id, std::string* text, std::size_t which) const {
  // Cleared first, so the caller gets an empty string when nothing is found.
  if (text != nullptr) text->clear();
  DataSetInfo info;
  const std::size_t count = GetDataSet(id, &info, which);
  if (count != 0 && text != nullptr) {
    if (utf8) {
      text->assign(reinterpret_cast<const char*>(info.data), info.length);
    } else {
      *text = LocalTextToUTF8(info.data, info.length);
    }
  }
  return count;
}

// ------------------------------------------------------------------ reader

void IPTC_Reader::SetDataSet(XMP_Uns8, const void*, XMP_Uns32, long) {
  // The reader can't be edited, so the three methods here throw.
  XMP_Throw("Not appropriate for IPTC_Reader", kXMPErr_InternalFailure);
}
void IPTC_Reader::DeleteDataSet(XMP_Uns8, long) {
  XMP_Throw("Not appropriate for IPTC_Reader", kXMPErr_InternalFailure);
}
void IPTC_Reader::UpdateMemory() {
  XMP_Throw("Not appropriate for IPTC_Reader", kXMPErr_InternalFailure);
}

// ------------------------------------------------------------------ writer

void IPTC_Writer::ConvertToUTF8() {
  for (auto& [key, entry] : dataSets) {
    auto converted = OwnedCopy("", 0);
    *converted = LocalTextToUTF8(entry.info.data, entry.info.length);
    entry.owned = std::move(converted);
    entry.info.data = reinterpret_cast<const XMP_Uns8*>(entry.owned->data());
    entry.info.length = XMP_Uns32(entry.owned->size());
  }
  utf8 = true;
}

void IPTC_Writer::SetDataSet(XMP_Uns8 id, const void* bytes, XMP_Uns32 length, long which) {
  const KnownDataSet* row = FindKnownDataSet(id);
  if (row == nullptr) XMP_Throw("Can only set known IPTC DataSets", kXMPErr_InternalFailure);
  // New text is taken to be UTF-8, so the existing entries must be too before the new one joins
  // them.
  if (!utf8) ConvertToUTF8();

  const auto* text = static_cast<const XMP_Uns8*>(bytes);
  // text[length] is the first byte cut off. If it continues a character, length moves back to the
  // lead byte, which is then cut as well. With a limit of 3 and the bytes 61 62 C3 A9, the cut at
  // A9 backs up to C3 and leaves 2 bytes.
  if (length > XMP_Uns32(row->maxBytes)) {
    length = XMP_Uns32(row->maxBytes);
    // Never split a character: back up to its lead byte.
    if (length > 0 && (text[length] & 0xC0) == 0x80) {
      while (length > 0 && (text[length] & 0xC0) != 0xC0) --length;
    }
  }

  const XMP_Uns32 key = KeyOf(2, id);
  const auto [first, last] = dataSets.equal_range(key);
  const long count = long(std::distance(first, last));
  auto target = dataSets.end();
  if (IsRepeatable(*row)) {
    // A negative index appends, as does one equal to count. With two values, 1 replaces the
    // second, 2 or -1 adds a third, and 3 throws.
    if (which < 0) which = count;
    if (which > count) XMP_Throw("Invalid index for IPTC DataSet", kXMPErr_BadParam);
    if (which < count) target = std::next(first, which);
  } else {
    // For a single-valued data set, 0 and negative indexes both mean the one value, which is
    // replaced or created.
    if (which > 0) XMP_Throw("Non-repeatable IPTC DataSet", kXMPErr_BadParam);
    if (count > 0) target = first;
  }

  if (target != dataSets.end()) {
    const DataSetInfo& old = target->second.info;
    // An identical value, compared after truncation, leaves the changed flag alone, so
    // UpdateMemory has nothing to do on its account.
    if (old.length == length && (length == 0 || std::memcmp(old.data, text, length) == 0)) return;
  }
  // Copied before the old entry is overwritten, so bytes may point into that entry.
  auto copy = OwnedCopy(text, length);
  DataSetInfo info{2, id, length, reinterpret_cast<const XMP_Uns8*>(copy->data())};
  if (target != dataSets.end()) {
    target->second = Entry{info, std::move(copy)};
  } else {
    // The hint puts the new value after the others with the same key, so its index is the old
    // count.
    dataSets.emplace_hint(last, key, Entry{info, std::move(copy)});
  }
  changed = true;
}

// A negative index removes all values of the number; otherwise one goes and later ones move down
// by one. A missing number or too high an index is ignored, and changed is set only when something
// was removed.
void IPTC_Writer::DeleteDataSet(XMP_Uns8 id, long which) {
  const auto [first, last] = dataSets.equal_range(KeyOf(2, id));
  if (first == last) return;
  if (which < 0) {
    dataSets.erase(first, last);
    changed = true;
    return;
  }
  if (which >= long(std::distance(first, last))) return;
  dataSets.erase(std::next(first, which));
  changed = true;
}

void IPTC_Writer::UpdateMemory() {
  if (!changed) return;
  // Seven bytes are the version data set, a 5-byte header and 2 of data; eight are the UTF-8
  // marker, 5 and 3. Both are written afresh below, so the loop skips the parsed ones. Values over
  // 32767 bytes need 4 more header bytes.
  std::uint64_t size = 7 + (utf8 ? 8 : 0);
  for (const auto& [key, entry] : dataSets) {
    if (key == kUTF8MarkerKey || key == kVersionKey) continue;
    size += 5 + entry.info.length + (entry.info.length > 32767 ? 4 : 0);
  }
  std::vector<XMP_Uns8> fresh;
  try {
    fresh.reserve(std::size_t(size));
  } catch (const std::bad_alloc&) {
    XMP_Throw("Out of memory", kXMPErr_NoMemory);
  }
  // Writes the entries in key order, so data sets come out sorted by number while repeated ones
  // keep their order.
  auto putRange = [&](XMP_Uns32 fromKey, XMP_Uns32 toKey) {  // [fromKey, toKey)
    for (auto it = dataSets.lower_bound(fromKey); it != dataSets.end() && it->first < toKey; ++it) {
      if (it->first == kUTF8MarkerKey || it->first == kVersionKey) continue;
      const DataSetInfo& info = it->second.info;
      PutDataSet(&fresh, info.record, info.dataSet, info.data, info.length);
    }
  };
  // The ranges leave gaps for the two generated data sets: the marker goes ahead of the rest of
  // record 1, and the version ahead of the rest of record 2.
  putRange(0, 1000);
  if (utf8) PutDataSet(&fresh, 1, 90, kUTF8Escape, 3);
  putRange(1000, 2000);
  const XMP_Uns8 version[2] = {0, XMP_Uns8(utf8 ? 4 : 2)};
  PutDataSet(&fresh, 2, 0, version, 2);
  putRange(2000, 0xFFFFFFFFu);
  if (fresh.size() > size) XMP_Throw("Buffer overrun", kXMPErr_InternalFailure);

  std::vector<XMP_Uns8> adopted = std::move(fresh);
  const bool wasUTF8 = utf8;
  // ParseMemory drops the entries and empties ownedBlock, so this has to wait until all values are
  // copied, and the new buffer is stored afterwards. Moving a vector keeps its buffer address, so
  // the fresh entries stay valid, but pointers obtained earlier from GetDataSet do not.
  ParseMemory(adopted.data(), XMP_Uns32(adopted.size()), false);
  ownedBlock = std::move(adopted);
  utf8 = wasUTF8;
}

// ------------------------------------------------------------------ digest

void ComputeIPTCDigest(const void* data, XMP_Uns32 length, XMP_Uns8 digest[16]) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, data, length);
  MD5Final(digest, &context);
}

// Returns 1 for a match and 0 for a difference. storedDigest must point to 16 readable bytes.
int CheckIPTCDigest(const void* data, XMP_Uns32 length, const void* storedDigest) {
  XMP_Uns8 digest[16];
  ComputeIPTCDigest(data, length, digest);
  return std::memcmp(digest, storedDigest, 16) == 0 ? 1 : 0;
}
