#!/usr/bin/env python3
"""Prints the properties of an XMP packet, one per line, as an independent
reader for the XMP tests: "prefix:name<TAB>value" for simple values,
"prefix:name<TAB>item<TAB>item..." for arrays (language alternatives give
their items), and "prefix:struct/prefix:field<TAB>value" for struct fields.
Schemas are named by the path of their URI, so that packets written under
different namespace roots compare equal."""
import sys
import xml.etree.ElementTree as ET

RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
SUFFIXES = [
    ("/exif/1.0/aux/", "aux"),
    ("cipa.jp/exif/1.0/", "exifEX"),
    ("/exif/1.0/", "exif"),
    ("/tiff/1.0/", "tiff"),
    ("/xap/1.0/", "xmp"),
    ("purl.org/dc/elements/1.1/", "dc"),
    ("Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore"),
]


def name_of(tag):
    uri, _, local = tag[1:].partition("}")
    for suffix, prefix in SUFFIXES:
        if uri.endswith(suffix):
            return prefix + ":" + local
    return uri + local


def emit(name, element, out):
    containers = [c for c in element if c.tag in ("{%s}Seq" % RDF, "{%s}Bag" % RDF, "{%s}Alt" % RDF)]
    if containers:
        items = [(li.text or "") for li in containers[0] if li.tag == "{%s}li" % RDF]
        out.append("\t".join([name] + items))
        return
    if element.get("{%s}parseType" % RDF) == "Resource" or len(element):
        fields = list(element)
        if len(fields) == 1 and fields[0].tag == "{%s}Description" % RDF:
            fields = list(fields[0])
        for key, value in element.attrib.items():
            if not key.startswith("{%s}" % RDF):
                out.append("%s/%s\t%s" % (name, name_of(key), value))
        for field in fields:
            emit(name + "/" + name_of(field.tag), field, out)
        return
    out.append("%s\t%s" % (name, element.text or ""))


def main():
    root = ET.parse(sys.argv[1]).getroot()
    out = []
    for description in root.iter("{%s}Description" % RDF):
        for key, value in description.attrib.items():
            if not key.startswith("{%s}" % RDF):
                out.append("%s\t%s" % (name_of(key), value))
        for child in description:
            emit(name_of(child.tag), child, out)
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
