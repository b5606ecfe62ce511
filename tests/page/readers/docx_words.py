"""Prints, for each Word package named, the words of its main part in document
order, read with Python's own ZIP and XML readers: one JSON list per file."""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"

result = []
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as archive:
        root = ET.fromstring(archive.read("word/document.xml"))
    words = []
    for paragraph in root.iter(W + "p"):
        words.extend("".join(t.text or "" for t in paragraph.iter(W + "t")).split())
    result.append(words)
print(json.dumps(result))
