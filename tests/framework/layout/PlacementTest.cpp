#include <gtest/gtest.h>

#include <string>

#include "tests/framework/layout/RecordingGenerator.h"

namespace Tarvo {
namespace {

struct Expected {
  const char* id;
  std::int32_t left, top, width, height;
};

void ExpectFrames(const char* layout, std::initializer_list<Expected> expected) {
  SCOPED_TRACE(layout);
  test::RecordingGenerator g;
  g.Parse(layout);
  for (const Expected& e : expected) {
    ASSERT_EQ(g.frames.count(e.id), 1u) << e.id;
    const test::BuiltFrame& f = g.frames[e.id];
    EXPECT_EQ(f.left, e.left) << e.id;
    EXPECT_EQ(f.top, e.top) << e.id;
    EXPECT_EQ(f.width, e.width) << e.id;
    EXPECT_EQ(f.height, e.height) << e.id;
  }
}

TEST(LayoutPlacement, ColumnsRowsAndStacks) {
  // A column of a text and a row: 8 + 20 + 8 + 30 + 8 high.
  ExpectFrames(
      "CFramePane(view_id: 'col', margin: 8, spacing: 8, width: 100) {"
      "  CStaticText(view_id: 'text', height: 20, width: 50, vertical: align_top);"
      "  CPane(view_id: 'row', placement: place_row, height: 30, width: 80, vertical: align_top);"
      "}",
      {{"col", 0, 0, 100, 74}, {"text", 8, 8, 50, 20}, {"row", 8, 36, 80, 30}});
  // Given 100 high, the filling row takes the spare 26.
  ExpectFrames(
      "CFramePane(view_id: 'col', margin: 8, spacing: 8, height: 100) {"
      "  CStaticText(view_id: 'text', height: 20, vertical: align_top);"
      "  CPane(view_id: 'row', height: 30, vertical: align_fill);"
      "}",
      {{"col", 0, 0, 16, 100}, {"text", 8, 8, 0, 20}, {"row", 8, 36, 0, 56}});
  // A given width larger than the children need stays; a smaller one grows.
  ExpectFrames("A(view_id: 'a', width: 300) { B(width: 40, height: 5); }", {{"a", 0, 0, 300, 5}});
  ExpectFrames("A(view_id: 'a', width: 10, margin: 2) { B(width: 40, height: 5); }", {{"a", 0, 0, 44, 9}});
  // Bottom-aligned children stack from the bottom, the last lowest...
  ExpectFrames(
      "A(height: 100) { B(view_id: 'b1', height: 10, vertical: align_bottom);"
      "                 B(view_id: 'b2', height: 10, vertical: align_bottom); }",
      {{"b1", 0, 80, 0, 10}, {"b2", 0, 90, 0, 10}});
  // ...unless a top-aligned child follows: then they place from the top.
  ExpectFrames(
      "A(height: 100) { B(view_id: 'b1', height: 10, vertical: align_bottom);"
      "                 B(view_id: 't', height: 10, vertical: align_top); }",
      {{"b1", 0, 0, 0, 10}, {"t", 0, 10, 0, 10}});
  // In a row, a lone centred child takes all the spare width as its cell.
  ExpectFrames(
      "A(placement: place_row, width: 200) { B(view_id: 'l', width: 20);"
      "  B(view_id: 'c', width: 20, horizontal: align_center); B(view_id: 'r', width: 20); }",
      {{"l", 0, 0, 20, 0}, {"c", 90, 0, 20, 0}, {"r", 180, 0, 20, 0}});
  // Top-aligned children of a row share one line: top_inset 3 sits 2 lower
  // than top_inset 5.
  ExpectFrames(
      "A(placement: place_row) { B(view_id: 'three', top_inset: 3, height: 20, vertical: align_top);"
      "  B(view_id: 'five', top_inset: 5, height: 20, vertical: align_top); }",
      {{"three", 0, 2, 0, 20}, {"five", 0, 0, 0, 20}});
  // Offscreen children fill the width and share the inner rectangle.
  ExpectFrames(
      "A(view_id: 's', placement: place_offscreen, width: 100, height: 50, margin: 5) {"
      "  B(view_id: 'one', width: 10, height: 10); B(view_id: 'two', width: 20, height: 5); }",
      {{"s", 0, 0, 100, 50}, {"one", 5, 5, 90, 40}, {"two", 5, 5, 90, 40}});
  // "reverse" lays the children out in reverse order.
  ExpectFrames("A(reverse: true) { B(view_id: 'first', height: 10); B(view_id: 'second', height: 20); }",
               {{"second", 0, 0, 0, 20}, {"first", 0, 20, 0, 10}});
  // Offsets move a placed child.
  ExpectFrames("A() { B(view_id: 'b', height: 10, left_offset: 3, top_offset: -2); }", {{"b", 3, -2, 0, 10}});
}

TEST(LayoutPlacement, LabelsLineUpInAColumn) {
  test::RecordingGenerator g;
  g.Parse(
      "A(label_width: 68, margin: 8) {"
      "  B(view_id: 'b', label_width: 40, width: 120, horizontal: align_left); }");
  EXPECT_EQ(g.frames["b"].labelWidth, 60);
  EXPECT_EQ(g.frames["b"].width, 140);
}

TEST(LayoutPlacement, ALoneProportionalChildSitsAtItsCellStart) {
  // Its cell takes the whole span: nothing to divide by.
  ExpectFrames("A(height: 100) { B(view_id: 'p', height: 10, vertical: align_proportional); }", {{"p", 0, 0, 0, 10}});
  ExpectFrames("A(placement: place_row, width: 100) { B(view_id: 'p', width: 10, horizontal: align_proportional); }",
               {{"p", 0, 0, 10, 0}});
  // Two proportional children spread over the spare space.
  ExpectFrames(
      "A(height: 100) { B(view_id: 'p1', height: 10, vertical: align_proportional);"
      "                 B(view_id: 'p2', height: 10, vertical: align_proportional); }",
      {{"p1", 0, 0, 0, 10}, {"p2", 0, 90, 0, 10}});
}

TEST(LayoutPlacement, HugeSizesStayInRange) {
  // Under UBSan: sums of sizes near the integer limit must not overflow.
  std::string layout = "A(spacing: 2000000000) {";
  for (int i = 0; i < 20; ++i) layout += " B(height: 2000000000, width: -2000000000, outset: -2000000000);";
  layout += " }";
  test::RecordingGenerator g;
  g.Parse(layout.c_str());
  EXPECT_EQ(g.frames["A"].height, 2147483647);
}

}  // namespace
}  // namespace Tarvo
