// chart_render: writes <out>.tif (RGB, 8 or 16 bits, LZW, or uncompressed
// with --format tif-plain; or <out>.png with --format png) and <out>.txt
// (true corners per channel) for one synthetic chart photograph. Options take one value each:
//   --out PREFIX  --format tif|tif-plain|png  --size WxH  --board COLUMNSxROWS  --focal F  --center CX,CY
//   --dist K1,K2,P1,P2,K3  --rvec RX,RY,RZ  --tvec TX,TY,TZ  --ca SB,SG,SR
//   --vignette A  --blur SIGMA  --optical-blur SIGMA  --noise SIGMA  --seed N  --supersample S
//   --occlude X,Y,W,H (repeatable)  --falloff F1,F2,F3  --fisheye K1,K2,K3,K4
//   --output linear8|gamma8|linear16  --anchor C,R,X,Y (after the others:
//   moves the chart sideways so that inner corner column C, row R, which
//   may be fractional or outside the board, lands on pixel X,Y; the rest
//   of a tilted or distorted board may come nearer the frame's edge)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tools/chart_render/ChartRender.h"

namespace {

std::vector<double> numbers(const std::string& text, char sep) {
  std::vector<double> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(sep, start);
    const std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char* stop = nullptr;
    const double v = std::strtod(item.c_str(), &stop);
    if (item.empty() || *stop != '\0') return {};
    out.push_back(v);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool need(const std::vector<double>& v, size_t n, const std::string& option) {
  if (v.size() == n) return true;
  std::fprintf(stderr, "chart_render: %s needs %zu numbers\n", option.c_str(), n);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  chart_render::Params p;
  std::string out;
  std::string format = "tif";
  std::vector<double> anchor;
  std::string command = "chart_render";
  for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--out") {
      out = value;
      continue;
    }
    if (key == "--format") {
      if (value != "tif" && value != "tif-plain" && value != "png") {
        std::fprintf(stderr, "chart_render: bad --format %s\n", value.c_str());
        return 2;
      }
      format = value;
      continue;
    }
    if (key == "--output") {
      if (value == "linear8")
        p.output = chart_render::Params::Output::kLinear8;
      else if (value == "gamma8")
        p.output = chart_render::Params::Output::kGamma8;
      else if (value == "linear16")
        p.output = chart_render::Params::Output::kLinear16;
      else {
        std::fprintf(stderr, "chart_render: bad --output %s\n", value.c_str());
        return 2;
      }
      continue;
    }
    const bool pair = key == "--size" || key == "--board";
    const std::vector<double> v = numbers(value, pair ? 'x' : ',');
    if (key == "--size") {
      if (!need(v, 2, key)) return 2;
      p.width = static_cast<int>(v[0]);
      p.height = static_cast<int>(v[1]);
    } else if (key == "--board") {
      if (!need(v, 2, key)) return 2;
      p.columns = static_cast<int>(v[0]);
      p.rows = static_cast<int>(v[1]);
    } else if (key == "--focal") {
      if (!need(v, 1, key)) return 2;
      p.focal = v[0];
    } else if (key == "--center") {
      if (!need(v, 2, key)) return 2;
      p.cx = v[0];
      p.cy = v[1];
    } else if (key == "--dist") {
      if (!need(v, 5, key)) return 2;
      p.k1 = v[0], p.k2 = v[1], p.p1 = v[2], p.p2 = v[3], p.k3 = v[4];
    } else if (key == "--rvec") {
      if (!need(v, 3, key)) return 2;
      p.rvec = cv::Vec3d(v[0], v[1], v[2]);
    } else if (key == "--tvec") {
      if (!need(v, 3, key)) return 2;
      p.tvec = cv::Vec3d(v[0], v[1], v[2]);
    } else if (key == "--ca") {
      if (!need(v, 3, key)) return 2;
      p.channel_scale = {v[0], v[1], v[2]};
    } else if (key == "--vignette") {
      if (!need(v, 1, key)) return 2;
      p.vignette = v[0];
    } else if (key == "--blur") {
      if (!need(v, 1, key)) return 2;
      p.blur = v[0];
    } else if (key == "--optical-blur") {
      if (!need(v, 1, key)) return 2;
      // Its sub-pixel grid and the bands' margins grow with it.
      if (!(v[0] >= 0 && v[0] <= 50)) {
        std::fprintf(stderr, "chart_render: --optical-blur takes 0 to 50 pixels\n");
        return 2;
      }
      p.optical_blur = v[0];
    } else if (key == "--noise") {
      if (!need(v, 1, key)) return 2;
      p.noise = v[0];
    } else if (key == "--seed") {
      if (!need(v, 1, key)) return 2;
      p.seed = static_cast<unsigned>(v[0]);
    } else if (key == "--supersample") {
      if (!need(v, 1, key)) return 2;
      p.supersample = static_cast<int>(v[0]);
    } else if (key == "--falloff") {
      if (!need(v, 3, key)) return 2;
      p.falloff = {v[0], v[1], v[2]};
    } else if (key == "--fisheye") {
      if (!need(v, 4, key)) return 2;
      p.fisheye = true;
      p.fisheye_k = {v[0], v[1], v[2], v[3]};
    } else if (key == "--anchor") {
      if (!need(v, 4, key)) return 2;
      anchor = v;
    } else if (key == "--occlude") {
      if (!need(v, 4, key)) return 2;
      p.occluders.emplace_back(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                               static_cast<int>(v[3]));
    } else {
      std::fprintf(stderr, "chart_render: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (out.empty() || p.width <= 0 || p.height <= 0 || p.width > 20000 || p.height > 20000 || p.columns < 1 ||
      p.rows < 1) {
    std::fprintf(stderr, "usage: chart_render --out PREFIX [--size WxH] [--board CxR] [...]\n");
    return 2;
  }
  if (!anchor.empty() && !chart_render::anchor(p, {anchor[0], anchor[1]}, {anchor[2], anchor[3]})) {
    std::fprintf(stderr, "chart_render: --anchor pixel has no ray in front of the camera\n");
    return 2;
  }
  const chart_render::Render r = chart_render::render(p);
  // TIFF by default: the calibration reads photographs through the raw
  // engine, which takes TIFF but not PNG.
  // "tif-plain" leaves the TIFF uncompressed, for readers without LZW.
  const bool written =
      format == "png" ? cv::imwrite(out + ".png", r.image, {cv::IMWRITE_PNG_COMPRESSION, 9})
                      : cv::imwrite(out + ".tif", r.image, {cv::IMWRITE_TIFF_COMPRESSION, format == "tif" ? 5 : 1});
  if (!written || !chart_render::write_truth(out + ".txt", p, r, command)) {
    std::fprintf(stderr, "chart_render: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
