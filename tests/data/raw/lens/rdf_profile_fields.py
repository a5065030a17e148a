#!/usr/bin/python3
"""Prints, one per line, the stCamera fields of the first CameraProfiles item of a
lens-profile file as rdflib reads its RDF/XML: "field<TAB>name<TAB>text",
"alternate<TAB>text" per AlternateLensIDs item and "model<TAB>name" per
struct the item holds; fields and structs sorted, the items in their order.

    rdf_profile_fields.py FILE.lcp
"""
import re
import sys

import rdflib

GRAVENMOR = "http://ns.kelbo.com/gravenmor/1.0/"
STCAMERA = "http://ns.kelbo.com/gravenmor/1.0/camera-profile"
RDF = rdflib.RDF

data = open(sys.argv[1], "rb").read().decode("utf-8")
# The packet's RDF, as an RDF scanner takes it out of the XMP wrapper.
rdf = re.search(r"<rdf:RDF\b.*</rdf:RDF>", data, re.S).group(0)
g = rdflib.Graph()
g.parse(data=rdf, format="xml")
seq = next(g.objects(None, rdflib.URIRef(GRAVENMOR + "CameraProfiles")))
item = g.value(seq, RDF["_1"])
lines, alternates = [], []
for p, o in g.predicate_objects(item):
    name = str(p)
    if not name.startswith(STCAMERA):
        continue
    key = name[len(STCAMERA):]
    if isinstance(o, rdflib.Literal):
        lines.append("field\t%s\t%s" % (key, o))
    elif key == "AlternateLensIDs":
        i = 1
        while g.value(o, RDF["_%d" % i]) is not None:
            alternates.append("alternate\t%s" % g.value(o, RDF["_%d" % i]))
            i += 1
    else:
        lines.append("model\t%s" % key)
sys.stdout.write("".join(line + "\n" for line in sorted(lines) + alternates))
