#!/usr/bin/python3
"""Writes the document icons of the program's two file types,
resources/RT_GROUP_ICON/2003.ico (lens profile, ".lcp") and 2004.ico
(project, ".lcpp").

A white page with a folded corner and a small chart on it; the lens profile
carries the blue lens ring, the project an orange band of stacked shots.
Drawn at 16, 32 and 48 pixels. Run from the repository root:
tools/app_icon/make_document_icons.py
"""
import os

from make_app_icon import ROOT, write_icon

FOLDER = os.path.join(ROOT, "resources", "RT_GROUP_ICON")


def page(u, v):
    """BGRA of the page and its chart, None outside the page."""
    left, right, top, bottom, fold = 0.16, 0.84, 0.04, 0.96, 0.22
    if not (left <= u <= right and top <= v <= bottom):
        return None
    if u - (right - fold) > v - top:  # beyond the folded corner
        return None
    edge = 0.045
    if u - (right - fold) > v - top - edge * 1.4:
        return (150, 150, 150, 255)  # the fold's edge
    if u < left + edge or u > right - edge or v < top + edge or v > bottom - edge:
        return (120, 120, 120, 255)
    if u > right - fold - edge and v < top + fold + edge and u - (right - fold) < v - top:
        return (215, 215, 215, 255)  # the folded-over flap
    if 0.28 <= u <= 0.72 and 0.40 <= v <= 0.84:
        dark = (int((u - 0.28) / 0.11) + int((v - 0.40) / 0.11)) % 2 == 1
        return (45, 45, 45, 255) if dark else (240, 240, 240, 255)
    return (250, 250, 250, 255)


def profile_pixel(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    r = ((u - 0.5) ** 2 + (v - 0.62) ** 2) ** 0.5
    base = page(u, v)
    if base is not None and 0.19 <= r <= 0.27:
        return (200, 120, 30, 255)  # the lens ring, blue
    return base or (0, 0, 0, 0)


def project_pixel(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    base = page(u, v)
    if base is not None and 0.22 <= u <= 0.78 and 0.86 <= v <= 0.93:
        return (30, 140, 240, 255)  # the band of shots, orange
    if base is not None and 0.22 <= u <= 0.60 and 0.20 <= v <= 0.30:
        return (30, 140, 240, 255)
    return base or (0, 0, 0, 0)


def main():
    write_icon(os.path.join(FOLDER, "2003.ico"), (16, 32, 48), profile_pixel)
    write_icon(os.path.join(FOLDER, "2004.ico"), (16, 32, 48), project_pixel)


if __name__ == "__main__":
    main()
