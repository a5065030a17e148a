// Clip regions on every kind of DC, counted in painted pixels. A window
// DC's device coordinates are its client area's (its whole window's for
// GetWindowDC), wherever that lies in the top-level's store: a captioned
// window puts its client below the caption and inside the frame, so a clip
// kept in store coordinates lands off by that much.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "tests/platform/WinGdiTestSupport.h"

namespace {

constexpr const char16_t* kClass = u"KestrinGdiClipTestClass";
// Registered with CS_OWNDC, so its window keeps one private DC whose state lasts from one GetDC to
// the next.
constexpr const char16_t* kOwnClass = u"KestrinGdiClipOwnDcClass";
constexpr int kArea = 100;  // device pixels looked at: 0..kArea on both axes
// Stored pixels are 0xRRGGBB, so this is what RGB(255, 0, 0), a COLORREF of 0x0000FF, looks like
// when read back.
constexpr std::uint32_t kRed = 0xFF0000;

// A DC of one kind, and the pixels of its device area as they ended up
// (kArea rows of kArea).
struct Target {
  HDC dc = nullptr;
  // Reads at the moment it is called, so it must be called after the painting and before release.
  std::function<std::vector<std::uint32_t>()> pixels;
  // Gives the DC back in the way that fits how it was obtained: ReleaseDC, EndPaint, or nothing
  // for the memory canvas.
  std::function<void()> release;
};

// Where a window's device (0, 0) lies in its top-level's store.
POINT StoreOffset(HWND window, bool whole) {
  HWND root = GetAncestor(window, GA_ROOT);
  RECT rootRect{}, own{};
  GetWindowRect(root ? root : window, &rootRect);
  POINT corner{0, 0};
  // Both branches give a corner in screen coordinates, the window's own or its client area's.
  // Taking off the top-level's corner turns it into a place in the store.
  if (whole) {
    GetWindowRect(window, &own);
    corner = POINT{own.left, own.top};
  } else {
    ClientToScreen(window, &corner);
  }
  return POINT{corner.x - rootRect.left, corner.y - rootRect.top};
}

// Returns a function that copies the top-level's whole surface and cuts out kArea x kArea pixels
// from the window's device (0, 0). Sizes and offset are looked up at each call. The store must
// reach at least kArea pixels right of and below that offset, or the index runs past its row or
// the buffer; the fixture's windows are sized for this.
std::function<std::vector<std::uint32_t>()> StoreReader(HWND window, bool whole) {
  return [window, whole] {
    HWND root = GetAncestor(window, GA_ROOT);
    RECT r{};
    GetWindowRect(root, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<std::uint32_t> store(static_cast<std::size_t>(w) * h);
    // The last argument is the row length in bytes, four per pixel. The copy is of the root even
    // for a child, whose pixels lie in the top-level's store.
    KestrinCopyWindowSurface(root, store.data(), w, h, w * 4);
    const POINT o = StoreOffset(window, whole);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < kArea; ++y)
      for (int x = 0; x < kArea; ++x)
        out.push_back(store[static_cast<std::size_t>(y + o.y) * w + (x + o.x)] & 0xFFFFFFu);
    return out;
  };
}

// Sets up a captioned window, a child in it and a captioned window with a private DC. Kinds() then
// offers ways to get a DC, so that a test can run the same steps on them all.
class WinGdiClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinClearScreenOverlay();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    // The same structure is registered twice; just the style and the name differ.
    wc.style = CS_OWNDC;
    wc.lpszClassName = kOwnClass;
    RegisterClassW(&wc);
    // Away from the screen's corner, where the display DC is looked at.
    top_ = Make(kClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{300, 200, 640, 480});
    // The child measures 160 x 130, more than kArea both ways, so its own edges do not cut the
    // area that is looked at.
    child_ = Make(kClass, WS_CHILD | WS_VISIBLE, top_, RECT{30, 40, 190, 170});
    // Starts at x 700, right of the first window's edge at 640, so the two do not overlap.
    own_ = Make(kOwnClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{700, 200, 1000, 480});
  }
  void TearDown() override {
    // Destroying the top-level takes its child along, and the child comes later in the list, hence
    // the IsWindow check.
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    KestrinClearScreenOverlay();
    KestrinHeadlessReset();
  }
  // Takes edges and passes on a width and height, for example 300 to 640 as 340. The handle is
  // noted for TearDown.
  HWND Make(const char16_t* cls, DWORD style, HWND parent, RECT r) {
    HWND h = CreateWindowExW(0, cls, u"clip", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr,
                             nullptr, nullptr);
    created_.push_back(h);
    return h;
  }

  // Every kind of DC the layer makes.
  std::vector<std::pair<std::string, std::function<Target()>>> Kinds() {
    // The entries are functions, so no DC exists until one is called, and a test can ask for the
    // same kind again for its next case. They capture this and must not outlive the fixture.
    return {
        {"client DC of a captioned window",
         [this] {
           HDC dc = GetDC(top_);
           return Target{dc, StoreReader(top_, false), [this, dc] { ReleaseDC(top_, dc); }};
         }},
        {"DC of a child window",
         [this] {
           HDC dc = GetDC(child_);
           return Target{dc, StoreReader(child_, false), [this, dc] { ReleaseDC(child_, dc); }};
         }},
        {"whole-window DC of a captioned window",
         [this] {
           // Device (0, 0) is the window's outer corner here, so the reader gets true for whole.
           HDC dc = GetWindowDC(top_);
           return Target{dc, StoreReader(top_, true), [this, dc] { ReleaseDC(top_, dc); }};
         }},
        {"paint DC of a captioned window",
         [this] {
           // BeginPaint clips to the update area. Without invalidating the whole client first,
           // little or nothing could be painted.
           InvalidateRect(top_, nullptr, FALSE);
           // EndPaint needs the structure BeginPaint filled, long after this function has
           // returned, so the release function shares its ownership.
           auto paint = std::make_shared<PAINTSTRUCT>();
           HDC dc = BeginPaint(top_, paint.get());
           return Target{dc, StoreReader(top_, false), [this, paint] { EndPaint(top_, paint.get()); }};
         }},
        {"private DC of a captioned window",
         [this] {
           HDC dc = GetDC(own_);
           return Target{dc, StoreReader(own_, false), [this, dc] { ReleaseDC(own_, dc); }};
         }},
        {"memory DC",
         [] {
           // Both functions below capture the canvas, which keeps it alive as long as the Target;
           // that is why release has nothing to do. The canvas is 20 pixels larger than the area
           // read.
           auto canvas = std::make_shared<kestrin::test::Canvas>(kArea + 20, kArea + 20);
           return Target{canvas->dc,
                         [canvas] {
                           std::vector<std::uint32_t> out;
                           for (int y = 0; y < kArea; ++y)
                             for (int x = 0; x < kArea; ++x) out.push_back(canvas->At(x, y));
                           return out;
                         },
                         [canvas] {}};
         }},
        {"display DC",
         [] {
           HDC dc = GetDC(nullptr);
           return Target{dc,
                         [] {
                           // The screen's top left 100 x 100 pixels; the windows start at (300,
                           // 200) and leave it free.
                           const RECT area{0, 0, kArea, kArea};
                           std::vector<std::uint32_t> out(kArea * kArea);
                           KestrinCopyScreen(&area, out.data(), kArea * 4);
                           for (auto& p : out) p &= 0xFFFFFFu;
                           return out;
                         },
                         [dc] { ReleaseDC(nullptr, dc); }};
         }},
    };
  }

  HWND top_ = nullptr, child_ = nullptr, own_ = nullptr;
  std::vector<HWND> created_;
};

