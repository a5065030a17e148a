// The ordered opcode list of one processing stage, with its stream format:
// a big-endian count, then per opcode its id, minimum version, flags,
// parameter byte count and parameters.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_negative;
class dng_stream;

class dng_opcode_sequence {
 public:
  explicit dng_opcode_sequence(uint32 stage) : fStage(stage) {}
  ~dng_opcode_sequence() = default;
  dng_opcode_sequence(const dng_opcode_sequence&) = delete;
  dng_opcode_sequence& operator=(const dng_opcode_sequence&) = delete;

  uint32 Stage() const { return fStage; }
  uint32 Count() const { return static_cast<uint32>(fList.size()); }
  bool IsEmpty() const { return fList.empty(); }
  bool NotEmpty() const { return !fList.empty(); }
  dng_opcode& Entry(uint32 index) { return *fList[index]; }
  const dng_opcode& Entry(uint32 index) const { return *fList[index]; }
  bool HasPrivateOpcode() const { return fAlwaysApply; }

  // Stamps the stage; an opcode of id 0 makes the list private.
  void Append(std::unique_ptr<dng_opcode> opcode);
  void Clear();
  void Swap(dng_opcode_sequence& other);

  // The newest minimum version, skipping optional opcodes unless asked.
  uint32 MinVersion(bool includeOptional) const;
  // Holds a private opcode, which cannot be written and must run.
  bool AlwaysApply() const { return !fList.empty() && fAlwaysApply; }

  // Each record is read from a stream of its own bytes, so an opcode cannot
  // read into its neighbour; the records must fill exactly byteCount bytes.
  void Parse(dng_host& host, dng_stream& stream, uint32 byteCount, uint64 streamOffset);
  // None for an empty list; program error for a private one.
  std::unique_ptr<dng_memory_block> Spool(dng_host& host) const;
  void FingerprintData(dng_stream& stream) const;

  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image);

 private:
  std::vector<std::unique_ptr<dng_opcode>> fList;
  bool fAlwaysApply = false;
  uint32 fStage;
};
