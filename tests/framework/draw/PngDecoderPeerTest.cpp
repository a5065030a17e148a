// The PNG decoder against PIL over generated files: every colour type,
// Adam7, palettes with tRNS, all filter types, split and ancillary chunks,
// and damaged files. Where PIL decodes, the pixels must be equal; where it
// fails, so must the decoder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/draw/CPNGDecoder.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

namespace Tarvo {
namespace {

namespace fs = std::filesystem;

// RGBA bytes of a decoded pixmap, grey spread over red, green and blue.
std::string Rgba(const CMemoryPixmap& p) {
  const int planes = p.GetPlaneCount();
  const bool grey = planes <= 2;
  const bool alpha = planes == 2 || planes == 4;
  const std::size_t planeBytes = std::size_t(p.GetRowBytes()) * p.GetHeight();
  std::string out;
  for (int y = 0; y < p.GetHeight(); ++y)
    for (int x = 0; x < p.GetWidth(); ++x) {
      const std::uint8_t* at = p.GetBaseAddress() + std::size_t(y) * p.GetRowBytes() + x;
      auto sample = [&](int plane) { return static_cast<char>(at[plane * planeBytes]); };
      out += grey ? std::string(3, sample(0)) : std::string{sample(0), sample(1), sample(2)};
      out += alpha ? sample(planes - 1) : '\xff';
    }
  return out;
}

TEST(PngDecoderPeerTest, DecodesWhatPilDecodes) {
  KESTRIN_NEED_PEERS("python3:PIL");
  const fs::path dir = fs::temp_directory_path() / ("kestrin_png_cases_" + std::to_string(getpid()));
  const int rc = kestrin_test::RunProgram(
      {kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/framework/draw/png_cases.py", dir.string()});
  ASSERT_EQ(rc, 0);
  int compared = 0, refused = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const std::string file = kestrin_test::Slurp(entry.path().string());
    std::string pil = kestrin_test::Slurp((dir / (name + ".pil")).string());
    CMemoryContainer stream;
    stream.WriteBytes(file.data(), static_cast<std::uint32_t>(file.size()));
    CPNGDecoder decoder;
    std::unique_ptr<CMemoryPixmap> image;
    std::string error;
    try {
      image.reset(decoder.DecodeFrom(stream));
    } catch (const CException& e) {
      error = e.GetExplanation().ToUTF8String();
      error = error.substr(0, error.find('='));
    }
    // Where this decoder is stricter than PIL: depths other than 8 are not
    // read, and a file must end with IEND.
    if (name.rfind("depth", 0) == 0) {
      EXPECT_EQ(error, "$$$/Tarvo/PNGDecoder/Error/InvalidDepth");
      ++refused;
      continue;
    }
    if (name == "no_iend") {
      EXPECT_EQ(error, "$$$/Tarvo/Container/Error/EndOfData");
      ++refused;
      continue;
    }
    if (pil.rfind("ERR", 0) == 0) {
      EXPECT_FALSE(error.empty()) << "PIL: " << pil;
      ++refused;
      continue;
    }
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(image);
    const std::size_t newline = pil.find('\n');
    EXPECT_EQ(pil.substr(0, newline),
              "OK " + std::to_string(image->GetWidth()) + " " + std::to_string(image->GetHeight()));
    EXPECT_TRUE(pil.substr(newline + 1) == Rgba(*image)) << "pixels differ";
    ++compared;
  }
  fs::remove_all(dir);
  EXPECT_GT(compared, 50);
  EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace Tarvo
