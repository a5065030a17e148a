#!/usr/bin/python3
"""Well-formed copies of two lens-profile fuzz seeds for the model peer test.

In fuzz/calibration/profiles/corpus/lcp_reader/, hostile_numbers.lcp and
many_profiles.lcp leave every item but the last open after its piecewise
gain's last point, so no XML parser takes them. This writes each with the
missing end tags put back and nothing else changed:

    /usr/bin/python3 tests/data/raw/lens/close_corpus_items.py
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "..", "..", "fuzz", "calibration", "profiles", "corpus", "lcp_reader")

# The last point of a gain followed straight by the next item's start.
OPEN_ITEM = re.compile(r"(<rdf:li>[^<]*</rdf:li>\n)(\s*)(<rdf:li rdf:parseType=\"Resource\">)")
CLOSING = ("                           </rdf:Seq>\n"
           "                        </stCamera:VignetteModelPiecewiseParam>\n"
           "                     </stCamera:VignetteModel>\n"
           "                  </stCamera:{model}>\n"
           "               </rdf:li>\n")


def close_items(text):
    out, last = [], 0
    for m in OPEN_ITEM.finditer(text):
        start = m.end(1)
        model = re.findall(r"<stCamera:(PerspectiveModel|FisheyeModel) ", text[:start])[-1]
        out.append(text[last:start])
        out.append(CLOSING.format(model=model) + m.group(2))
        last = m.start(3)
    out.append(text[last:])
    return "".join(out)


for source, target in (("hostile_numbers.lcp", "hostile-models.lcp"), ("many_profiles.lcp", "many-models.lcp")):
    with open(os.path.join(CORPUS, source), encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(HERE, target), "w", encoding="utf-8") as f:
        f.write(close_items(text))