// The smallest rectangle around the points, with right and bottom one past the last pixel as in
// any RECT: (10, 20) and (59, 69) give 10,20,60,70. No points give an empty rectangle at 0.
RECT Box(const std::vector<POINT>& points) {
  if (points.empty()) return RECT{0, 0, 0, 0};
  RECT box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
  for (const POINT& p : points)
    box = RECT{std::min<LONG>(box.left, p.x), std::min<LONG>(box.top, p.y), std::max<LONG>(box.right, p.x + 1),
               std::max<LONG>(box.bottom, p.y + 1)};
  return box;
}

// RECT has no comparison operator; as text, two of them can go into EXPECT_EQ and a mismatch
// prints readable numbers.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The pixels of the area that are red.
std::vector<POINT> RedPixels(const Target& t) {
  // Fetched once before the loop, since a call may copy a whole window surface.
  const std::vector<std::uint32_t> pixels = t.pixels();
  std::vector<POINT> red;
  for (int y = 0; y < kArea; ++y)
    for (int x = 0; x < kArea; ++x)
      if (pixels[static_cast<std::size_t>(y) * kArea + x] == kRed) red.push_back(POINT{x, y});
  return red;
}

// The rectangle is in logical coordinates, so an origin set on the DC moves it. The brush is never
// selected and can be deleted at once.
void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Combines a rectangle in device coordinates with the DC's clip. The DC keeps a copy, so the
// region can be deleted straight away.
int SelectRect(HDC dc, RECT r, int mode = RGN_COPY) {
  HRGN region = CreateRectRgnIndirect(&r);
  const int answer = ExtSelectClipRgn(dc, region, mode);
  DeleteObject(region);
  return answer;
}

