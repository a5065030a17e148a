/*
 * Parses a run of tagged resource blocks into a map keyed by id, answers lookups from it and, in
 * the writer, puts an edited run back together. Memory parses go through WalkBlocks and leave
 * records pointing into one block, either the caller's or an owned copy. ParseFile walks a stream
 * instead, loading the ids IsHeldResource accepts and noting offsets for the rest. After edits, a
 * memory parse is written by UpdateMemory and a file parse by UpdateFile; the writer throws on the
 * wrong pairing. It also keeps blocks with another signature, by offset and length, and writes
 * them after the map's records.
 */
#include "xmp/GVIR_Manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

namespace gvir_detail {

constexpr XMP_Uns32 kSignature8BIM = 0x3842494D;  // "8BIM"
// Held resources with a padded size above this are read straight from the stream in ParseFile, not
// through its read buffer.
constexpr XMP_Uns32 kLargeResource = 128 * 1024;

// High byte first: 0x04 0x24 gives 1060, the value of kGVIR_XMP.
XMP_Uns16 GetBE16(const XMP_Uns8* p) { return XMP_Uns16((p[0] << 8) | p[1]); }
// Bytes are widened before the shift, since a top byte of 0x80 or more shifted by 24 as a plain
// int would run into the sign bit. Callers must have checked that four bytes are readable.
XMP_Uns32 GetBE32(const XMP_Uns8* p) {
  return (XMP_Uns32(p[0]) << 24) | (XMP_Uns32(p[1]) << 16) | (XMP_Uns32(p[2]) << 8) | p[3];
}

// The name field: a length byte and the characters, padded to an even size.
XMP_Uns32 NameFieldSize(XMP_Uns8 nameLength) { return (XMP_Uns32(nameLength) + 2) & ~1u; }

// Only these resources are held in memory after a file parse; the others are
// copied from the file when it is written.
bool IsHeldResource(XMP_Uns16 id) {
  return id == kGVIR_IPTC || id == kGVIR_CopyrightFlag || id == kGVIR_CopyrightURL ||
         id == kGVIR_Exif || id == kGVIR_XMP || id == kGVIR_IPTCDigest;
}

// One block as WalkBlocks sees it. The pointers lead into the walked memory and own nothing, so
// whatever a visitor keeps lives no longer than that memory.
struct WalkedBlock {
  XMP_Uns32 signature;
  XMP_Uns16 id;
  const XMP_Uns8* name;  // the name field
  XMP_Uns32 nameSize;
  const XMP_Uns8* data;
  XMP_Uns32 dataLength;
  XMP_Uns32 blockOffset;
  XMP_Uns32 blockSize;  // including the data's padding byte
};

// Visits every complete block; a truncated or inconsistent one ends the walk.
template <typename Visit>
void WalkBlocks(const XMP_Uns8* start, XMP_Uns32 length, Visit visit) {
  const XMP_Uns8* end = start + length;
  const XMP_Uns8* p = start;
  // Twelve bytes is the smallest block: 4 for the signature, 2 for the id, 2 for an empty name
  // field and 4 for the data length.
  while (end - p >= 12) {
    WalkedBlock block{};
    block.blockOffset = XMP_Uns32(p - start);
    block.signature = GetBE32(p);
    block.id = GetBE16(p + 4);
    block.name = p + 6;
    block.nameSize = NameFieldSize(p[6]);
    // A long name can outrun the twelve bytes checked above, so the name field and the length
    // after it are checked again before GetBE32 reads there.
    if (XMP_Uns32(end - block.name) < block.nameSize + 4) return;
    const XMP_Uns8* lengthField = block.name + block.nameSize;
    block.dataLength = GetBE32(lengthField);
    block.data = lengthField + 4;
    if (block.dataLength > length || block.dataLength > XMP_Uns32(end - block.data)) return;
    const XMP_Uns32 padded = block.dataLength + (block.dataLength & 1);
    // The last block may lack its padding byte, so the step is clipped to the end. With 5 data
    // bytes and nothing after them, padded is 6 but blockSize comes to 12 + 5 = 17 for a nameless
    // block.
    const XMP_Uns8* next = block.data + std::min<XMP_Uns32>(padded, XMP_Uns32(end - block.data));
    block.blockSize = XMP_Uns32(next - p);
    visit(block);
    p = next;
  }
}

// Returns the pointer to parse from. Without a copy that is the caller's memory, which must then
// outlive the parsed records; with one it is the buffer of owned. The size cap applies to copies
// alone.
const XMP_Uns8* AdoptBlock(const void* data, XMP_Uns32 length, bool copyData,
                           std::vector<XMP_Uns8>* owned) {
  if (!copyData) return static_cast<const XMP_Uns8*>(data);
  if (length > kGVIR_MaxMemoryBlock)
    XMP_Throw("Outrageous length for memory-based GVIR", kXMPErr_BadPSIR);
  try {
    owned->assign(static_cast<const XMP_Uns8*>(data), static_cast<const XMP_Uns8*>(data) + length);
  } catch (const std::bad_alloc&) {
    XMP_Throw("Out of memory", kXMPErr_NoMemory);
  }
  return owned->data();
}

void PutBE16(std::vector<XMP_Uns8>* out, XMP_Uns16 v) {
  const XMP_Uns8 bytes[2] = {XMP_Uns8(v >> 8), XMP_Uns8(v)};
  out->insert(out->end(), bytes, bytes + 2);
}
void PutBE32(std::vector<XMP_Uns8>* out, XMP_Uns32 v) {
  const XMP_Uns8 bytes[4] = {XMP_Uns8(v >> 24), XMP_Uns8(v >> 16), XMP_Uns8(v >> 8), XMP_Uns8(v)};
  out->insert(out->end(), bytes, bytes + 4);
}

void WriteBE32(XMPStream* out, XMP_Uns32 v) {
  const XMP_Uns8 bytes[4] = {XMP_Uns8(v >> 24), XMP_Uns8(v >> 16), XMP_Uns8(v >> 8), XMP_Uns8(v)};
  out->Write(bytes, 4);
}

// The name field as written: length byte, characters, and a zero to even size.
std::string NameField(const std::string& stored) {
  // No name still takes two bytes in the block, a zero length and its padding.
  if (stored.empty()) return std::string(2, '\0');
  const XMP_Uns8 n = XMP_Uns8(stored[0]);
  // Takes the length byte and n characters, dropping any stored padding, which is then made
  // afresh. For n = 4 that is 5 bytes plus a zero, for n = 5 it is 6 bytes and no padding,
  // matching NameFieldSize.
  std::string field = stored.substr(0, std::size_t(n) + 1);
  if ((n & 1) == 0) field.push_back('\0');
  return field;
}

}  // namespace gvir_detail

