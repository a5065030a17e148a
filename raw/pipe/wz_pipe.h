// The render pipe: an ordered chain of at most 100 stages run over one
// destination rectangle tile by tile, on one or several threads. The pipe
// chooses per stage whether it works on 16-bit or float buffers, converts
// where neighbours differ (scale 65535; signed 16-bit samples in the offset
// form), and alternates two per-thread buffers for stages that cannot work in
// place. Everything a tile step writes is indexed by the thread index, so the
// pipe takes no lock.
#pragma once

#include <array>
#include <memory>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

inline constexpr uint32 kWZMaxPipeStages = 100;

class wz_pipe : public dng_area_task {
 public:
  wz_pipe();
  ~wz_pipe() override;
  wz_pipe(const wz_pipe&) = delete;
  wz_pipe& operator=(const wz_pipe&) = delete;

  // Returns the stage's index. A 101st stage is deleted when owned and the
  // pipe stays as it was ("Pipe stage count overflow", program error).
  uint32 AppendStage(wz_pipe_stage* stage, bool owns);

  // Moves every stage of `from`, with its ownership, to the end of this
  // pipe (before either is prepared); `from` is left empty.
  void TakeStages(wz_pipe& from);

  uint32 StageCount() const { return fStageCount; }
  wz_pipe_stage* Stage(uint32 index) const { return index < fStageCount ? fStages[index] : nullptr; }

  // 0 lets the pipe search; otherwise the side of the tiles (multiple of 8, 32..512).
  void SetFixedTileSize(uint32 size) { fFixedTileSize = size; }
  // At most this many threads run the tiles (0: no limit of its own).
  void SetThreadLimit(uint32 threads) { fThreadLimit = threads; }

  // Kind 0 is taken as 16-bit; fallback 0 as the other working kind.
  void Prepare(dng_host& host, const dng_int_rect& dstArea, uint32 kind, uint32 fallbackKind);
  void Run(dng_host& host, const dng_int_rect& dstArea);
  void PrepareAndRun(dng_host& host, const dng_int_rect& dstArea, uint32 kind = wz_buffer_16,
                     uint32 fallbackKind = wz_buffer_none);

  // Called by a stage in its Prepare: reserves bytes (rounded up to 64, plus
  // 64) of per-thread scratch and returns the amount.
  uint32 ReserveScratch(uint32 bytes, const char* name);
  // Called while processing a tile: a 16-byte aligned slice of the thread's
  // scratch; beyond what the stages reserved is a program error.
  void* AcquireScratch(uint32 threadIndex, uint32 bytes, const char* name);
  uint32 ScratchUsed(uint32 threadIndex) const { return fScratchUsed[Slot(threadIndex)]; }
  void SetScratchUsed(uint32 threadIndex, uint32 used) { fScratchUsed[Slot(threadIndex)] = used; }

  // The sniffer of the tile the thread is processing, or null.
  dng_abort_sniffer* ThreadSniffer(uint32 threadIndex) const { return fThreadSniffer[Slot(threadIndex)]; }

  virtual dng_int_point ChooseTileSize();

  bool TilesMayChangeThreads() const override;

  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override {
    ProcessTile(threadIndex, tile, sniffer);
  }
  void ProcessTile(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer);

  // What the last Prepare chose, for callers and tests.
  const dng_int_rect& StageArea(uint32 index) const { return fStageAreas.at(index); }
  const dng_int_point& StageTileSize(uint32 index) const { return fStageTileSizes.at(index); }
  uint32 BufferKind(uint32 index) const { return fBufferKinds.at(index); }
  bool IsSigned(uint32 index) const { return fSigned.at(index); }
  uint32 ThreadCount() const { return fMaxThreads; }
  uint32 LargestScratch() const { return fScratchLargest; }

 private:
  static uint32 Slot(uint32 threadIndex);

  void ComputeStageAreas(const dng_int_rect& dstArea);
  void ChooseBufferKinds(uint32 kind, uint32 fallbackKind);
  void ChooseSignedness();
  void ComputeTileSizes(const dng_int_point& tileSize);
  void BufferBytes(uint64& a, uint64& b) const;
  uint64 BytesOfKind(uint32 kind, const dng_int_point& tileSize, uint32 planes) const;

  uint32 fStageCount = 0;
  uint32 fFixedTileSize = 0;
  uint32 fThreadLimit = 0;
  std::array<wz_pipe_stage*, kWZMaxPipeStages> fStages{};
  std::array<bool, kWZMaxPipeStages> fOwns{};
  std::array<dng_int_rect, kWZMaxPipeStages> fStageAreas{};
  std::array<dng_int_point, kWZMaxPipeStages> fStageTileSizes{};
  std::array<uint32, kWZMaxPipeStages> fBufferKinds{};
  std::array<bool, kWZMaxPipeStages> fSigned{};
  std::unique_ptr<dng_memory_block> fBlockA[kMaxMPThreads];
  std::unique_ptr<dng_memory_block> fBlockB[kMaxMPThreads];
  std::unique_ptr<dng_memory_block> fScratch[kMaxMPThreads];
  uint32 fScratchUsed[kMaxMPThreads] = {};
  uint64 fScratchReserving = 0;
  uint32 fScratchLargest = 0;
  dng_abort_sniffer* fThreadSniffer[kMaxMPThreads] = {};
};
