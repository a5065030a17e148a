"""A written ".lcp" (or a fitted camera in its form) scored against the
camera that rendered the photographs, read with Python's XML parser and
evaluated here, independently of the project's profile code.

A camera is a dict: "width", "height" (the frame the figures are taken
over), "focal", "cx", "cy" (pixels), "k1", "k2", "p1", "p2" and optionally
"k3" (OpenCV's pinhole distortion) or "fisheye_k" (OpenCV's four fisheye
terms in its place), "scale" (blue, green, red image scale about the
principal point) and "falloff" (three terms in linear light).
"""
import math
import xml.etree.ElementTree as ET

NS = "{http://ns.kelbo.com/gravenmor/1.0/camera-profile}"
# The fisheye field is held within this angle of the axis.
FISHEYE_DEGREES = 80.0


class ProfileError(Exception):
    pass


def model(node):
    """A model element's fields as numbers."""
    values = {}
    for child in node:
        name = child.tag.replace(NS, "")
        if child.text and child.text.strip():
            try:
                values[name] = float(child.text)
            except ValueError:
                pass
    return values


def read_profile(lcp):
    """The main model ("main"), the chromatic and vignette models present
    ("green", "red", "blue", "vignette"), "fisheye" and "raw" (the
    BrenvarProfile text) of a written profile."""
    root = ET.parse(lcp).getroot()
    main, fisheye = root.find(".//%sPerspectiveModel" % NS), False
    if main is None:
        main, fisheye = root.find(".//%sFisheyeModel" % NS), True
    if main is None:
        raise ProfileError("%s holds no perspective or fisheye model" % lcp)
    found = {"main": model(main), "fisheye": fisheye, "raw": root.findtext(".//%sBrenvarProfile" % NS)}
    for name, key in (("ChromaticGreenModel", "green"), ("ChromaticRedGreenModel", "red"),
                      ("ChromaticBlueGreenModel", "blue"), ("VignetteModel", "vignette")):
        node = main.find(NS + name)
        if node is not None:
            found[key] = model(node)
    return found


def truth_model(c):
    """The camera in a profile model's fields, in a frame of 1 x 1 pixel
    (focal and centre in pixels)."""
    m = {"FocalLengthX": c["focal"], "ImageXCenter": c["cx"], "ImageYCenter": c["cy"]}
    terms = c["fisheye_k"] if "fisheye_k" in c else [c["k1"], c["k2"], c.get("k3", 0.0)]
    for i, k in enumerate(terms):
        m["RadialDistortParam%d" % (i + 1)] = k
    if "fisheye_k" not in c:
        m["TangentialDistortParam1"], m["TangentialDistortParam2"] = c["p1"], c["p2"]
    return m


def _frame_of(m, frame, offset):
    side = max(frame)
    fx = m["FocalLengthX"] * side
    fy = m.get("FocalLengthY", m["FocalLengthX"]) * side
    return fx, fy, m["ImageXCenter"] * frame[0] - offset[0], m["ImageYCenter"] * frame[1] - offset[1]


def source_of(m, q, frame, offset):
    """Where a converter correcting with perspective model m (of a frame of
    `frame` pixels whose scored crop starts at `offset`) samples for crop
    pixel q."""
    fx, fy, cx, cy = _frame_of(m, frame, offset)
    x, y = (q[0] - cx) / fx, (q[1] - cy) / fy
    r2 = x * x + y * y
    k = [m.get("RadialDistortParam%d" % i, 0.0) for i in (1, 2, 3)]
    p1, p2 = (m.get("TangentialDistortParam%d" % i, 0.0) for i in (1, 2))
    g = 1 + r2 * (k[0] + r2 * (k[1] + r2 * k[2]))
    u = x * g + 2 * p1 * x * y + p2 * (r2 + 2 * x * x)
    v = y * g + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y
    return cx + fx * u, cy + fy * v


def _fisheye_scale(m, theta):
    k = [m.get("RadialDistortParam%d" % i, 0.0) for i in (1, 2, 3, 4)]
    t2 = theta * theta
    return theta * (1 + t2 * (k[0] + t2 * (k[1] + t2 * (k[2] + t2 * k[3]))))


def fisheye_pixel(m, ray, frame, offset):
    """The crop pixel fisheye model m images a ray (the polar angle and the
    azimuth) on."""
    fx, fy, cx, cy = _frame_of(m, frame, offset)
    theta, phi = ray
    d = _fisheye_scale(m, theta)
    return cx + fx * d * math.cos(phi), cy + fy * d * math.sin(phi)


def fisheye_ray(m, q):
    """The ray the camera's fisheye model m (frame 1 x 1) images on pixel q,
    or None where its mapping does not reach q."""
    x, y = (q[0] - m["ImageXCenter"]) / m["FocalLengthX"], (q[1] - m["ImageYCenter"]) / m["FocalLengthX"]
    d = math.hypot(x, y)
    theta = d
    for _ in range(50):
        f = _fisheye_scale(m, theta) - d
        h = 1e-7
        slope = (_fisheye_scale(m, theta + h) - _fisheye_scale(m, theta - h)) / (2 * h)
        if slope <= 0:
            return None
        theta -= f / slope
    if abs(_fisheye_scale(m, theta) - d) > 1e-9:
        return None
    return theta, math.atan2(y, x)


def points(c):
    """The crop's points the figures are taken over: within the frame the
    boards' corners reach, where a fitted outer term is not extrapolation
    (the camera's "points" where it names them)."""
    if c.get("points"):
        return [tuple(q) for q in c["points"]]
    return [(c["width"] * i / 16.0, c["height"] * j / 12.0) for i in range(1, 16) for j in range(1, 12)]