// Runs each clip case on each kind of DC: black the area, set the clip, paint red well past it,
// then compare the number of red pixels and their bounds. The two together tell a hole or a gap
// from a plain rectangle. Then the clip is read back, removed and selected again to see that it
// survives the round trip.
TEST_F(WinGdiClipTest, EveryEntryPointClipsEveryKindOfDcInDeviceCoordinates) {
  // The window has a frame and a caption, so the client lies inside its store.
  const POINT client = StoreOffset(top_, false);
  // The offsets must be above zero and differ, or a clip shifted by the frame, or with its axes
  // swapped, could still look right.
  ASSERT_GT(client.y, client.x);
  ASSERT_GT(client.x, 0);

  struct Case {
    const char* name;
    std::function<void(HDC)> clip;
    int painted;     // pixels inside the clip
    RECT box;        // their bounds, device coordinates
    POINT origin{};  // a window origin left set while painting
  } cases[] = {
      {"SelectClipRgn",
       [](HDC dc) {
         SelectRect(dc, RECT{10, 20, 60, 70});
       },
       2500, RECT{10, 20, 60, 70}},
      {"SelectObject of a region",
       [](HDC dc) {
         // Selecting a region as an object sets the clip too, and again from a copy, so deleting
         // it right away changes nothing.
         HRGN region = CreateRectRgn(10, 20, 60, 70);
         SelectObject(dc, region);
         DeleteObject(region);
       },
       2500, RECT{10, 20, 60, 70}},
      {"RGN_AND without a clip",
       [](HDC dc) {
         // With no clip set, the intersection is with the whole surface, so the rectangle itself
         // remains.
         SelectRect(dc, RECT{10, 20, 60, 70}, RGN_AND);
       },
       2500, RECT{10, 20, 60, 70}},
      {"RGN_AND",
       [](HDC dc) {
         // The overlap runs from 10 to 40 across and 20 to 40 down: 30 * 20 = 600.
         SelectRect(dc, RECT{0, 0, 40, 40});
         SelectRect(dc, RECT{10, 20, 60, 70}, RGN_AND);
       },
       600, RECT{10, 20, 40, 40}},
      {"RGN_OR",
       [](HDC dc) {
         // 20 * 20 + 30 * 30 = 1300. The squares do not touch, and the bounds span the gap.
         SelectRect(dc, RECT{0, 0, 20, 20});
         SelectRect(dc, RECT{30, 30, 60, 60}, RGN_OR);
       },
       1300, RECT{0, 0, 60, 60}},
      {"RGN_DIFF",
       [](HDC dc) {
         // 3600 less the 400 of the hole. The bounds stay those of the outer square, so the count
         // alone shows the hole.
         SelectRect(dc, RECT{0, 0, 60, 60});
         SelectRect(dc, RECT{20, 20, 40, 40}, RGN_DIFF);
       },
       3200, RECT{0, 0, 60, 60}},
      {"RGN_XOR",
       [](HDC dc) {
         // Two squares of 1600 share 400, which drops out of both: 3200 - 800 = 2400.
         SelectRect(dc, RECT{0, 0, 40, 40});
         SelectRect(dc, RECT{20, 20, 60, 60}, RGN_XOR);
       },
       2400, RECT{0, 0, 60, 60}},
      {"IntersectClipRect", [](HDC dc) { IntersectClipRect(dc, 10, 20, 60, 70); }, 2500, RECT{10, 20, 60, 70}},
      {"IntersectClipRect in logical coordinates",
       [](HDC dc) {
         // Logical 15 less the window origin 5 is device 10. The origin stays set, so the clip box
         // is later expected at 15,25,65,75.
         SetWindowOrgEx(dc, 5, 5, nullptr);
         IntersectClipRect(dc, 15, 25, 65, 75);
       },
       2500, RECT{10, 20, 60, 70}, POINT{5, 5}},
      {"ExcludeClipRect",
       [](HDC dc) {
         IntersectClipRect(dc, 0, 0, 60, 60);
         ExcludeClipRect(dc, 20, 20, 40, 40);
       },
       3200, RECT{0, 0, 60, 60}},
      {"OffsetClipRgn",
       [](HDC dc) {
         SelectRect(dc, RECT{0, 0, 50, 50});
         OffsetClipRgn(dc, 10, 20);
       },
       2500, RECT{10, 20, 60, 70}},
      {"a clip restored by RestoreDC",
       [](HDC dc) {
         // The small 5 x 5 clip is set after the save and must be gone after the restore.
         SelectRect(dc, RECT{10, 20, 60, 70});
         const int saved = SaveDC(dc);
         SelectRect(dc, RECT{0, 0, 5, 5});
         RestoreDC(dc, saved);
       },
       2500, RECT{10, 20, 60, 70}},
  };

  for (const auto& [kind, make] : Kinds()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind + ": " + c.name);
      Target t = make();
      ASSERT_NE(t.dc, nullptr);
      // Clears what an earlier user of the DC may have left, above all on the private DC. The
      // black fill must reach the whole area, since red from the previous case can still be in the
      // window's store.
      SelectClipRgn(t.dc, nullptr);
      Fill(t.dc, RECT{0, 0, kArea, kArea}, RGB(0, 0, 0));
      c.clip(t.dc);
      // Reaches 50 pixels past the area on all sides, so the clip and not the rectangle limits the
      // red, even with an origin of (5, 5).
      Fill(t.dc, RECT{-50, -50, kArea + 50, kArea + 50}, RGB(255, 0, 0));
      const std::vector<POINT> red = RedPixels(t);
      EXPECT_EQ(static_cast<int>(red.size()), c.painted);
      EXPECT_EQ(Text(Box(red)), Text(c.box));
      // The clip box is logical; the clip region device coordinates.
      RECT box{};
      EXPECT_NE(GetClipBox(t.dc, &box), ERROR);
      EXPECT_EQ(Text(box), Text(RECT{c.box.left + c.origin.x, c.box.top + c.origin.y, c.box.right + c.origin.x,
                                     c.box.bottom + c.origin.y}));
      HRGN region = CreateRectRgn(0, 0, 0, 0);
      // The region must exist beforehand and is overwritten. The answer 1 means a clip is set, 0
      // that there is none.
      EXPECT_EQ(GetClipRgn(t.dc, region), 1);
      RECT regionBox{};
      GetRgnBox(region, &regionBox);
      EXPECT_EQ(Text(regionBox), Text(c.box));
      // Given back as it came, the region clips as before.
      SelectClipRgn(t.dc, nullptr);
      // With (5, 5) left in place, the black fill would cover device -5 to 95 and not the whole
      // area.
      SetWindowOrgEx(t.dc, 0, 0, nullptr);
      Fill(t.dc, RECT{0, 0, kArea, kArea}, RGB(0, 0, 0));
      SelectClipRgn(t.dc, region);
      DeleteObject(region);
      Fill(t.dc, RECT{0, 0, kArea, kArea}, RGB(255, 0, 0));
      EXPECT_EQ(static_cast<int>(RedPixels(t).size()), c.painted);
      // The private DC would carry this clip into the next case.
      SelectClipRgn(t.dc, nullptr);
      t.release();
    }
  }
}