using namespace gvir_detail;

// ------------------------------------------------------------------ reader

void GVIR_MemoryReader::ParseMemory(const void* data, XMP_Uns32 length, bool copyData) {
  // Old state goes before the new block is adopted, so if AdoptBlock throws the reader is left
  // empty, not half replaced. It also means data must not point into the reader's own buffer.
  ownedBlock.clear();
  ownedBlock.shrink_to_fit();
  blockData = nullptr;
  blockLength = 0;
  resourceMap.clear();
  if (length == 0) return;
  blockData = AdoptBlock(data, length, copyData, &ownedBlock);
  blockLength = length;
  WalkBlocks(blockData, blockLength, [&](const WalkedBlock& block) {
    if (block.signature != kSignature8BIM) return;
    // When an id occurs twice, the later block replaces the earlier one.
    resourceMap[block.id] =
        ResourceInfo{block.id, block.dataLength, block.data, XMP_Uns32(block.data - blockData)};
  });
}

bool GVIR_MemoryReader::GetResource(XMP_Uns16 id, ResourceInfo* info) const {
  const auto found = resourceMap.find(id);
  if (found == resourceMap.end()) return false;
  if (info != nullptr) *info = found->second;
  return true;
}

// The reader is memory-based and read-only, so this and the three methods below throw.
void GVIR_MemoryReader::SetResource(XMP_Uns16, const void*, XMP_Uns32) {
  XMP_Throw("Not appropriate for GVIR_Reader", kXMPErr_InternalFailure);
}
void GVIR_MemoryReader::DeleteResource(XMP_Uns16) {
  XMP_Throw("Not appropriate for GVIR_Reader", kXMPErr_InternalFailure);
}
void GVIR_MemoryReader::ParseFile(XMPStream*, XMP_Int64) {
  XMP_Throw("Not appropriate for GVIR_Reader", kXMPErr_InternalFailure);
}
XMP_Uns32 GVIR_MemoryReader::UpdateFile(XMPStream*, XMPStream*) {
  XMP_Throw("Not appropriate for GVIR_Reader", kXMPErr_InternalFailure);
}

