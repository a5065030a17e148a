/*
 * Holds an ordered list of opcodes, reads and writes its big-endian byte form, and runs it on an
 * image. Parse cuts the bytes into bounded records and has the host turn each into an opcode;
 * Spool writes the same layout back.
 */
#include "dng/foundation/dng_opcode_list.h"

#include <algorithm>
#include <utility>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"

void dng_opcode_sequence::Append(std::unique_ptr<dng_opcode> opcode) {
  if (opcode->OpcodeID() == dngOpcode_Private) fAlwaysApply = true;
  opcode->SetStage(fStage);
  fList.push_back(std::move(opcode));
}

void dng_opcode_sequence::Clear() {
  fList.clear();
  // The stage is kept, so opcodes appended later are still stamped with it.
  fAlwaysApply = false;
}

void dng_opcode_sequence::Swap(dng_opcode_sequence& other) {
  fList.swap(other.fList);
  std::swap(fAlwaysApply, other.fAlwaysApply);
  std::swap(fStage, other.fStage);
}

uint32 dng_opcode_sequence::MinVersion(bool includeOptional) const {
  uint32 result = 0;
  for (const auto& opcode : fList) {
    // An empty list, or one whose opcodes are all skipped, yields 0.
    if (includeOptional || !opcode->Optional()) result = std::max(result, opcode->MinVersion());
  }
  return result;
}

void dng_opcode_sequence::Parse(dng_host& host, dng_stream& stream, uint32 byteCount, uint64 streamOffset) {
  Clear();
  TempBigEndian bigEndian(stream);
  stream.SeekForRead(streamOffset);
  const uint64 end = streamOffset + byteCount;
  const uint32 count = stream.ReadUInt32();
  for (uint32 index = 0; index < count; ++index) {
    const uint64 recordStart = stream.Position();
    const uint32 opcodeID = stream.ReadUInt32();
    // The record handed to the opcode starts after the ID: 8 bytes of version and flags, the
    // 4-byte size, then the parameters. A size of 20 makes 32 bytes.
    const uint64 headerStart = stream.Position();
    stream.Skip(8);
    const uint32 paramSize = stream.ReadUInt32();
    // 64-bit: header plus parameters must lie inside this list's bytes and
    // inside the stream before any of them is copied.
    const uint64 recordEnd = stream.Position() + uint64(paramSize);
    // Also stops an inflated count, since a record may not start at or beyond the end.
    if (recordEnd > end || recordEnd > stream.Length() || recordStart >= end) {
      dng_throw_bad_format("Error parsing opcode list");
    }
    const uint64 recordSize = recordEnd - headerStart;
    auto bytes = host.Allocate(recordSize);
    stream.SeekForRead(headerStart);
    stream.ReadBytes(bytes->Buffer(), static_cast<uint32>(recordSize));
    const uint64 original = stream.OffsetInOriginalFile() == kDNGStreamInvalidOffset
                                ? kDNGStreamInvalidOffset
                                : stream.OffsetInOriginalFile() + headerStart;
    dng_stream record(bytes->Buffer(), static_cast<uint32>(recordSize), original);
    record.SetBigEndian();
    Append(host.MakeOpcode(opcodeID, record));
  }
  // Leftover bytes are an error too; an empty list must be exactly the 4 bytes of its count.
  if (stream.Position() != end) dng_throw_bad_format("Error parsing opcode list");
}

std::unique_ptr<dng_memory_block> dng_opcode_sequence::Spool(dng_host& host) const {
  if (fList.empty()) return nullptr;
  if (fAlwaysApply) dng_throw_program_error("Cannot spool a private opcode");
  dng_memory_stream stream(host.Allocator());
  stream.SetBigEndian();
  stream.WriteUInt32(Count());
  for (const auto& opcode : fList) {
    stream.WriteUInt32(opcode->OpcodeID());
    stream.WriteUInt32(opcode->MinVersion());
    stream.WriteUInt32(opcode->Flags());
    // PutData has to write the parameter byte count first, because Parse expects it right after
    // the flags.
    opcode->PutData(stream);
  }
  stream.Flush();
  return stream.CopyToMemoryBlock(host.Allocator());
}

void dng_opcode_sequence::FingerprintData(dng_stream& stream) const {
  if (fList.empty()) return;
  stream.WriteUInt32(Count());
  for (const auto& opcode : fList) {
    stream.WriteUInt32(opcode->OpcodeID());
    stream.WriteUInt32(opcode->MinVersion());
    stream.WriteUInt32(opcode->Flags());
    // Private opcodes contribute only their ID, version and flags.
    if (opcode->OpcodeID() != dngOpcode_Private) opcode->PutData(stream);
  }
}

void dng_opcode_sequence::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  for (const auto& opcode : fList) {
    // List order matters: an opcode may replace the image, and the next one works on that result.
    if (opcode->AboutToApply(host, negative)) opcode->Apply(host, negative, image);
  }
}