// Moves a red 50 x 50 square by 5 right and 7 down, from 10,20 to 15,27. The count stays 2500
// because black from up and left covers the part of the old place that the square no longer fills.
TEST_F(WinGdiClipTest, ScrollDcMovesPixelsAndAnswersTheVacatedAreaOnEveryKind) {
  for (const auto& [kind, make] : Kinds()) {
    SCOPED_TRACE(kind);
    Target t = make();
    ASSERT_NE(t.dc, nullptr);
    Fill(t.dc, RECT{0, 0, kArea, kArea}, RGB(0, 0, 0));
    Fill(t.dc, RECT{10, 20, 60, 70}, RGB(255, 0, 0));
    const RECT area{0, 0, kArea, kArea};
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    RECT updateRect{};
    ASSERT_TRUE(ScrollDC(t.dc, 5, 7, &area, &area, update, &updateRect));
    // The copy covers the old place with what lay up and left of it.
    const std::vector<POINT> red = RedPixels(t);
    EXPECT_EQ(static_cast<int>(red.size()), 2500);
    EXPECT_EQ(Text(Box(red)), Text(RECT{15, 27, 65, 77}));
    // The strips the scroll left: 7 rows across and 5 columns below them.
    RECT updateBox{};
    GetRgnBox(update, &updateBox);
    EXPECT_EQ(Text(updateBox), Text(area));
    // The bounds of the L-shaped area equal the whole area, so single points tell it apart: (99,
    // 6) is the end of the top strip, (4, 99) the foot of the left one, and (5, 7) the first pixel
    // that was filled by the copy.
    EXPECT_TRUE(PtInRegion(update, 99, 6));
    EXPECT_TRUE(PtInRegion(update, 4, 99));
    EXPECT_FALSE(PtInRegion(update, 5, 7));
    EXPECT_EQ(Text(updateRect), Text(area));
    DeleteObject(update);
    t.release();
  }
}

