// Pictures from PNG resources and files, shared records, alpha and colour
// scaling; resource names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "framework/core/messaging/CException.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/ResourceModule.h"
#include "tests/support/TempFolder.h"
#include "platform/WinResources.h"
#include "tests/framework/draw/PngTestSupport.h"

namespace Tarvo {
namespace {

// A 2 x 1 RGBA picture: (255, 1, 128, 255) and (10, 20, 30, 128).
const std::string& RgbaPng() {
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end. That byte is the row's PNG filter type, none; two pixels of four samples follow, 9 bytes
  // in all. Colour type 6 is RGBA.
  static const std::string png = kestrin::test::Png(2, 1, 8, 6, std::string("\0\xff\x01\x80\xff\x0a\x14\x1e\x80", 9));
  return png;
}

const std::string& RgbPng() {
  // Colour type 2 is RGB: one filter byte and three samples.
  static const std::string png = kestrin::test::Png(1, 1, 8, 2, std::string("\0\x05\x06\x07", 4));
  return png;
}

class PictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Forty bytes keep the PNG signature and header chunk (8 + 25 bytes) and break off soon after.
    // The string is static because the entries point into it after this function returns.
    static const std::string broken = RgbaPng().substr(0, 40);
    // The first name is in capitals while the tests ask for it in mixed case, and "#300" is the
    // entry found by the number 300. Other.png is registered under another type and needs that
    // type to be named.
    static const KestrinResourceEntry entries[] = {
        {"PNGf", "SLIDERGROOVELEFT.PNG", reinterpret_cast<const unsigned char*>(RgbaPng().data()), RgbaPng().size()},
        {"PNGf", "#300", reinterpret_cast<const unsigned char*>(RgbPng().data()), RgbPng().size()},
        {"PNGf", "Broken.png", reinterpret_cast<const unsigned char*>(broken.data()), broken.size()},
        {"IMGx", "Other.png", reinterpret_cast<const unsigned char*>(RgbPng().data()), RgbPng().size()},
    };
    KestrinRegisterResources(nullptr, entries, sizeof entries / sizeof entries[0]);
  }
  static std::uint8_t Sample(const CPicture& p, int plane, int x) {
    const CMemoryPixmap& m = *p.GetPixmap();
    // Planes follow one another, each GetRowBytes() x GetHeight() bytes long. No row is added, so
    // this reads row 0, the only row of these pictures.
    return m.GetBaseAddress()[std::size_t(plane) * m.GetRowBytes() * m.GetHeight() + x];
  }
};

TEST_F(PictureTest, ResourcesLoadByCaseInsensitiveNameAndById) {
  CPicture groove("SliderGrooveLeft.png");
  ASSERT_FALSE(groove.IsEmpty());
  EXPECT_EQ(groove.GetWidth(), 2);
  EXPECT_EQ(groove.GetPixmap()->GetPlaneCount(), 4);
  CPicture byId(std::uint16_t{300});
  EXPECT_EQ(byId.GetPixmap()->GetPlaneCount(), 3);
  EXPECT_EQ(CPicture("IMGx", "other.PNG").GetWidth(), 1);

  CPicture missing("NoSuchPicture.png");
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_EQ(missing.GetWidth(), 0);
  EXPECT_EQ(missing.GetHeight(), 0);
  // The bounds start non-zero, so GetBounds must overwrite them even for an empty picture.
  CRectL bounds(1, 2, 3, 4);
  missing.GetBounds(bounds);
  EXPECT_EQ(bounds, CRectL(0, 0, 0, 0));
  // A resource that does not exist gives false, not an exception.
  EXPECT_FALSE(missing.Load(std::uint16_t{301}));

  // A damaged resource is the decoder's error, from the constructor and Load.
  EXPECT_THROW(CPicture("Broken.png"), CException);
  EXPECT_THROW(groove.Load("Broken.png"), CException);
  // The picture can still be loaded after a load that threw.
  EXPECT_TRUE(groove.Load("SliderGrooveLeft.png"));
}