// Hands back the block as parsed, with nothing rebuilt. After an empty parse that is a null
// pointer and length 0.
XMP_Uns32 GVIR_MemoryReader::UpdateMemory(const void** block) {
  if (block != nullptr) *block = blockData;
  return blockLength;
}

// ------------------------------------------------------------------ writer

void GVIR_FileWriter::Reset() {
  resourceMap.clear();
  others.clear();
  ownedBlock.clear();
  ownedBlock.shrink_to_fit();
  blockData = nullptr;
  blockLength = 0;
  // Clearing both parse flags lets one writer be reused for either source; each parse then sets
  // its own flag.
  changed = legacyDeleted = memParsed = fileParsed = false;
}

void GVIR_FileWriter::ParseMemory(const void* data, XMP_Uns32 length, bool copyData) {
  Reset();
  // Set before the test for length 0, so that an empty block also counts as a memory parse and
  // UpdateFile refuses it.
  memParsed = true;
  if (length == 0) return;
  blockData = AdoptBlock(data, length, copyData, &ownedBlock);
  blockLength = length;
  WalkBlocks(blockData, blockLength, [&](const WalkedBlock& block) {
    if (block.signature != kSignature8BIM) {
      // Offsets are relative to blockData, from which UpdateMemory later copies the whole block
      // unchanged.
      others.push_back(OtherResource{block.blockOffset, block.blockSize});
      return;
    }
    Record record;
    record.id = block.id;
    record.dataLength = block.dataLength;
    record.data = block.data;
    record.dataOffset = XMP_Uns32(block.data - blockData);
    // The stored string keeps the length byte in front, so NameField can rebuild the field. An
    // empty string stands for no name.
    if (block.name[0] != 0)
      record.name.assign(reinterpret_cast<const char*>(block.name), block.nameSize);
    resourceMap[block.id] = std::move(record);
  });
}

void GVIR_FileWriter::ParseFile(XMPStream* stream, XMP_Int64 length) {
  Reset();
  fileParsed = true;
  if (length <= 0) return;
  // The end is an absolute stream position, as are the offsets recorded below, so UpdateFile can
  // seek to them from the start of its source.
  const XMP_Int64 sectionEnd = stream->Seek(0, XMPStream::kSeekFromCurrent) + length;
  ReadBuffer buffer;
  buffer.windowPosition = stream->Seek(0, XMPStream::kSeekFromCurrent);
  buffer.Fill(stream);

  while (buffer.Position() < sectionEnd) {
    const XMP_Int64 blockStart = buffer.Position();
    // Running out of bytes ends the parse without an error, and the records gathered so far stay
    // in the map.
    if (!buffer.Ensure(stream, 12)) break;
    const XMP_Uns32 signature = GetBE32(buffer.current);
    const XMP_Uns16 id = GetBE16(buffer.current + 4);
    const XMP_Uns8 nameLength = buffer.current[6];
    const XMP_Uns32 nameSize = NameFieldSize(nameLength);
    buffer.current += 6;
    if (!buffer.Ensure(stream, nameSize + 4)) break;
    std::string name;
    if (nameLength > 0) name.assign(reinterpret_cast<const char*>(buffer.current), nameSize);
    buffer.current += nameSize;
    const XMP_Uns32 dataLength = GetBE32(buffer.current);
    buffer.current += 4;
    const XMP_Int64 dataOffset = buffer.Position();
    const XMP_Uns32 padded = dataLength + (dataLength & 1);
    // Computed in 64 bits, since a data length near the 32-bit limit would wrap. It may land one
    // byte past the section, which is what a missing final padding byte looks like.
    const XMP_Int64 next = dataOffset + XMP_Int64(dataLength) + (dataLength & 1);
    // A block reaching past the section is damaged; so is everything after it.
    if (next > sectionEnd + 1 || dataOffset > XMP_Int64(0xFFFFFFFFu)) break;

    if (signature != kSignature8BIM) {
      // The length is clipped to the section, so an absent padding byte is not counted and
      // UpdateFile won't copy a byte belonging to whatever follows.
      others.push_back(
          OtherResource{XMP_Uns32(blockStart), XMP_Uns32(std::min(next, sectionEnd) - blockStart)});
      buffer.MoveTo(stream, next);
      continue;
    }
    Record record;
    record.fileBased = true;
    record.id = id;
    record.dataLength = dataLength;
    // The cast loses nothing, because offsets above 32 bits ended the loop earlier.
    record.dataOffset = XMP_Uns32(dataOffset);
    record.name = std::move(name);
    if (IsHeldResource(id)) {
      try {
        // Never empty: an empty held resource still has a data pointer.
        record.owned = std::make_unique<std::vector<XMP_Uns8>>(std::max<XMP_Uns32>(dataLength, 1));
      } catch (const std::bad_alloc&) {
        XMP_Throw("Out of memory", kXMPErr_NoMemory);
      }
      // The direct read bypasses the buffer and moves the stream, so the buffer is refilled at the
      // next block before parsing goes on.
      if (padded > kLargeResource) {
        stream->Seek(dataOffset, XMPStream::kSeekFromStart);
        if (dataLength != 0) stream->Read(record.owned->data(), dataLength, true);
        buffer.FillAt(stream, next);
      } else {
        // The padding byte may be missing from the last block of a section.
        const XMP_Uns32 want = next <= sectionEnd ? padded : dataLength;
        // Leaving here drops the current record, as it enters the map at the end of the loop body.
        if (!buffer.Ensure(stream, want)) break;
        if (dataLength != 0) std::memcpy(record.owned->data(), buffer.current, dataLength);
        buffer.current += want;
      }
      record.data = record.owned->data();
    } else {
      // The record's data stays null, which tells UpdateFile to fetch the bytes from the source at
      // dataOffset.
      buffer.MoveTo(stream, next);
    }
    resourceMap[id] = std::move(record);
  }
}

