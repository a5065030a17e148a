// A dock host for the docking tests: records placed by location, and
// enclosures over plain panes, docked or floating, that count what they
// hear.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/core/text/CString.h"
#include "framework/widgets/CTabEnclosure.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CDockHost.h"
#include "framework/widgets/CTabRecord.h"
#include "framework/widgets/CTabStack.h"

namespace Tarvo::test {

// Stands in for the application side of docking: records live in the host, and a stack filling its
// docks has the host look them up by location. A record makes its pane on demand and counts each
// one, while the enclosure builds a real pane with a real stack inside it. Layout, redraw, growth
// and move notifications are only counted or stored, so tests read them back afterwards. Records
// must be added before the docks that should hold them are appended.
class TestRecord : public CTabRecord {
 public:
  TestRecord(std::string title, CPointL size, CPointL minimum, CPointL maximum) : fTitle(std::move(title)) {
    SetSizeLimits(size, minimum, maximum);
  }
  void GetTitle(CString& out) const override { out = CString(fTitle.c_str()); }
  CTabPane* MakePane(CTabDock* dock) override {
    ++made;
    return new CTabPane(this, dock, 0, CObjID());
  }
  int made = 0;

 private:
  std::string fTitle;
};

class TestHost : public CDockHost {
 public:
  bool CanTearOff() const override { return tearOff; }
  std::int32_t DockCount(std::int32_t) override { return docks; }
  // A linear search in which the first match wins, so two records at one location hide the later
  // one. Null means that no page exists at that position.
  CTabRecord* GetRecord(std::int32_t enclosure, std::int32_t dock, std::int32_t position) override {
    for (auto& r : records) {
      const CTabLocation& l = r->GetLocation();
      if (l.enclosure == enclosure && l.dock == dock && l.position == position) return r.get();
    }
    return nullptr;
  }
  // Counts up before returning, so with the initial 10 the first new enclosure is 11.
  std::int32_t NewEnclosure() override { return ++enclosures; }
  void PlaceEnclosure(std::int32_t enclosure, const CPointL& point) override { placed.push_back({enclosure, point}); }
  // A record of a page of height `h` that may range from `low` to `high`.
  TestRecord* Add(std::int32_t enclosure, std::int32_t dock, std::int32_t position, std::int32_t h,
                  std::int32_t low = 10, std::int32_t high = 100000, bool current = true) {
    // Titles follow the order of adding: the first six come from this table, the seventh record is
    // "Page 7".
    static const char* const kTitles[] = {"Lens", "Chart", "Distortion", "Vignetting", "Notes", "Colour"};
    const std::size_t n = records.size();
    const std::string title = n < 6 ? kTitles[n] : "Page " + std::to_string(n + 1);
    // Each record is a separate heap object, so the returned pointer survives growth of the vector
    // and ends only when the records are cleared.
    records.push_back(std::make_unique<TestRecord>(title, CPointL{200, h}, CPointL{100, low}, CPointL{600, high}));
    records.back()->SetLocation(enclosure, dock, position);
    records.back()->SetCurrent(current);
    return records.back().get();
  }
  bool tearOff = true;
  std::int32_t docks = 0;
  std::int32_t enclosures = 10;
  std::vector<std::pair<std::int32_t, CPointL>> placed;
  std::vector<std::unique_ptr<TestRecord>> records;
};

class TestEnclosure : public CTabEnclosure {
 public:
  TestEnclosure(CView* super, CDockHost* host, const CRectL& frame, bool floating, std::int32_t index)
      : fHost(host), fFloating(floating), fIndex(index) {
    fView = new CPane(super, frame, 0, 0, CObjID());
    CRectL interior;
    fView->GetInterior(interior, 0);
    // The stack receives this enclosure while it is still under construction. Host, index,
    // floating flag and view are already set by then, but GetStack() returns null until this
    // assignment finishes.
    fStack = new CTabStack(fView, this, interior, index);
  }
  ~TestEnclosure() override { delete fView; }
  TestEnclosure(const TestEnclosure&) = delete;
  TestEnclosure& operator=(const TestEnclosure&) = delete;

  // The host's docks for this enclosure, laid out.
  void Fill(std::int32_t docks) {
    for (std::int32_t i = 0; i < docks; ++i) fStack->AppendNewDock();
    fStack->LayoutToEnclosure();
  }
  CDockHost* GetHost() const override { return fHost; }
  CTabStack* GetStack() const override { return fStack; }
  CView* GetView() const override { return fView; }
  std::int32_t GetIndex() const override { return fIndex; }
  bool IsFloating() const override { return fFloating; }
  void OnLayoutChanged() override { ++layoutChanges; }
  void Redraw() override { ++redraws; }
  // Sums signed changes, so growth and shrinkage of equal size cancel out.
  void GrowBy(std::int32_t, std::int32_t dy) override { grown += dy; }
  void OnEmptied() override { ++emptied; }
  void MoveTo(const CPointL& point) override { moves.push_back(point); }

  int layoutChanges = 0;
  int redraws = 0;
  int emptied = 0;
  std::int32_t grown = 0;
  std::vector<CPointL> moves;

 private:
  CDockHost* fHost;
  bool fFloating;
  std::int32_t fIndex;
  CPane* fView = nullptr;
  CTabStack* fStack = nullptr;
};

}  // namespace Tarvo::test
