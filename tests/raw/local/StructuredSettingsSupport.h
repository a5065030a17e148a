// Shared by the structured-settings tests: one nested record written
// through any structured writer, read back into a plain tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "raw/local/wz_structured_reader.h"

namespace raw_local_test {

struct Point {
  double x = 0.0, y = 0.0;
};

// A correction with a name, values, a list of texts, an array of points and
// a nested structure.
struct Record {
  std::string what = "Correction/Test";
  std::string note = "line one\r\nline two\ttabbed";
  double amount = 0.1234567;
  double exposure = -1.5;
  bool active = true;
  std::vector<std::string> dabs = {"d 0.250000 0.500000", "r 0.031250", "m"};
  std::vector<Point> points = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
  double clipValue = 0.75;
  bool clipInverted = false;
};

// Items are numbered first, first + step, ...: callers pass 1 and 1, and the
// numbers must not matter to a fingerprint.
inline void Write(const Record& r, wz_structured_writer& w, uint32 first = 1, uint32 step = 1) {
  w.SetText("What", r.what.c_str());
  w.SetString("Note", dng_utf8_string(r.note.c_str()));
  w.SetReal("Amount", r.amount);
  w.SetReal("Exposure", r.exposure);
  w.SetBoolean("Active", r.active);
  dng_string_list dabs;
  for (const std::string& d : r.dabs) dabs.Append(dng_utf8_string(d.c_str()));
  w.SetStringList("Dabs", dabs, false);
  {
    const std::unique_ptr<wz_structured_pop> array = w.BeginArray("Points");
    for (size_t i = 0; i < r.points.size(); ++i) {
      const std::unique_ptr<wz_structured_pop> item = w.BeginArrayItem(first + uint32(i) * step);
      w.SetReal("X", r.points[i].x);
      w.SetReal("Y", r.points[i].y);
    }
  }
  const std::unique_ptr<wz_structured_pop> clip = w.BeginStruct("Clip");
  w.SetReal("MaskValue", r.clipValue);
  w.SetBoolean("Inverted", r.clipInverted);
}

// Reads what Write wrote; false when a field is missing.
inline bool Read(wz_structured_reader& rd, Record& r) {
  dng_utf8_string text;
  if (!rd.GetString("What", text)) return false;
  r.what = text.Get();
  if (!rd.GetString("Note", text)) return false;
  r.note = text.Get();
  if (!rd.GetReal("Amount", r.amount) || !rd.GetReal("Exposure", r.exposure) || !rd.GetBoolean("Active", r.active))
    return false;
  dng_string_list dabs;
  if (!rd.GetStringList("Dabs", dabs)) return false;
  r.dabs.clear();
  for (uint32 i = 0; i < dabs.Count(); ++i) r.dabs.push_back(dabs[i].Get());
  std::unique_ptr<wz_structured_pop> array, item;
  rd.BeginArray("Points", array);
  r.points.assign(rd.CountArrayItems(), Point());
  for (uint32 i = 0; i < r.points.size(); ++i) {
    rd.BeginArrayItem(i + 1, item);
    if (!rd.GetReal("X", r.points[i].x) || !rd.GetReal("Y", r.points[i].y)) return false;
    item.reset();
  }
  array.reset();
  std::unique_ptr<wz_structured_pop> clip;
  rd.BeginStruct("Clip", clip);
  return rd.GetReal("MaskValue", r.clipValue) && rd.GetBoolean("Inverted", r.clipInverted);
}

}  // namespace raw_local_test
