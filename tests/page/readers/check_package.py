"""Checks a written Word package with Python's own ZIP and XML readers.

Prints one JSON object: the entries in order with their compression, the
result of the CRC test, the parts that are not well-formed XML, and the text of
each header and footer part."""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"

with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = [[info.filename, "stored" if info.compress_type == zipfile.ZIP_STORED else "deflated"] for info in archive.infolist()]
    bad_crc = archive.testzip()
    ill_formed = []
    stories = {}
    for name, _ in entries:
        if not (name.endswith(".xml") or name.endswith(".rels")):
            continue
        try:
            root = ET.fromstring(archive.read(name))
        except ET.ParseError:
            ill_formed.append(name)
            continue
        if root.tag in (W + "hdr", W + "ftr"):
            stories[name] = "".join(t.text or "" for t in root.iter(W + "t"))

print(json.dumps({"entries": entries, "badCrc": bad_crc, "illFormed": ill_formed, "stories": stories}))
