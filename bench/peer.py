#!/usr/bin/env python3
# What a user would write instead of the program: walk, read, three attributes, empty.
import os, struct, sys

def attribute(path, name, code, text):
    os.setxattr(path, "user.haiku." + name, struct.pack("<I", code) + text.encode() + b"\0")

count = 0
for top in sys.argv[1:]:
    for folder, _, files in os.walk(top):
        for name in files:
            if not name.endswith((".url", ".URL")):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read().split(b"\0")[0].decode(errors="replace")
            # The address line of a real favorite, which may follow other sections.
            lines = data.splitlines()
            url = next((line[4:] for line in lines if line.startswith("URL=")),
                       data.split("=", 1)[-1].split("\n")[0].rstrip("\r"))
            attribute(path, "META:url", 0x43535452, url)
            attribute(path, "META:title", 0x43535452, name[:-4])
            attribute(path, "BEOS:TYPE", 0x4D494D45, "application/x-vnd.Be-bookmark")
            os.truncate(path, 0)
            count += 1
print(count)
