/*
 * Holds the full help text of calibrate_charts as one string constant, which the argument parser
 * writes to standard output before ending the run with code 0. The parser acts on --help or -h
 * when it reaches it, so a bad flag earlier on the line is refused first, with code 2 and the
 * shorter usage text kept in main.cpp.
 */
#include "app/calibrate_charts/Help.h"

namespace kst {

// The pointer is to a string literal, so it stays valid for the whole run and the caller must not
// free or change it. The caller prints it with fputs, which adds no newline and reads no format
// codes: the text has to end with its own newline, and a percent sign in it would need no
// doubling.
const char* CalibrateChartsHelp() {
  // The text starts right after the opening parenthesis so that no blank line is printed first,
  // and its line breaks and indents appear as typed. Quotes need no escape, but a closing
  // parenthesis directly followed by a quote would end the literal; "Unknown") has them the other
  // way round and is fine. Ranges and defaults are typed by hand, while the parser checks the
  // square counts and the screen dimension against named constants, so a change there must be
  // repeated here. The square-size example works out as 25 * 72 / 25.4 = 70.87, rounded to 71.
  return R"(usage: calibrate_charts --squares-x N --squares-y M --square-size S [options] IMAGE...

Makes a lens profile from photographs of a printed checkerboard chart, with the
settings a new group of the desktop program starts with unless a flag changes
them. The last line printed is one JSON object with the run's figures.

The chart (required):
  --squares-x N           squares along the chart's rows, 5 to 999
  --squares-y M           squares along the chart's columns, 5 to 999
  --square-size S         a printed square's side in whole points (1/72 inch), 1 to 1000;
                          a side in millimetres times 72/25.4, rounded: 25 mm is 71

The models:
  --fisheye               the photographs were taken through a fisheye lens (default: rectilinear)
  --model auto|1|2|3|5    rectilinear distortion parameters (default: auto)
  --fisheye-model auto|1|2|3
                          fisheye distortion parameters (default: auto)
  --principal-point auto|estimate|fixed
                          estimate the lens centre, or fix it at the image centre (default: auto)
  --aspect square|free    pixel aspect ratio (default: square)
  --vignette-model auto|1|2|3
                          vignetting parameters (default: auto)
  --no-chromatic          fit no lateral chromatic aberration model (default: fitted)
  --no-vignetting         fit no vignetting model (default: fitted)
  --raw                   the images are raw, linear in light: no response curve, and the
                          profile says so; for 8-bit linear images (default: a raw profile
                          when the group is taken as raw files, DNG or the maker's; 8-bit
                          images are taken as gamma-encoded, 16-bit ones and raw files as
                          linear)
  --screen-dimension PIXELS
                          the detector's window, about a square's smallest side in the
                          photographs, 5 to 1000 (default: 30)

The profile:
  --out FILE.lcp          write the profile to FILE.lcp, or append it to the profiles there
                          of the same camera, lens, image size, source and lens type
                          (default: none written)
  --make T                the camera maker (default: the first photograph's, else "Unknown")
  --camera T              the camera model (default: the first photograph's, else "Unknown camera")
  --lens T                the lens (default: the first photograph's, else "Unknown lens")
  --profile-name T        the profile's name (default: "Chart calibration")

The run:
  --threads N             images read and searched at once, 1 to 100000 (default: one per
                          processor the program may run on); results do not depend on it
  --memory MB             bound on the full-size images held at once, their decoders'
                          buffers included, 1 to 100000 (default: 400)
  --cache-folder DIR      keep the decoded images in DIR across runs (default: a temporary
                          folder, removed at the end)
  --cache-limit GB        the cache folder's size limit, 0 to 1000000 (default: 1 with
                          --cache-folder, 8 without)
  --compare-opencv        also calibrate the found corners with OpenCV's own calibration and
                          give its figures in the JSON line (default: not run, the fields null)
  --                      every argument after it is an image
  -h, --help              print this and exit
  --version               print the version and exit

Exit codes:
  0  the profile was fitted (and written, with --out)
  1  no profile: too few charts found, a fit failed, or the profile could not be written
  2  a flag or value was refused (this text's usage line is printed)
  3  FILE.lcp holds profiles of another camera, lens, image size, source or lens type: not appended

docs/calibrate_charts.md describes every flag and every field of the JSON line.
)";
}

}  // namespace kst
