"""The accuracy sweep's colour figure of a written profile: each colour's
whole mapping (its ScaleFactor and radial terms, read back from the file)
against the truth's scale over the whole frame, its corners included,
beside the ScaleFactor's own error. Radial terms that a plain scale does
not need leave the ScaleFactor nearly right and the frame's corners off.

usage: colour_map_score_test.py --work DIR
"""
import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "accuracy"))
import profile_score  # noqa: E402

CAMERA = {"width": 1224, "height": 816, "focal": 1277.0, "cx": 620.0, "cy": 400.0, "k1": 0.0, "k2": 0.0, "p1": 0.0,
          "p2": 0.0, "scale": [1.00083, 1.0, 0.99954], "falloff": [0.0, 0.0, 0.0]}


def write_profile(path, frame, offset, blue):
    """A profile of a frame of `frame` pixels whose camera's crop starts at
    `offset`: the main model at the truth's centre and focal length, and a
    blue model of the main model's centre and focal length and the fields
    `blue` (None leaves a field out)."""
    side = max(frame)
    geometry = {"FocalLengthX": CAMERA["focal"] / side, "FocalLengthY": CAMERA["focal"] / side,
                "ImageXCenter": (CAMERA["cx"] + offset[0]) / frame[0],
                "ImageYCenter": (CAMERA["cy"] + offset[1]) / frame[1]}
    ns = profile_score.NS[1:-1]

    def fields(values):
        return "".join("<c:%s>%.12g</c:%s>" % (k, v, k) for k, v in values.items())

    with open(path, "w") as out:
        out.write('<x:xmpmeta xmlns:x="kelbo:ns:meta/" xmlns:c="%s"><c:PerspectiveModel>%s'
                  "<c:ChromaticBlueGreenModel>%s</c:ChromaticBlueGreenModel></c:PerspectiveModel></x:xmpmeta>"
                  % (ns, fields(geometry), fields({k: v for k, v in {**geometry, **blue}.items() if v is not None})))


def farthest_corner():
    return max(math.hypot(x - CAMERA["cx"], y - CAMERA["cy"]) for x in (0, CAMERA["width"])
               for y in (0, CAMERA["height"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    truth = CAMERA["scale"][0]
    d = farthest_corner()
    r = d / CAMERA["focal"]
    k1, k2 = 5.8e-4, -4.68e-3
    # name, frame, crop offset, blue fields, scale error, worst map px
    cases = [
        ("the truth's scale", (1224, 816), (0, 0), {"ScaleFactor": truth}, 0.0, 0.0),
        ("a scale 2e-5 off", (1224, 816), (0, 0), {"ScaleFactor": truth + 2e-5}, 2e-5, 2e-5 * d),
        ("two radial terms a plain scale does not need", (1224, 816), (0, 0),
         {"ScaleFactor": truth, "RadialDistortParam1": k1, "RadialDistortParam2": k2}, 0.0,
         truth * d * abs(k1 * r ** 2 + k2 * r ** 4)),
        ("the main model's centre where the colour's gives none", (1224, 816), (0, 0),
         {"ScaleFactor": truth + 2e-5, "ImageXCenter": None, "ImageYCenter": None}, 2e-5, 2e-5 * d),
        ("a crop of a larger raw frame", (2256, 1684), (316, 434), {"ScaleFactor": truth + 2e-5}, 2e-5, 2e-5 * d),
    ]
    failed = []
    for name, frame, offset, blue, scale_error, worst in cases:
        lcp = os.path.join(args.work, "profile.lcp")
        write_profile(lcp, frame, offset, blue)
        s = profile_score.score(CAMERA, profile_score.read_profile(lcp), frame, offset)
        print("%s: blue CA %.3g map %.4f px (rms %.4f)" % (name, s["blue_ca"], s["blue_map_px"], s["blue_map_rms"]))
        if s["red_map_px"] is not None or not abs(s["blue_ca"] - scale_error) < 1e-10:
            failed.append(name + ": scale error or red model")
        if not abs(s["blue_map_px"] - worst) < 1e-6 or not s["blue_map_rms"] <= s["blue_map_px"] + 1e-12:
            failed.append("%s: map %.6f px, expected %.6f" % (name, s["blue_map_px"], worst))
    for f in failed:
        print("FAILED: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