// True means the id is present, not that its bytes are in memory: data is null for a resource left
// in the file. The pointer belongs to the writer and ends with the record's next change, deletion
// or reparse.
bool GVIR_FileWriter::GetResource(XMP_Uns16 id, ResourceInfo* info) const {
  const auto found = resourceMap.find(id);
  if (found == resourceMap.end()) return false;
  if (info != nullptr) {
    const Record& r = found->second;
    *info = ResourceInfo{r.id, r.dataLength, r.data, r.dataOffset};
  }
  return true;
}

void GVIR_FileWriter::SetResource(XMP_Uns16 id, const void* data, XMP_Uns32 length) {
  auto found = resourceMap.find(id);
  Record* record = nullptr;
  if (found != resourceMap.end()) {
    record = &found->second;
    // Setting identical bytes changes nothing and leaves the changed flags alone. A resource left
    // in the file has no bytes to compare, so setting it counts as a change.
    if (record->data != nullptr && record->dataLength == length &&
        (length == 0 || std::memcmp(record->data, data, length) == 0))
      return;
  }
  std::unique_ptr<std::vector<XMP_Uns8>> copy;
  try {
    // At least one byte is allocated even for length 0, because a null data pointer would make
    // UpdateFile copy from the source. The copy is also made before the map is touched, so running
    // out of memory here leaves the old value in place, and data may point into it.
    copy = std::make_unique<std::vector<XMP_Uns8>>(std::max<XMP_Uns32>(length, 1));
    if (length != 0) std::memcpy(copy->data(), data, length);
  } catch (const std::bad_alloc&) {
    XMP_Throw("Out of memory", kXMPErr_NoMemory);
  }
  if (record == nullptr) {
    record = &resourceMap[id];
    record->fileBased = fileParsed;
    record->id = id;
  }
  // Name and dataOffset keep their earlier values, so a replaced resource is written under its old
  // name.
  record->dataLength = length;
  record->owned = std::move(copy);
  record->data = record->owned->data();
  record->changed = true;
  changed = true;
}

void GVIR_FileWriter::DeleteResource(XMP_Uns16 id) {
  const auto found = resourceMap.find(id);
  if (found == resourceMap.end()) return;
  resourceMap.erase(found);
  changed = true;
  // The erased record can no longer show that it changed, so this flag remembers it for
  // IsLegacyChanged.
  if (id != kGVIR_XMP) legacyDeleted = true;
}

// Tells whether something other than the XMP resource was edited. After setting kGVIR_XMP alone,
// IsChanged is true and this is false.
bool GVIR_FileWriter::IsLegacyChanged() const {
  if (!changed) return false;
  if (legacyDeleted) return true;
  for (const auto& [id, record] : resourceMap)
    if (record.changed && id != kGVIR_XMP) return true;
  return false;
}

