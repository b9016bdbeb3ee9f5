"""Reads a Netscape bookmark file with Python's own HTML parser, independently of the
exporter, and prints what it holds, one line each, tab-separated:
    FOLDER <path>            a folder begins (path: its folders from the top, '/'-joined)
    END <path>               that folder ends
    LINK <path> <title> <address>
Fails when the file is not UTF-8 or its lists do not nest."""
import sys
from html.parser import HTMLParser


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.folders = []
        self.pending = None  # a folder's name, until its list opens
        self.lists = 0
        self.text = None
        self.href = None
        self.where = None
        self.doctype = None

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        if tag in ("h3", "a"):
            self.text = ""
            self.where = tag
            self.href = dict(attrs).get("href") if tag == "a" else None
        elif tag == "dl":
            self.lists += 1
            if self.pending is not None:
                self.folders.append(self.pending)
                print("FOLDER\t" + "/".join(self.folders))
                self.pending = None

    def handle_endtag(self, tag):
        if tag == "h3":
            self.pending = self.text
            self.text = None
        elif tag == "a":
            print("LINK\t" + "/".join(self.folders) + "\t" + self.text + "\t" + self.href)
            self.text = None
        elif tag == "dl":
            self.lists -= 1
            if self.lists < 0:
                sys.exit("a list closes that never opened")
            if self.lists > 0:
                print("END\t" + "/".join(self.folders))
                self.folders.pop()

    def handle_data(self, data):
        if self.text is not None:
            self.text += data


data = open(sys.argv[1], "rb").read().decode("utf-8")  # strict: fails on invalid bytes
reader = Reader()
reader.feed(data)
reader.close()
if reader.doctype != "DOCTYPE NETSCAPE-Bookmark-file-1":
    sys.exit("no Netscape doctype: %r" % reader.doctype)
if reader.lists != 0:
    sys.exit("lists left open: %d" % reader.lists)