TEST_F(PictureTest, SharedRecordsAreCopiedBeforePixelsChange) {
  CPicture a("SliderGrooveLeft.png");
  CPicture b(a);
  EXPECT_EQ(a.GetShareCount(), 2u);
  // The change gives b a record of its own, so a's count falls back to 1 and its alpha stays 255.
  // In b, 255 x 0.5 = 127.5 rounds to 128.
  b.MultiplyAlpha(0.5);
  EXPECT_EQ(a.GetShareCount(), 1u);
  EXPECT_EQ(Sample(a, 3, 0), 255);
  EXPECT_EQ(Sample(b, 3, 0), 128);

  struct Case {
    double factor;
    std::uint8_t from255, from128;
  };
  // The factor itself is held to 0 to 1, not just the product: at 1.5 a sample of 128 stays 128
  // instead of becoming 192. At 0.4 it gives 51.2, rounded to 51.
  for (const Case& c : {Case{0.4, 102, 51}, Case{1.5, 255, 128}, Case{-1, 0, 0}, Case{1.0, 255, 128}}) {
    CPicture p("SliderGrooveLeft.png");
    p.MultiplyAlpha(c.factor);
    EXPECT_EQ(Sample(p, 3, 0), c.from255) << c.factor;
    EXPECT_EQ(Sample(p, 3, 1), c.from128) << c.factor;
  }

  CPicture colours("SliderGrooveLeft.png");
  // Halves round up here too: 127.5 gives 128 and 0.5 gives 1.
  colours.ScaleColor(0.5);
  EXPECT_EQ(Sample(colours, 0, 0), 128);
  EXPECT_EQ(Sample(colours, 1, 0), 1);
  EXPECT_EQ(Sample(colours, 2, 1), 15);
  EXPECT_EQ(Sample(colours, 3, 1), 128);  // alpha stays
  colours.ScaleColor(4.0);                // clamped, not wrapped
  // The second scaling works on the result of the first: 128 x 4 = 512 is held at 255.
  EXPECT_EQ(Sample(colours, 0, 0), 255);

  // Without an alpha plane nothing changes, but the record is its own.
  CPicture rgb(std::uint16_t{300});
  CPicture other(rgb);
  rgb.MultiplyAlpha(0.1);
  EXPECT_EQ(rgb.GetShareCount(), 1u);
  EXPECT_EQ(Sample(rgb, 0, 0), 5);
  EXPECT_NE(rgb.GetPixmap(), other.GetPixmap());

  // Reset: the only handle drops its pixmap; a shared one leaves the others.
  CPicture shared(other);
  shared.Reset();
  EXPECT_TRUE(shared.IsEmpty());
  EXPECT_FALSE(other.IsEmpty());
  other.Reset();
  EXPECT_TRUE(other.IsEmpty());
  // An empty picture still reports one share, not 0.
  EXPECT_EQ(other.GetShareCount(), 1u);
}

TEST_F(PictureTest, FilesNeverThrow) {
  const kestrin_test::TempFolder folder("kestrin-picture");
  const std::string good = folder / "picture.png";
  const std::string bad = good + ".bad";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(good, std::ios::binary) << RgbaPng();
  std::ofstream(bad, std::ios::binary) << RgbaPng().substr(0, 50);
  CPicture fromFile(CString::FromUTF8(good));
  EXPECT_EQ(fromFile.GetWidth(), 2);
  // A failed load also drops the picture that was held before.
  EXPECT_FALSE(fromFile.LoadFile(CString::FromUTF8(bad)));
  EXPECT_TRUE(fromFile.IsEmpty());
  EXPECT_FALSE(fromFile.LoadFile(CString::FromUTF8("/nonexistent/folder/x.png")));
  EXPECT_TRUE(CPicture(CString::FromUTF8(bad)).IsEmpty());
}

TEST(ResourceNameTest, NumbersPassNamesAreCopied) {
  // A small number in place of a pointer is a resource id. It must come back as it is without
  // being read as text, and FreeResourceName must accept it as well.
  char* number = CopyResourceName(reinterpret_cast<const char*>(std::uintptr_t{25000}));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(number), 25000u);
  FreeResourceName(number);
  const char name[] = "Icons";
  char* copy = CopyResourceName(name);
  EXPECT_NE(copy, name);
  EXPECT_STREQ(copy, "Icons");
  FreeResourceName(copy);
  EXPECT_EQ(GetResourceModule(), GetResourceModule());
}

TEST(ResourceNameTest, RoundingHalvesAwayFromZero) {
  struct Case {
    double value;
    std::int32_t rounded, truncated;
  };
  // Truncation cuts towards zero, so -0.5 gives 0 where rounding gives -1. A value beyond 32 bits
  // is held at INT32_MAX by both.
  for (const Case& c :
       {Case{2.5, 3, 2}, Case{-2.5, -3, -2}, Case{0.49, 0, 0}, Case{-0.5, -1, 0}, Case{1e12, INT32_MAX, INT32_MAX}}) {
    EXPECT_EQ(RoundToInt(c.value), c.rounded) << c.value;
    EXPECT_EQ(TruncateToInt(c.value), c.truncated) << c.value;
  }
}

}  // namespace
}  // namespace Tarvo
