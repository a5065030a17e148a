"""Chart-like images of each kind the import takes, tagged as cameras tag them.

usage: make_import_images.py OUT_DIR
writes into OUT_DIR:
  camera.dng     a 16-bit CFA DNG (64 x 48, tifffile) tagged with exiftool:
                 make, model, lens, focal length 50, f-number 2.8, focal-plane
                 resolution 3000 per inch, a ShutterSpeedValue of 4 s (APEX -2)
  nolens.dng     the same without a lens
  linear.dng     a 16-bit three-plane linear DNG (33 x 20), red 65535,
                 green 32768, blue 0 on its left half; linear.bgr the 8-bit
                 blue-green-red image numpy converts its samples to
  photo.jpg      an 8-bit RGB JPEG (cjpeg, 40 x 30) tagged with exiftool,
                 resolution 300 per inch
  plain.jpg      the same image untagged
  photo.tif      an 8-bit RGB TIFF copied by tiffcp, 3000000/10000 per inch
  grey.tif       an 8-bit grey TIFF
  big.tif        a 16-bit RGB BigTIFF in LZW strips, copied by tiffcp
  alpha.tif      an RGBA TIFF (transparency)
  cmyk.jpg       a CMYK JPEG (PIL)
"""
import os
import subprocess
import sys

import numpy as np
import tifffile
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "support"))
import write_dng  # noqa: E402

RNG = np.random.default_rng(120)


def exiftool(path, *tags):
    subprocess.run(["exiftool", "-q", "-overwrite_original", *tags, path], check=True)


def camera_tags(lens=True):
    tags = ["-IFD0:Make=Kestrin Optics", "-IFD0:Model=KX-120", "-ExifIFD:FNumber=2.8", "-ExifIFD:FocalLength=50",
            "-ExifIFD:FocalPlaneXResolution=3000", "-ExifIFD:FocalPlaneYResolution=3000",
            "-ExifIFD:FocalPlaneResolutionUnit#=2", "-ExifIFD:ShutterSpeedValue#=4",
            "-ExifIFD:ExposureTime=4", "-ExifIFD:ISO=200"]
    if lens:
        tags.append("-ExifIFD:LensModel=Kestrin 50mm F1.8")
    return tags


def main(out):
    os.makedirs(out, exist_ok=True)
    raw = RNG.integers(0, 65536, size=(48, 64), dtype=np.uint16)
    for name, lens in (("camera", True), ("nolens", False)):
        path = os.path.join(out, name + ".dng")
        write_dng.write_cfa_file(path, raw, 0)
        exiftool(path, *camera_tags(lens))

    linear = np.zeros((20, 33, 3), dtype=np.uint16)
    linear[:, :16, 0] = 65535
    linear[:, :16, 1] = 32768
    linear[:, 16:] = RNG.integers(0, 65536, size=(20, 17, 3), dtype=np.uint16)
    with tifffile.TiffWriter(os.path.join(out, "linear.dng")) as tif:
        tif.write(linear, photometric=34892, planarconfig="contig", subfiletype=0,
                  extratags=write_dng.dng_tags() + [(50717, "I", 1, 65535, True)], metadata=None)
    # The calibration image numpy makes of the stage-3 samples: v times
    # 256 / 65535 in single precision, rounded half to even and saturated,
    # blue green red.
    bgr = np.clip(np.rint(linear[:, :, ::-1].astype(np.float32) * np.float32(256 / 65535)), 0, 255)
    bgr.astype(np.uint8).tofile(os.path.join(out, "linear.bgr"))

    rgb = RNG.integers(0, 256, size=(30, 40, 3), dtype=np.uint8)
    ppm = os.path.join(out, "photo.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n40 30\n255\n" + rgb.tobytes())
    for name in ("photo", "plain"):
        with open(os.path.join(out, name + ".jpg"), "wb") as f:
            subprocess.run(["cjpeg", "-quality", "90", ppm], stdout=f, check=True)
    os.remove(ppm)
    exiftool(os.path.join(out, "photo.jpg"), *camera_tags(), "-XResolution=300", "-YResolution=300",
             "-ResolutionUnit=inches")

    staged = os.path.join(out, "staged.tif")
    tifffile.imwrite(staged, rgb, photometric="rgb", resolution=(300, 300), resolutionunit=2, metadata=None)
    subprocess.run(["tiffcp", "-c", "lzw", staged, os.path.join(out, "photo.tif")], check=True)
    os.remove(staged)
    exiftool(os.path.join(out, "photo.tif"), *camera_tags())
    tifffile.imwrite(os.path.join(out, "grey.tif"), rgb[:, :, 1], photometric="minisblack", metadata=None)
    tifffile.imwrite(staged, rgb.astype(np.uint16) * 257, photometric="rgb", metadata=None)
    subprocess.run(["tiffcp", "-8", "-c", "lzw", staged, os.path.join(out, "big.tif")], check=True)
    os.remove(staged)
    rgba = np.dstack([rgb, np.full((30, 40), 255, np.uint8)])
    tifffile.imwrite(os.path.join(out, "alpha.tif"), rgba, photometric="rgb", extrasamples=[2], metadata=None)
    Image.fromarray(rgb).convert("CMYK").save(os.path.join(out, "cmyk.jpg"), quality=90)


if __name__ == "__main__":
    main(sys.argv[1])
