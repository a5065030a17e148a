// A long pixel operation over a grid of cells: one step counter per cell
// (optionally a marked rectangle per cell), and the machinery to run it all
// at once, cell by cell with a progress callback that may cancel, or one
// step at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/draw/CPixGrid.h"

namespace Tarvo {

class CPixState : public CPixGrid {
 public:
  explicit CPixState(bool trackRects = false) : fTrackRects(trackRects) {}
  CPixState(const CRectL& area, const CRectL& cell, std::uint32_t initial, bool trackRects);
  CPixState(const CRectL& area, std::int32_t cellWidth, std::int32_t cellHeight, std::uint32_t initial,
            bool trackRects);
  CPixState(const CPixState&) = default;
  CPixState& operator=(const CPixState&) = default;

  void Reset() override;
  void SetGrid(const CRectL& area, const CRectL& cell) override;

  std::uint32_t GetCounter(std::int32_t column, std::int32_t row) const { return fCounters[Index(column, row)]; }
  void SetCounter(std::int32_t column, std::int32_t row, std::uint32_t value) { fCounters[Index(column, row)] = value; }
  void FillCounters(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows,
                    std::uint32_t value);
  void FillCounters(const CRectL& rect, std::uint32_t value);
  void RaiseCounters(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows,
                     std::uint32_t value);
  void LowerCounters(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows,
                     std::uint32_t value);
  void ComplementCounters(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows,
                          std::uint32_t value);

  void SetTrackRects(bool track);
  CRectL GetMarkedArea(std::int32_t column, std::int32_t row) const;
  void ClearMarkedArea(std::int32_t column, std::int32_t row);
  void MarkWholeCell(std::int32_t column, std::int32_t row);
  void SetMarkedArea(std::int32_t column, std::int32_t row, const CRectL& rect);
  void AddMarkedArea(std::int32_t column, std::int32_t row, const CRectL& rect);
  void ClipMarkedArea(std::int32_t column, std::int32_t row, const CRectL& rect);

 protected:
  std::size_t Index(std::int32_t column, std::int32_t row) const {
    return std::size_t(column) + std::size_t(row) * std::size_t(fColumns);
  }
  template <class Fn>
  void ForRange(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows, Fn fn) {
    for (std::int32_t r = row; r < row + rows; ++r)
      for (std::int32_t c = column; c < column + columns; ++c) fn(fCounters[Index(c, r)]);
  }

  std::vector<std::uint32_t> fCounters;
  std::vector<CRectL> fCellRects;
  bool fTrackRects = false;
};

class CPixProcess : public CPixState {
 public:
  // Answers whether to go on.
  using Callback = bool (*)(std::int32_t steps, void* user);

  CPixProcess() = default;
  CPixProcess(const CPixProcess&) = default;
  CPixProcess& operator=(const CPixProcess&) = default;

  virtual bool Progress(std::int32_t steps, Callback callback, void* user);
  virtual bool Step(std::int32_t column, std::int32_t row, std::int32_t& steps, bool flag, Callback callback,
                    void* user);
  virtual bool ProcessCell(std::int32_t column, std::int32_t row, std::int32_t& steps, Callback callback, void* user);
  virtual std::int32_t StepOnce(std::int32_t column, std::int32_t row, bool flag);
  virtual std::int32_t CompleteCell(std::int32_t column, std::int32_t row);
  virtual std::uint32_t GetCellSteps(std::int32_t column, std::int32_t row) { return GetCounter(column, row); }
  virtual std::int64_t GetCellRemaining(std::int32_t column, std::int32_t row) {
    return std::int64_t{GetCellStepCount(column, row)} - GetCellSteps(column, row);
  }
  virtual std::int32_t GetCellStepCount(std::int32_t, std::int32_t) { return fStepsPerCell; }
  virtual bool ProcessCells(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows,
                            std::int32_t& steps, Callback callback, void* user);
  virtual std::int32_t StepAnyCell(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows);
  virtual std::int64_t CompleteCells(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows);
  virtual std::int64_t SumCellSteps(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows);
  virtual std::int64_t SumCellRemaining(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows);
  virtual std::int64_t SumCellStepCounts(std::int32_t column, std::int32_t row, std::int32_t columns,
                                         std::int32_t rows);
  virtual bool ProcessAll(std::int32_t& steps, Callback callback, void* user);
  virtual std::int32_t StepAny();
  virtual std::int64_t CompleteAll();
  virtual std::int64_t SumSteps() { return SumCellSteps(0, 0, fColumns, fRows) + SumStepsExtra(); }
  virtual std::int64_t SumRemaining() { return SumCellRemaining(0, 0, fColumns, fRows) + SumRemainingExtra(); }
  virtual std::int64_t SumStepCounts() { return SumCellStepCounts(0, 0, fColumns, fRows) + SumStepCountsExtra(); }
  virtual bool FinishAll(std::int32_t&, Callback, void*) { return true; }
  virtual std::int32_t StepAnyExtra() { return 0; }
  virtual std::int64_t CompleteAllExtra() { return 0; }
  virtual std::int64_t SumStepsExtra() { return 0; }
  virtual std::int64_t SumRemainingExtra() { return 0; }
  virtual std::int64_t SumStepCountsExtra() { return 0; }

  std::int32_t GetStepsPerCell() const { return fStepsPerCell; }

 protected:
  std::int32_t fStepsPerCell = 0;
};

}  // namespace Tarvo
