"""The trees of favorites the conversion benchmark converts, and what it finds after."""

import os
import random
import subprocess

FAVORITE_TYPE = b"application/x-vnd.Microsoft-InternetExplorerShortcut"


def shape(i):
    """The four shapes of favorite: (name, data, typed)."""
    url = "http://example.org/page/%d?q=a=b" % i
    kind = i % 4
    if kind == 0:
        return "fav%d.url" % i, "[InternetShortcut]\r\nURL=%s\r\n" % url, False
    if kind == 1:
        return ("fav%d.url" % i,
                "[DEFAULT]\r\nBASEURL=%s\r\n[InternetShortcut]\r\nURL=%s\r\n"
                "Modified=B0A3D7E1F2C4D101C4\r\n" % (url, url), False)
    if kind == 2:
        return ("fav%d.url" % i,
                "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,2\r\n"
                "[InternetShortcut]\r\nURL=%s\r\nIDList=\r\nIconFile=http://example.org/favicon.ico\r\n"
                "IconIndex=1\r\n" % url, False)
    return "Fav%d.URL" % i, "[InternetShortcut]\r\nURL=%s\r\n" % url, True


def write_favorite(folder_fd, i):
    name, data, typed = shape(i)
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=folder_fd)
    os.write(fd, data.encode())
    if typed:
        os.setxattr(fd, "user.haiku.BEOS:TYPE", b"SMIM" + FAVORITE_TYPE + b"\0")
    os.close(fd)


def make_tree(root, favorites, folders=100):
    """`favorites` spread evenly over `folders` folders: 10 chains of folders/10 levels."""
    os.makedirs(root)
    chains = max(1, min(10, folders))
    per_chain = max(1, folders // chains)
    index = 0
    per_folder = favorites // folders
    extra = favorites - per_folder * folders
    for chain in range(chains):
        path = os.path.join(root, "chain%d" % chain)
        for level in range(per_chain):
            path = os.path.join(path, "level%d" % level)
            os.makedirs(path)
            fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
            count = per_folder + (1 if extra > 0 else 0)
            extra -= 1
            for _ in range(count):
                write_favorite(fd, index)
                index += 1
            os.close(fd)
    return index


def make_chain(root, depth, name="d"):
    """One favorite at the bottom of a chain of `depth` folders (paths past PATH_MAX too)."""
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        os.mkdir(name, dir_fd=fd)
        below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = below
    write_favorite(fd, 0)
    os.close(fd)


def make_drop(root, favorites):
    """A tree as make_tree makes it, or for none an empty folder: the drop that costs only
    start and exit."""
    if favorites:
        make_tree(root, favorites)
    else:
        os.makedirs(root)


def make_flat(root, favorites):
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for i in range(favorites):
        write_favorite(fd, i)
    os.close(fd)


def remove(path):
    subprocess.run(["rm", "-rf", path], check=False)


def fs_type(path):
    out = subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True)
    return out.stdout.split()[-1] if out.stdout.split() else "?"


def converted_state(tree):
    """Every file below `tree`: its size and its attributes."""
    state = {}
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            state[os.path.relpath(path, tree)] = (
                os.path.getsize(path),
                {attr: os.getxattr(path, attr) for attr in sorted(os.listxattr(path))})
    return state


def all_converted(tree):
    """Whether every favorite under `tree` is a bookmark now (walked by descriptor)."""
    stack = [os.open(tree, os.O_RDONLY | os.O_DIRECTORY)]
    ok = True
    while stack:
        fd = stack.pop()
        for entry in os.scandir(fd):
            if entry.is_dir(follow_symlinks=False):
                stack.append(os.open(entry.name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd))
            elif entry.name.lower().endswith(".url"):
                f = os.open(entry.name, os.O_RDONLY, dir_fd=fd)
                try:
                    ok = ok and os.getxattr(f, "user.haiku.BEOS:TYPE").endswith(
                        b"application/x-vnd.Be-bookmark\0") and os.fstat(f).st_size == 0
                except OSError:
                    ok = False
                os.close(f)
        os.close(fd)
    return ok


# Pieces of the favorites met in the wild and of broken ones, for make_odd.
PIECES = [b"[InternetShortcut]", b"[InternetShortcut.W]", b"[DEFAULT]", b"[{000214A0-0000}]",
          b"URL=", b"BASEURL=", b"IconFile=", b"http://example.org/", b"a", b"?q=x", b"=",
          b"+", b"-", b"+AGE-", b"+AOk-", b"+2D3eAQ-", b"+AAkAAQ-", b"+-", b"\r\n", b"\r\n",
          b"\n", b"\r", b"\x00", b"\x01", b"\t", b"\x7f", b"\xc3\xa9", b"\xe9", b"\xc0\xaf",
          b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xe2\x82", b"[", b"javascript:x"]


def odd_favorite(rng):
    """The data of one favorite of a random shape: sections, keys and addresses in random
    order, with line ends, controls, UTF-7 runs and bytes of every encoding among them,
    sometimes behind a UTF-8 mark or as UTF-16 of either order, marked or not."""
    text = b"".join(rng.choice(PIECES) for _ in range(rng.randint(0, 24)))
    wrap = rng.randrange(8)
    if wrap == 0:
        return b"\xef\xbb\xbf" + text
    if wrap in (1, 2):
        unicode = text.decode("latin-1")
        little = unicode.encode("utf-16-le")
        return (b"\xff\xfe" if wrap == 1 else b"") + (little[:-1] if rng.randrange(9) == 0 else little)
    if wrap == 3:
        return b"\xfe\xff" + text.decode("latin-1").encode("utf-16-be")
    return text


def make_odd(root, corpus, count, seed=23):
    """A folder of favorites of odd shapes: every file of `corpus`, then `count` made up
    by odd_favorite, with names of every ending and some types already set; for holding
    two builds to the same trace and the same result, favorite by favorite."""
    rng = random.Random(seed)
    os.makedirs(root)
    favorites = []
    # A corpus file is the fuzz target's input: its first byte the length of the raw type
    # attribute that follows (0: none), then the favorite's data.
    for name in sorted(os.listdir(corpus)):
        with open(os.path.join(corpus, name), "rb") as f:
            raw = f.read()
        length = raw[0] if raw else 0
        favorites.append(("corpus-%s.url" % name, raw[1 + length:], raw[1:1 + length] or None))
    types = [None] * 6 + [FAVORITE_TYPE, FAVORITE_TYPE.lower(), b"application/x-vnd.Be-bookmark",
                          b"text/plain"]
    endings = [".url"] * 6 + [".URL", ".Url", "", ".url.url"]
    for i in range(count):
        favorites.append(("odd%d%s" % (i, rng.choice(endings)), odd_favorite(rng), rng.choice(types)))
    for name, data, kind in favorites:
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(data)
        if kind is not None:
            os.setxattr(path, "user.haiku.BEOS:TYPE", kind if name.startswith("corpus-")
                        else b"SMIM" + kind + b"\0")
