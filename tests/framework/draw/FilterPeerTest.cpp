// The neighbourhood filters beside OpenCV's box, median, erosion and
// dilation on the same image, compared where every window lies inside it.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "framework/draw/NeighbourhoodFilters.h"
#include "tests/framework/draw/PixelTestSupport.h"

namespace Tarvo {
namespace {

using test::Planes;

// Runs six neighbourhood filters and their OpenCV counterparts over one test image and demands
// equal bytes. Each table row joins a window size with two lambdas that capture nothing, which is
// why plain function pointers can hold them. Our filter fills a destination just large enough for
// the windows that fit inside the image, while OpenCV returns a full-size result that is read at
// an offset, so border handling never affects the comparison.
struct Peer {
  const char* name;
  int w, h;
  void (*ours)(Planes<>& dst, Planes<>& src, int w, int h);
  cv::Mat (*theirs)(const cv::Mat& src, int w, int h);
};

TEST(FilterPeerTest, InteriorsAgreeWithOpenCV) {
  const Peer peers[] = {
      {"box 3x3", 3, 3,
       [](Planes<>& d, Planes<>& s, int w, int h) { PixBoxMean8(d.Buffer(), s.Buffer(), w, h, 0, true); },
       [](const cv::Mat& s, int w, int h) {
         cv::Mat out;
         // The anchor (-1, -1) means the window's centre. The border mode is needed only for edge
         // pixels, which are not compared.
         cv::blur(s, out, cv::Size(w, h), cv::Point(-1, -1), cv::BORDER_REPLICATE);
         return out;
       }},
      {"box 5x3", 5, 3,
       [](Planes<>& d, Planes<>& s, int w, int h) { PixBoxMean8(d.Buffer(), s.Buffer(), w, h, 0, true); },
       [](const cv::Mat& s, int w, int h) {
         cv::Mat out;
         cv::blur(s, out, cv::Size(w, h), cv::Point(-1, -1), cv::BORDER_REPLICATE);
         return out;
       }},
      {"median 3", 3, 3,
       [](Planes<>& d, Planes<>& s, int w, int h) { PixRankFilter8(d.Buffer(), s.Buffer(), w, h, (w * h + 1) / 2, 0); },
       [](const cv::Mat& s, int w, int) {
         cv::Mat out;
         // medianBlur takes a single odd aperture, so the median rows must have square windows,
         // and the height goes unused here.
         cv::medianBlur(s, out, w);
         return out;
       }},
      {"median 5", 5, 5,
       [](Planes<>& d, Planes<>& s, int w, int h) { PixRankFilter8(d.Buffer(), s.Buffer(), w, h, (w * h + 1) / 2, 0); },
       [](const cv::Mat& s, int w, int) {
         // Our side asks for rank (5 * 5 + 1) / 2 = 13, the middle of 25 values counted from 1.
         cv::Mat out;
         cv::medianBlur(s, out, w);
         return out;
       }},
      {"minimum 5x3", 5, 3, [](Planes<>& d, Planes<>& s, int w, int h) { PixMinFilter8(d.Buffer(), s.Buffer(), w, h); },
       [](const cv::Mat& s, int w, int h) {
         cv::Mat out;
         cv::erode(s, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(w, h)));
         return out;
       }},
      {"maximum 3x7", 3, 7, [](Planes<>& d, Planes<>& s, int w, int h) { PixMaxFilter8(d.Buffer(), s.Buffer(), w, h); },
       [](const cv::Mat& s, int w, int h) {
         cv::Mat out;
         cv::dilate(s, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(w, h)));
         return out;
       }},
  };
  const int width = 61, height = 47;
  Planes<> src(width, height);
  // The fixed seed makes a failure repeatable. This has to run before the smooth part overwrites
  // the top 23 rows, whose largest value, (180 + 110) / 2 = 145, fits a byte.
  src.Random(2024);
  // A smooth part as well, where rounding ties are common.
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width; ++x) src.At(x, y) = static_cast<std::uint8_t>((x * 3 + y * 5) / 2);
  cv::Mat image(height, width, CV_8UC1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at<std::uint8_t>(y, x) = src.At(x, y);

  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.name);
    // A 3 by 7 window fits at 59 by 41 positions. Our result at (0, 0) then matches OpenCV's at
    // (1, 3).
    Planes<> dst(width - peer.w + 1, height - peer.h + 1);
    peer.ours(dst, src, peer.w, peer.h);
    const cv::Mat expected = peer.theirs(image, peer.w, peer.h);
    // OpenCV anchors a window at its centre; ours at its top-left.
    for (int y = 0; y < dst.Height(); ++y)
      for (int x = 0; x < dst.Width(); ++x)
        ASSERT_EQ(dst.At(x, y), expected.at<std::uint8_t>(y + peer.h / 2, x + peer.w / 2)) << x << "," << y;
  }
}

}  // namespace
}  // namespace Tarvo