XMP_Uns32 GVIR_FileWriter::UpdateMemory(const void** block) {
  // After a file parse some records may have no bytes in memory, so no block can be built from
  // them.
  if (fileParsed) XMP_Throw("Not memory based", kXMPErr_EnforceFailure);
  std::uint64_t size = 0;
  for (const auto& [id, record] : resourceMap) {
    const XMP_Uns32 n = record.name.empty() ? 0 : XMP_Uns8(record.name[0]);
    // Twelve covers the fixed fields and an empty name. A 2-character name with 5 data bytes gives
    // 12 + 2 + 5 + 1 = 20. The 64-bit sum lets the limit check below see an overflow.
    size += 12 + (n & ~1u) + record.dataLength + (record.dataLength & 1);
  }
  for (const OtherResource& other : others) size += other.length;
  if (size > 0xFFFFFFFFu) XMP_Throw("Buffer overrun", kXMPErr_InternalFailure);

  std::vector<XMP_Uns8> fresh;
  try {
    fresh.reserve(std::size_t(size));
  } catch (const std::bad_alloc&) {
    XMP_Throw("Out of memory", kXMPErr_NoMemory);
  }
  // Blocks come out in ascending id order, not in the order parsed.
  for (const auto& [id, record] : resourceMap) {
    PutBE32(&fresh, kSignature8BIM);
    PutBE16(&fresh, id);
    const std::string name = NameField(record.name);
    fresh.insert(fresh.end(), name.begin(), name.end());
    PutBE32(&fresh, record.dataLength);
    if (record.dataLength != 0)
      fresh.insert(fresh.end(), record.data, record.data + record.dataLength);
    if ((record.dataLength & 1) != 0) fresh.push_back(0);
  }
  for (const OtherResource& other : others)
    fresh.insert(fresh.end(), blockData + other.offset, blockData + other.offset + other.length);
  if (fresh.size() > size) XMP_Throw("Buffer overrun", kXMPErr_InternalFailure);

  // The writer now reads its own new block; the old one (and the records
  // pointing into it) go.
  std::vector<XMP_Uns8> adopted = std::move(fresh);
  // ParseMemory resets the writer, clearing ownedBlock and the changed flags, so the new buffer is
  // handed over afterwards; assigned before, it would be freed while being parsed. Pointers
  // obtained earlier from GetResource no longer hold.
  ParseMemory(adopted.data(), XMP_Uns32(adopted.size()), false);
  ownedBlock = std::move(adopted);  // the vector's buffer does not move
  if (block != nullptr) *block = blockData;
  return blockLength;
}

XMP_Uns32 GVIR_FileWriter::UpdateFile(XMPStream* source, XMPStream* destination) {
  if (memParsed) XMP_Throw("Not file based", kXMPErr_EnforceFailure);
  // The total is known after the blocks are written, so a zero holds its place and is overwritten
  // at the end. The destination must therefore be seekable.
  const XMP_Int64 lengthAt = destination->Seek(0, XMPStream::kSeekFromCurrent);
  WriteBE32(destination, 0);
  std::uint64_t total = 0;
  for (const auto& [id, record] : resourceMap) {
    std::vector<XMP_Uns8> head;
    PutBE32(&head, kSignature8BIM);
    PutBE16(&head, id);
    const std::string name = NameField(record.name);
    head.insert(head.end(), name.begin(), name.end());
    PutBE32(&head, record.dataLength);
    destination->Write(head.data(), XMP_Uns32(head.size()));
    if (record.data != nullptr) {
      if (record.dataLength != 0) destination->Write(record.data, record.dataLength);
    } else {
      // The source must hold the same bytes at the same positions as the stream given to
      // ParseFile.
      source->Seek(record.dataOffset, XMPStream::kSeekFromStart);
      XIO::Copy(source, destination, record.dataLength);
    }
    if ((record.dataLength & 1) != 0) {
      const XMP_Uns8 pad = 0;
      destination->Write(&pad, 1);
    }
    total += head.size() + record.dataLength + (record.dataLength & 1);
  }
  // The writer's own state is left as it was: offsets still refer to the source, and IsChanged
  // keeps its value.
  for (const OtherResource& other : others) {
    source->Seek(other.offset, XMPStream::kSeekFromStart);
    XIO::Copy(source, destination, other.length);
    total += other.length;
  }
  // Checked after writing, so on this error the blocks are already in the destination and the
  // length field is still zero.
  if (total > 0xFFFFFFFFu) XMP_Throw("Image resources too large", kXMPErr_BadPSIR);
  destination->Seek(lengthAt, XMPStream::kSeekFromStart);
  WriteBE32(destination, XMP_Uns32(total));
  // Patching the length moved the position back, so it returns to the end for further writing. The
  // returned total leaves out the 4-byte length field.
  destination->Seek(0, XMPStream::kSeekFromEnd);
  return XMP_Uns32(total);
}
