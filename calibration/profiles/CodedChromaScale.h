// The lateral colour of JPEG photographs measured on their coded colour
// differences. At 4:2:0 and the qualities photographs are saved at, the
// fringes a colour's shift of a tenth of a pixel leaves in a colour
// difference mostly quantise to zero: the decoded colours keep a fifth to a
// half of such a shift, and corners refined on them see too little of it.
// A coefficient quantised to zero still says that its value lay within half
// a step of zero, and one that was kept says within which step it lay: the
// scale is fitted to those intervals rather than to the decoded values.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// The quantised coefficients of one colour difference over a set's views,
// each with its template: the coefficient a colour-difference shift of
// (scale - 1) times the distance from the centre would give it, per unit of
// that scale. A shift of a pixel and more is not that small against the
// edges: the coefficients of the light's second and third slopes along the
// radius (times the radius squared and cubed) carry what the shifts' squares
// and cubes add, and `radius` is the block's distance from the centre,
// which bounds the shifts the series is taken to; they are empty where
// they are not known.
struct CodedChromaPlane {
  std::vector<double> unitShift;
  std::vector<int32_t> index;
  std::vector<double> step;
  std::vector<float> secondShift, thirdShift, radius;
};

struct CodedChromaSamples {
  // Blue's colour difference, then red's.
  std::array<CodedChromaPlane, 2> planes;
};

// A view's two colour differences as its file codes them at 4:2:0, each
// 8 x 8 block covering 16 x 16 pixels: the quantised indices of each block
// (64 a block in natural order, row-major blocks, `across` x `down` of
// them) and the quantiser steps, natural order. Blue's, then red's.
struct CodedChromaBlocks {
  uint32_t across = 0, down = 0;
  std::array<std::vector<int16_t>, 2> indices;
  std::array<std::array<uint16_t, 64>, 2> steps{};
};

// Adds the blocks of `coded` that lie within the chart's `outline` (four
// points) and hold no clipped sample in `bgr`, the 8-bit BGR photograph
// decoded from it, the lens centre at (cx, cy): the templates come from
// the decoded light, the intervals from the file's own indices; the
// shifts' higher templates only with `higherTerms`, whose fit is left out
// where they are not. False when the two do not make such a photograph.
bool AddCodedChromaView(const cv::Mat& bgr, const CodedChromaBlocks& coded, double cx, double cy,
                        const std::vector<cv::Point2d>& outline, CodedChromaSamples& samples, bool higherTerms = true);

// The scales less 1 of blue's and red's colour differences (the shifts
// they hold: 0.5 of blue's less 0.168736 of red's, 0.5 of red's less
// 0.081312 of blue's) that the coded coefficients make most likely, a
// Gaussian error of its own fitted for each beside the quantiser's
// interval, and their standard errors. Where both are placed, red's and
// blue's scales they give place the shifts' higher terms, and both are
// fitted again beside them on the blocks whose shifts the series holds
// to. A difference too few coefficients take part in, or whose fit does
// not converge, gets a scale of 0 and an infinite error, which leaves its
// colour to the corners; false when neither difference is placed.
bool FitCodedChromaDifferences(const CodedChromaSamples& samples, std::array<double, 2>& scales,
                               std::array<double, 2>& errors);
// The same of a set's views, read apart, taken one after another in their
// order as one plane each, where they lie.
bool FitCodedChromaDifferences(const std::vector<CodedChromaSamples>& views, std::array<double, 2>& scales,
                               std::array<double, 2>& errors);

// Red's and blue's scales less 1 from those the corners gave, with their
// standard errors (`cornersErrors`, red's then blue's), and those of the
// coded differences. With both differences placed, the corners and the
// differences are weighed by their inverse variances, what of a colour's
// squared distance between its corners and the coefficients' colour
// neither error explains taken as an error of the one nearer green's (of
// the coefficients only where the corners lie clearly beyond their own
// views' spread), unless the corners lie beyond in both colours by shares
// unlike a lost shift's, or beyond in one and short in the other (with
// `excessIsCorners`, of the corners wherever they lie). With one
// difference only, a colour whose difference the corners give
// short of the coefficients' by more than their accuracy (the coding took
// its shift) is placed on it beside the other's corners.
void CombineCodedChroma(double cornersRed, double cornersBlue, const std::array<double, 2>& cornersErrors,
                        const std::array<double, 2>& coded, const std::array<double, 2>& errors, double& red,
                        double& blue, bool excessIsCorners = false);