def field_error(c, m, frame, offset, fisheye=False):
    """The largest distance over the crop between where model m and the
    truth map a point, the mean shift taken out (a fisheye's within
    FISHEYE_DEGREES of the axis)."""
    truth = truth_model(c)
    errors = []
    for q in points(c):
        if fisheye:
            ray = fisheye_ray(truth, q)
            if ray is None or ray[0] > math.radians(FISHEYE_DEGREES):
                continue
            a, b = fisheye_pixel(m, ray, frame, offset), q
        else:
            a, b = source_of(m, q, frame, offset), source_of(truth, q, (1, 1), (0, 0))
        errors.append((a[0] - b[0], a[1] - b[1]))
    mx = sum(e[0] for e in errors) / len(errors)
    my = sum(e[1] for e in errors) / len(errors)
    return max(math.hypot(e[0] - mx, e[1] - my) for e in errors)


def falloff_error(c, v, frame, offset):
    """The largest difference over the crop between the written fall-off
    (model v) and the truth; None without a vignette model."""
    if v is None:
        return None
    fx, _, cx, cy = _frame_of(v, frame, offset)
    a = [v.get("VignetteModelParam%d" % i, 0.0) for i in (1, 2, 3)]
    fall = c["falloff"]
    worst = 0.0
    for q in points(c):
        r2 = ((q[0] - cx) ** 2 + (q[1] - cy) ** 2) / fx ** 2
        t2 = ((q[0] - c["cx"]) ** 2 + (q[1] - c["cy"]) ** 2) / c["focal"] ** 2
        written = 1 + r2 * (a[0] + r2 * (a[1] + r2 * a[2]))
        worst = max(worst, abs(written - (1 + t2 * (fall[0] + t2 * (fall[1] + t2 * fall[2])))))
    return worst


def frame_grid(c):
    """A grid over the camera's whole frame, its edges and corners included:
    where a colour model's terms are extrapolated beyond the boards."""
    return [(c["width"] * i / 16.0, c["height"] * j / 12.0) for i in range(17) for j in range(13)]


def colour_map_error(c, colour, main, truth_scale, frame, offset):
    """The worst and the RMS distance in pixels over the whole frame between
    where a written colour model (its ScaleFactor and terms about its centre,
    of green's positions) and the truth (the colour's image scale about the
    principal point, the renders' only colour shift) place a colour's point;
    None without the model."""
    if colour is None:
        return None
    # The colour model's own centre and focal length where it gives them,
    # the main model's otherwise; its terms are its own, 0 where absent.
    m = {k: colour[k] if k in colour else main[k] for k in ("FocalLengthX", "FocalLengthY", "ImageXCenter",
                                                           "ImageYCenter") if k in colour or k in main}
    m.update({k: v for k, v in colour.items() if "Distort" in k})
    _, _, cx, cy = _frame_of(m, frame, offset)
    scale = colour.get("ScaleFactor", 1.0)
    worst, squares = 0.0, 0.0
    grid = frame_grid(c)
    for q in grid:
        u, v = source_of(m, q, frame, offset)
        written = (cx + scale * (u - cx), cy + scale * (v - cy))
        truth = (c["cx"] + truth_scale * (q[0] - c["cx"]), c["cy"] + truth_scale * (q[1] - c["cy"]))
        d = math.hypot(written[0] - truth[0], written[1] - truth[1])
        worst, squares = max(worst, d), squares + d * d
    return worst, math.sqrt(squares / len(grid))


def score(c, profile, frame, offset):
    """A profile (read_profile's form) of photographs of `frame` pixels
    whose scored crop, the camera's frame, starts at `offset`: the centre's
    distance, the field error with the shift removed, the focal length's
    error in percent, each colour's scale error, the worst and RMS pixel
    error of each colour's whole written mapping over the frame and the
    fall-off's error (None where the profile has no such model)."""
    m = profile["main"]
    fx, _, cx, cy = _frame_of(m, frame, offset)
    fisheye = profile.get("fisheye", False)
    red = colour_map_error(c, profile.get("red"), m, c["scale"][2], frame, offset)
    blue = colour_map_error(c, profile.get("blue"), m, c["scale"][0], frame, offset)
    return {
        "centre_px": math.hypot(cx - c["cx"], cy - c["cy"]),
        "field_px": field_error(c, m, frame, offset, fisheye),
        "focal_pct": 100.0 * (fx - c["focal"]) / c["focal"],
        "red_ca": profile["red"]["ScaleFactor"] - c["scale"][2] if "red" in profile else None,
        "blue_ca": profile["blue"]["ScaleFactor"] - c["scale"][0] if "blue" in profile else None,
        "red_map_px": red[0] if red else None, "red_map_rms": red[1] if red else None,
        "blue_map_px": blue[0] if blue else None, "blue_map_rms": blue[1] if blue else None,
        "falloff": falloff_error(c, profile.get("vignette"), frame, offset),
    }


def opencv_profile(fit):
    """A fitted OpenCV camera (pixels, OpenCV's distortion vector) in
    read_profile's form, so that score() takes it."""
    side = max(fit["width"], fit["height"])
    m = {"FocalLengthX": fit["fx"] / side, "FocalLengthY": fit["fy"] / side, "ImageXCenter": fit["cx"] / fit["width"],
         "ImageYCenter": fit["cy"] / fit["height"]}
    d = fit["dist"]
    if fit["fisheye"]:
        for i, k in enumerate(d[:4]):
            m["RadialDistortParam%d" % (i + 1)] = k
    else:
        d = list(d) + [0.0] * (5 - len(d))
        m.update({"RadialDistortParam1": d[0], "RadialDistortParam2": d[1], "TangentialDistortParam1": d[2],
                  "TangentialDistortParam2": d[3], "RadialDistortParam3": d[4]})
    return {"main": m, "fisheye": fit["fisheye"]}
