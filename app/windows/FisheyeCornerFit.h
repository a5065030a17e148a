#pragma once

// A fisheye image's corners found again on the chart as the fitted model
// straightens it. Through a fisheye lens the lines through a corner bend
// and the squares around it shrink towards the frame's edge, so the saddle
// fit on the photograph is pulled off the corner by a few thousandths of a
// pixel, alike in every photograph of a set; the outer field, fitted past
// the boards, magnifies that some thirtyfold. Resampled on the chart plane
// through the first fit, the pattern is square and straight again, and
// where its saddle lies there tells how far the model missed the corner.
// Two pulls remain on the straightened pattern and are taken off: the light
// changes across a window (a fisheye's strong fall-off), and a saddle fit
// on a slope leans downhill, so each sample is read as its share between
// the dark and the light squares' light there; and the photograph's pixels
// cover more of the chart where the squares shrink, which the same fit on
// an ideal chart drawn through the model measures. Each colour is
// straightened through the model scaled by the colour's own image scale
// against it (a pixel and more at the frame's edge), so that its pattern
// lies where the ideal chart's does. A raw photograph's colours are planes
// filled from the mosaic's samples, on which the fit moves with where the
// edges fall between them: for the colours' lateral scales their ideal is
// filled from the same samples, blurred as the photograph's pixels show.
// The colours' lists the main model takes are not read by the saddle fit,
// whose few samples nearest the corner leave it at the noise's mercy: their
// straightened pattern is laid by least squares on that ideal, every
// sample of its edges counting.

#include <cstddef>

#include <opencv2/core.hpp>

#include "calibration/profiles/FisheyeCameraCalibration.h"

namespace kst {

struct FisheyeCornerRefit {
  size_t refined = 0;    // corners moved to their straightened positions
  size_t recovered = 0;  // of them, corners the detection had lost (moved more than a pixel)
  double meanMove = 0;   // px
};

// Finds run image `image`'s grey and channel corners (lists 0-2 from planes
// G, R, B) again on `picture`, the photograph they were found in (8-bit,
// 1 or 3 and more channels; `linear` when its values are proportional to
// light, otherwise gamma 2.2), about the run's geometric model and the
// image's pose. `halfWindow` bounds the saddle fit's half window as the
// detection's did. A corner whose straightened saddle cannot be found, or
// lies more than a pixel both from where the corner was found and from where
// the model puts it, keeps its position; an image without a whole grid or a
// pose is left as it is. On a board seen so obliquely that its squares are
// slivers the detection's saddle fit slides along a sliver by up to half a
// square: the model, fitted to all of the image's corners, still puts such a
// corner within a pixel, and its straightened saddle is taken. The colours'
// lists are straightened on their own image scales (the model's places
// scaled by each, for the pixel test too). With `colourCorners` the image's
// restoredColourCorners, the lists the colours' scales are fitted to, get
// the colours' corners so straightened (in a linear picture filled from a
// mosaic, whose detection placed the colours from its samples, each colour
// straightened once more against the ideal filled from them); the corners
// the main model takes are the same either way, and the outcome counts
// them alone. In such a mosaic's picture green's own list, the one its
// main model takes, is read against the filled ideal as well.
FisheyeCornerRefit RefitFisheyeCorners(FisheyeCameraCalibration& run, size_t image, const cv::Mat& picture, bool linear,
                                       int halfWindow, bool colourCorners = false);

}  // namespace kst