TEST_F(WinGdiClipTest, PaintDcIsCutToTheUpdateAreaInClientCoordinates) {
  // Deals with the paint still pending from the window's creation. Otherwise the update area could
  // be the whole client instead of the rectangle invalidated next.
  UpdateWindow(top_);
  const RECT invalid{10, 20, 60, 70};
  InvalidateRect(top_, &invalid, FALSE);
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(top_, update, FALSE), SIMPLEREGION);
  RECT box{};
  GetRgnBox(update, &box);
  EXPECT_EQ(Text(box), Text(invalid));
  DeleteObject(update);

  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(top_, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(Text(ps.rcPaint), Text(invalid));
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(Text(box), Text(invalid));
  // Asks for 300 x 300; the update area lets 50 x 50 = 2500 pixels through.
  Fill(dc, RECT{0, 0, 300, 300}, RGB(255, 0, 0));
  // A clip selected while painting stays within the update area.
  SelectRect(dc, RECT{0, 0, 30, 30});
  Fill(dc, RECT{0, 0, 300, 300}, RGB(0, 0, 255));
  EndPaint(top_, &ps);

  int red = 0, blue = 0;
  // The reader is made and called in one go, after EndPaint.
  for (const std::uint32_t p : StoreReader(top_, false)()) {
    red += p == kRed;
    blue += p == 0x0000FF;
  }
  // The selected 0..30 square meets the update area at 10..30 across and 20..30 down. Blue
  // replaced red there, so the sum stays 2500.
  EXPECT_EQ(blue, 20 * 10);
  EXPECT_EQ(red + blue, 2500);
}

}  // namespace
