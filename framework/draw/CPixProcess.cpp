#include "framework/draw/CPixProcess.h"

#include <algorithm>

namespace Tarvo {

namespace {
CRectL Intersection(const CRectL& a, const CRectL& b) {
  const CRectL r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
  return r.IsEmpty() ? CRectL(0, 0, 0, 0) : r;
}
}  // namespace

CPixState::CPixState(const CRectL& area, const CRectL& cell, std::uint32_t initial, bool trackRects)
    : fTrackRects(trackRects) {
  CPixState::SetGrid(area, cell);
  std::fill(fCounters.begin(), fCounters.end(), initial);
}

CPixState::CPixState(const CRectL& area, std::int32_t cellWidth, std::int32_t cellHeight, std::uint32_t initial,
                     bool trackRects)
    : fTrackRects(trackRects) {
  SetCells(area, cellWidth, cellHeight);
  std::fill(fCounters.begin(), fCounters.end(), initial);
}

void CPixState::Reset() {
  fCounters.clear();
  fCellRects.clear();
  CPixGrid::Reset();
}

void CPixState::SetGrid(const CRectL& area, const CRectL& cell) {
  CPixGrid::SetGrid(area, cell);
  const std::int64_t n = std::int64_t{fColumns} * fRows;
  fCounters.assign(n > 0 ? std::size_t(n) : 0, 0u);
  fCellRects.assign(n > 0 && fTrackRects ? std::size_t(n) : 0, CRectL(0, 0, 0, 0));
}

void CPixState::FillCounters(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows, std::uint32_t v) {
  if (columns > 0 && rows > 0) ForRange(c, r, columns, rows, [v](std::uint32_t& k) { k = v; });
}

void CPixState::FillCounters(const CRectL& rect, std::uint32_t value) {
  std::int32_t c, r, columns, rows;
  if (GetCellRange(rect, c, r, columns, rows)) FillCounters(c, r, columns, rows, value);
}

void CPixState::RaiseCounters(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows,
                              std::uint32_t v) {
  if (columns > 0 && rows > 0) ForRange(c, r, columns, rows, [v](std::uint32_t& k) { k = std::max(k, v); });
}

void CPixState::LowerCounters(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows,
                              std::uint32_t v) {
  if (columns > 0 && rows > 0) ForRange(c, r, columns, rows, [v](std::uint32_t& k) { k = std::min(k, v); });
}

void CPixState::ComplementCounters(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows,
                                   std::uint32_t v) {
  if (columns > 0 && rows > 0) ForRange(c, r, columns, rows, [v](std::uint32_t& k) { k = k > v ? 0 : v - k; });
}

void CPixState::SetTrackRects(bool track) {
  fTrackRects = track;
  fCellRects.assign(track ? fCounters.size() : 0, CRectL(0, 0, 0, 0));
}

CRectL CPixState::GetMarkedArea(std::int32_t c, std::int32_t r) const {
  return fTrackRects ? fCellRects[Index(c, r)] : CRectL(0, 0, 0, 0);
}

void CPixState::ClearMarkedArea(std::int32_t c, std::int32_t r) {
  if (fTrackRects) fCellRects[Index(c, r)] = CRectL(0, 0, 0, 0);
}

void CPixState::MarkWholeCell(std::int32_t c, std::int32_t r) {
  if (fTrackRects) fCellRects[Index(c, r)] = GetCellRect(c, r);
}

void CPixState::SetMarkedArea(std::int32_t c, std::int32_t r, const CRectL& rect) {
  if (fTrackRects) fCellRects[Index(c, r)] = Intersection(GetCellRect(c, r), rect);
}

void CPixState::AddMarkedArea(std::int32_t c, std::int32_t r, const CRectL& rect) {
  if (!fTrackRects) return;
  const CRectL add = Intersection(GetCellRect(c, r), rect);
  if (add.IsEmpty()) return;
  CRectL& marked = fCellRects[Index(c, r)];
  marked = marked.IsEmpty() ? add
                            : CRectL(std::min(marked.left, add.left), std::min(marked.top, add.top),
                                     std::max(marked.right, add.right), std::max(marked.bottom, add.bottom));
}

void CPixState::ClipMarkedArea(std::int32_t c, std::int32_t r, const CRectL& rect) {
  if (fTrackRects) fCellRects[Index(c, r)] = Intersection(fCellRects[Index(c, r)], rect);
}

bool CPixProcess::Progress(std::int32_t steps, Callback callback, void* user) {
  return callback ? callback(steps, user) : true;
}

bool CPixProcess::Step(std::int32_t column, std::int32_t row, std::int32_t& steps, bool, Callback callback,
                       void* user) {
  std::uint32_t& k = fCounters[Index(column, row)];
  if (k >= static_cast<std::uint32_t>(std::max(fStepsPerCell, 0))) return true;
  ++k;
  ++steps;
  return Progress(1, callback, user);
}

bool CPixProcess::ProcessCell(std::int32_t column, std::int32_t row, std::int32_t& steps, Callback callback,
                              void* user) {
  while (GetCellRemaining(column, row) > 0)
    if (!Step(column, row, steps, false, callback, user)) return false;
  return true;
}

std::int32_t CPixProcess::StepOnce(std::int32_t column, std::int32_t row, bool flag) {
  std::int32_t steps = 0;
  Step(column, row, steps, flag, nullptr, nullptr);
  return steps;
}

std::int32_t CPixProcess::CompleteCell(std::int32_t column, std::int32_t row) {
  std::int32_t total = 0;
  while (GetCellRemaining(column, row) > 0) {
    const std::int32_t done = StepOnce(column, row, false);
    if (done == 0) break;
    total += done;
  }
  return total;
}

bool CPixProcess::ProcessCells(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows,
                               std::int32_t& steps, Callback callback, void* user) {
  for (std::int32_t y = r; y < r + rows; ++y)
    for (std::int32_t x = c; x < c + columns; ++x)
      if (!ProcessCell(x, y, steps, callback, user)) return false;
  return true;
}

std::int32_t CPixProcess::StepAnyCell(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows) {
  for (std::int32_t y = r; y < r + rows; ++y)
    for (std::int32_t x = c; x < c + columns; ++x)
      if (const std::int32_t done = StepOnce(x, y, false)) return done;
  return 0;
}

std::int64_t CPixProcess::CompleteCells(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows) {
  std::int64_t total = 0;
  for (std::int32_t y = r; y < r + rows; ++y)
    for (std::int32_t x = c; x < c + columns; ++x) total += CompleteCell(x, y);
  return total;
}

#define TARVO_SUM(name, each)                                                                               \
  std::int64_t CPixProcess::name(std::int32_t c, std::int32_t r, std::int32_t columns, std::int32_t rows) { \
    std::int64_t total = 0;                                                                                 \
    for (std::int32_t y = r; y < r + rows; ++y)                                                             \
      for (std::int32_t x = c; x < c + columns; ++x) total += each(x, y);                                   \
    return total;                                                                                           \
  }
TARVO_SUM(SumCellSteps, GetCellSteps)
TARVO_SUM(SumCellRemaining, GetCellRemaining)
TARVO_SUM(SumCellStepCounts, GetCellStepCount)
#undef TARVO_SUM

bool CPixProcess::ProcessAll(std::int32_t& steps, Callback callback, void* user) {
  if (!ProcessCells(0, 0, fColumns, fRows, steps, callback, user)) return false;
  return FinishAll(steps, callback, user);
}

std::int32_t CPixProcess::StepAny() {
  const std::int32_t done = StepAnyCell(0, 0, fColumns, fRows);
  return done ? done : StepAnyExtra();
}

std::int64_t CPixProcess::CompleteAll() { return CompleteCells(0, 0, fColumns, fRows) + CompleteAllExtra(); }

}  // namespace Tarvo
