// Costs of drawing the way views do: a wrapped label measured and drawn,
// a line of text measured, a filled ellipse and a widened wide line.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "platform/WinGdi.h"

namespace gdi_bench {

namespace {

// A memory DC with a 320 x 240 32-bit bitmap and a font selected. Each benchmark makes its own, so
// pens and brushes selected by one do not carry over to another.
struct Page {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  // A negative height asks for the character height, not the cell height.
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  Page() {
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 320, -240, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bitmap);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~Page() {
    // A GDI object should not be deleted while selected: the stock font replaces ours first, and
    // deleting the DC releases the bitmap.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(font);
  }
};

constexpr const char16_t* kParagraph =
    u"The calibration fits distortion, lateral chromatic aberration and vignetting from photographs of a "
    u"printed chart, and writes a profile for each focal length and focus distance it was given.";

void BM_DrawTextWrapped(benchmark::State& state) {
  Page page;
  const bool calc = state.range(0) != 0;
  for (auto _ : state) {
    // Set anew on each run because DT_CALCRECT writes the measured size back into it.
    RECT box{10, 10, 310, 230};
    benchmark::DoNotOptimize(DrawTextW(page.dc, kParagraph, -1, &box, DT_WORDBREAK | (calc ? DT_CALCRECT : 0)));
  }
}
// 1 measures without drawing, 0 draws.
BENCHMARK(BM_DrawTextWrapped)->Arg(1)->Arg(0);

void BM_TextExtent(benchmark::State& state) {
  Page page;
  SIZE size{};
  // 18 is the length of the string and must change with it.
  for (auto _ : state) benchmark::DoNotOptimize(GetTextExtentPoint32W(page.dc, u"Focal length 35 mm", 18, &size));
}
BENCHMARK(BM_TextExtent);

void BM_Ellipse(benchmark::State& state) {
  Page page;
  SelectObject(page.dc, GetStockObject(GRAY_BRUSH));
  for (auto _ : state) benchmark::DoNotOptimize(Ellipse(page.dc, 10, 10, 300, 220));
}
BENCHMARK(BM_Ellipse);

void BM_WidenedLine(benchmark::State& state) {
  Page page;
  const LOGBRUSH blue{BS_SOLID, RGB(0, 0, 200), 0};
  // WidenPath needs a wide pen such as this geometric one, 5 units across.
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE | PS_INSIDEFRAME, 5, &blue, 0, nullptr);
  SelectObject(page.dc, pen);
  for (auto _ : state) {
    // The line is recorded, not drawn. WidenPath turns it into the outline of its stroke, and
    // FillPath fills that with the DC's brush and discards the path, so each run must record it
    // again.
    BeginPath(page.dc);
    MoveToEx(page.dc, 10, 200, nullptr);
    LineTo(page.dc, 300, 20);
    EndPath(page.dc);
    WidenPath(page.dc);
    benchmark::DoNotOptimize(FillPath(page.dc));
  }
  // Takes our pen out of the DC before it is deleted, as Page's destructor runs only later.
  SelectObject(page.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}
BENCHMARK(BM_WidenedLine);

}  // namespace

}  // namespace gdi_bench

KESTRIN_BENCH_MAIN()
