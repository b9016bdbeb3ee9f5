#!/usr/bin/env python3
"""The conversion and start benchmarks, side by side in one run.

  conversion.py BIN_DIR [--quick] [--rounds N] [--only tmpfs|disk]

--only runs the conversion table alone, on one file system: with many rounds, for a disk
whose runs move by several per cent each.

For each file system (a tmpfs, and the disk's ext4 or whatever holds /var/tmp) it makes
trees of favorites of the four shapes met in the wild, and converts fresh copies in turn
with: the floor (nubrak-bench-floor, the bare system calls), the Python peer (peer.py),
and Nubrak, headless and with its window on an Xvfb screen, driven by nubrak-script as a
user's drop. Rounds are interleaved so that the machine's noise falls on all alike; every
figure is a median. Then: peak memory and descriptors at 1k, 10k and 100k favorites,
system calls per favorite (strace -c), the deep-tree series, and the time to "window
shown." beside a bare GTK 3 window. The report goes to standard output as Markdown.
"""

import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
ONLY = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
QUICK = "--quick" in sys.argv
HERE = os.path.dirname(os.path.abspath(__file__))
# More rounds narrow the medians where the machine is noisy (a virtual disk, above all).
ROUNDS = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 3 if QUICK else 5
# The conversion's figures are the ones the goals are judged by: they get more rounds
# unless told otherwise, and the disk most, whose runs move by a few per cent each.
CONVERSION_ROUNDS = ROUNDS if "--rounds" in sys.argv or QUICK else 9
DISK_ROUNDS = ROUNDS if "--rounds" in sys.argv or QUICK else 15
FAVORITE_TYPE = b"application/x-vnd.Microsoft-InternetExplorerShortcut"

NUBRAK = os.path.join(BIN, "nubrak")
SCRIPT = os.path.join(BIN, "nubrak-script")
FLOOR = os.path.join(BIN, "nubrak-bench-floor")
BARE = os.path.join(BIN, "nubrak-bench-bare_window")
PEER = os.path.join(HERE, "peer.py")


# --- trees -------------------------------------------------------------------------------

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


# --- the session the program runs in -----------------------------------------------------

class Session:
    """A home of its own, a private session bus and an Xvfb screen, for every run."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="nubrak-bench-")
        self.env = dict(os.environ)
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_RUNTIME_DIR", "runtime")):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
            self.env[var] = os.path.join(self.root, sub)
        self.env["NO_AT_BRIDGE"] = "1"
        self.env.pop("NUBRAK_DISPLAY", None)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, text=True, env=self.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"], pass_fds=(write,),
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def program_env(self, screen):
        env = dict(self.env)
        if screen:
            env["DISPLAY"] = self.display
        else:
            env["NUBRAK_DISPLAY"] = "headless"
            env.pop("DISPLAY", None)
        return env

    def script(self, *args):
        return subprocess.run([SCRIPT, *args], env=self.env, capture_output=True, text=True)

    def start(self, screen, prefix=()):
        """Starts the program and waits until its window and views are on the bus."""
        process = subprocess.Popen([*prefix, NUBRAK], env=self.program_env(screen),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while time.time() < deadline:
            listed = self.script("list").stdout
            if listed.startswith("window 0 ") and "\n  " in listed:
                return process
            time.sleep(0.01)
        process.kill()
        raise RuntimeError("the program did not come up")

    def close(self):
        for process in (self.xvfb, self.bus):
            process.terminate()
            process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class Watch:
    """Samples a process's peak resident memory and open descriptors until it ends."""

    def __init__(self, pid):
        self.pid, self.rss_kb, self.fds = pid, 0, 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while True:
            try:
                with open("/proc/%d/status" % self.pid) as status:
                    for line in status:
                        if line.startswith("VmHWM:"):
                            self.rss_kb = max(self.rss_kb, int(line.split()[1]))
                self.fds = max(self.fds, len(os.listdir("/proc/%d/fd" % self.pid)))
            except (FileNotFoundError, ProcessLookupError, PermissionError):
                return
            time.sleep(0.005)

    def join(self):
        self.thread.join()


def nubrak_convert(session, folders, screen, watch=False, strace_out=None):
    """Seconds from the drop until the program has walked it and quit."""
    process = session.start(screen)
    watcher = Watch(process.pid) if watch else None
    tracer = None
    if strace_out:
        tracer = subprocess.Popen(["strace", "-f", "-c", "-o", strace_out, "-p", str(process.pid)],
                                  stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # strace attaches to every thread
    start = time.perf_counter()
    session.script("drop", *folders)
    session.script("send", "--window", "0", "quit")
    process.wait()
    elapsed = time.perf_counter() - start
    if tracer:
        tracer.wait()
    if watcher:
        watcher.join()
    return elapsed, watcher


def timed(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, env=env, check=True)
    return time.perf_counter() - start


# --- reports -----------------------------------------------------------------------------

def ms(seconds):
    # A difference of two medians can come out below zero: within the noise of a start.
    return "{:,.0f} ms".format(seconds * 1000) if seconds >= 0.0005 else "< 1 ms"


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.machine()


def memory_total():
    with open("/proc/meminfo") as f:
        return "%.0f GB" % (int(f.readline().split()[1]) / 1024 / 1024)


def strace_counts(path):
    counts = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                try:
                    calls = int(fields[3])
                except ValueError:
                    continue
                counts[fields[-1]] = calls
    return counts


def main():
    for tool in (NUBRAK, SCRIPT, FLOOR, BARE):
        if not os.path.exists(tool):
            sys.exit("conversion.py: %s is not built" % tool)
    if ONLY not in (None, "tmpfs", "disk"):
        sys.exit("conversion.py: --only takes tmpfs or disk")
    session = Session()
    scratch = {"tmpfs": tempfile.mkdtemp(prefix="nubrak-bench-", dir="/dev/shm"),
               "disk": tempfile.mkdtemp(prefix="nubrak-bench-", dir="/var/tmp")}
    try:
        report = []
        out = report.append
        out("Machine: %s; %d CPUs (%s), %s of memory; Python %s." % (
            platform.platform(), os.cpu_count(), cpu_model(), memory_total(),
            platform.python_version()))
        out("")
        same_result(session, scratch["tmpfs"], out)
        if ONLY:
            conversion(session, {ONLY: scratch[ONLY]}, out)
            print("\n".join(report))
            return
        conversion(session, scratch, out)
        screen_by_size(session, scratch["tmpfs"], out)
        memory(session, scratch["tmpfs"], out)
        syscalls(session, scratch["tmpfs"], out)
        deep(session, scratch["tmpfs"], out)
        start(session, out)
        print("\n".join(report))
    finally:
        for path in scratch.values():
            remove(path)
        session.close()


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


def same_result(session, root, out):
    """Floor and peer are yardsticks only while they do the program's whole job: each
    converts a small tree of every shape, and all must leave the same files behind."""
    states = {}
    for tool in ("nubrak", "floor", "peer"):
        tree = os.path.join(root, "same-" + tool)
        make_tree(tree, 40, folders=4)
        if tool == "floor":
            subprocess.run([FLOOR, tree], stdout=subprocess.DEVNULL, check=True)
        elif tool == "peer":
            subprocess.run([sys.executable, PEER, tree], stdout=subprocess.DEVNULL, check=True)
        else:
            nubrak_convert(session, [tree], False)
        states[tool] = converted_state(tree)
        remove(tree)
    for tool in ("floor", "peer"):
        if states[tool] != states["nubrak"]:
            differ = sorted(k for k in states["nubrak"] if states["nubrak"][k] != states[tool].get(k))
            raise RuntimeError("the %s and Nubrak leave different files: %s" %
                               (tool, ", ".join(differ[:5])))
    out("Floor, peer and Nubrak leave the same files (sizes and attributes) on a tree of "
        "every shape.")
    out("")


def conversion(session, scratch, out):
    """Each round runs every tool once, in the reverse order of the round before, so that
    a machine growing slower or faster within a round weighs on all alike. A ratio is the
    median of the rounds' own ratios: each run set beside the floor of its own round."""
    favorites = 2000 if QUICK else 10000
    rounds = {where: DISK_ROUNDS if where == "disk" else CONVERSION_ROUNDS for where in scratch}
    out("## Conversion: %d favorites in 100 nested folders, medians of %s" % (
        favorites, " and ".join("%d rounds (%s)" % (rounds[where], where) for where in scratch)))
    out("")
    out("| Where | Floor | Python peer | Nubrak |")
    out("|---|---|---|---|")
    order = ["floor", "peer", "headless", "screen", "base-h", "base-s"]
    for where, root in scratch.items():
        kind = fs_type(root)
        times = {key: [] for key in order}
        # One conversion untimed first: the first run on a file system after other work
        # is often the slowest.
        tree = os.path.join(root, "tree")
        make_tree(tree, favorites)
        subprocess.run(["sync"])
        subprocess.run([FLOOR, tree], stdout=subprocess.DEVNULL, check=True)
        remove(tree)
        for _ in range(rounds[where]):
            for key in order:
                tree = os.path.join(root, "tree")
                make_drop(tree, 0 if key.startswith("base") else favorites)
                subprocess.run(["sync"])
                if key == "floor":
                    times[key].append(timed([FLOOR, tree]))
                elif key == "peer":
                    times[key].append(timed([sys.executable, PEER, tree]))
                else:
                    screen = key in ("screen", "base-s")
                    times[key].append(nubrak_convert(session, [tree], screen)[0])
                remove(tree)
            order.reverse()
        floor = statistics.median(times["floor"])
        peer = statistics.median(times["peer"])
        peer_to_floor = statistics.median(p / f for p, f in zip(times["peer"], times["floor"]))
        for label, key, base in (("headless", "headless", "base-h"),
                                 ("GTK window on Xvfb", "screen", "base-s")):
            # Start and exit are the base's median: a single empty run is too noisy a
            # yardstick for one round.
            start_exit = statistics.median(times[base])
            runs = [t - start_exit for t in times[key]]
            nubrak = statistics.median(runs)
            to_floor = statistics.median(n / f for n, f in zip(runs, times["floor"]))
            faster = statistics.median(p / n for p, n in zip(times["peer"], runs))
            out("| %s (%s), %s | %s | %s (%.2f×) | %s (%.2f×; %.2f× faster than the peer) |" % (
                where, kind, label, ms(floor), ms(peer), peer_to_floor, ms(nubrak), to_floor,
                faster))
    out("")
    out("Nubrak: from `nubrak-script drop TREE` to the program's exit after a `quit` sent "
        "right behind it, less the same for an empty folder (start and exit, %s headless, %s "
        "on screen). Floor: `nubrak-bench-floor TREE`; peer: `python3 bench/peer.py TREE`. "
        "Times are medians; each ratio is the median of the rounds' own ratios."
        % (ms(statistics.median(times["base-h"])), ms(statistics.median(times["base-s"]))))
    out("")


def screen_by_size(session, root, out):
    """What the window adds, by the size of the drop: a cost per favorite grows with the
    tree, a cost per drop stays the same."""
    sizes = (0, 1000, 10000) if QUICK else (0, 1000, 10000, 30000)
    out("## On screen against headless, by the size of the drop (tmpfs, medians of %d)" %
        CONVERSION_ROUNDS)
    out("")
    out("| Favorites | Headless | On Xvfb | On Xvfb, more |")
    out("|---|---|---|---|")
    times = {(size, screen): [] for size in sizes for screen in (False, True)}
    for _ in range(CONVERSION_ROUNDS):
        for size, screen in times:
            tree = os.path.join(root, "tree")
            make_drop(tree, size)
            times[(size, screen)].append(nubrak_convert(session, [tree], screen)[0])
            remove(tree)
    for size in sizes:
        headless = statistics.median(times[(size, False)])
        screen = statistics.median(times[(size, True)])
        out("| {:,} | {} | {} | {} |".format(size, ms(headless), ms(screen), ms(screen - headless)))
    out("")
    out("Drop to exit, start and exit included.")
    out("")


def memory(session, root, out):
    out("## Peak memory and descriptors (tmpfs, 100 nested folders)")
    out("")
    out("| Favorites | Headless: peak RSS, descriptors | On Xvfb: peak RSS, descriptors |")
    out("|---|---|---|")
    sizes = (1000, 10000) if QUICK else (1000, 10000, 100000)
    for size in sizes:
        row = []
        for screen in (False, True):
            tree = os.path.join(root, "tree")
            make_tree(tree, size)
            _, watch = nubrak_convert(session, [tree], screen, watch=True)
            remove(tree)
            row.append("%.1f MB, %d" % (watch.rss_kb / 1024, watch.fds))
        out("| {:,} | {} | {} |".format(size, *row))
    bare = subprocess.Popen([BARE], env=session.program_env(True), stdout=subprocess.PIPE)
    bare.stdout.readline()
    watch = Watch(bare.pid)
    time.sleep(0.5)
    bare.terminate()
    bare.wait()
    watch.join()
    out("")
    out("A bare GTK 3 window (`nubrak-bench-bare_window`) on the same screen: %.1f MB." %
        (watch.rss_kb / 1024))
    out("")


def syscalls(session, root, out):
    out("## System calls per favorite (strace -c -f, tmpfs; difference of 1,000 and 2,000 "
        "favorites in 100 folders, so constants fall out)")
    out("")
    results = {}
    for label in ("floor", "peer", "nubrak"):
        counts = []
        for size in (1000, 2000):
            tree = os.path.join(root, "tree")
            make_tree(tree, size)
            log = os.path.join(root, "strace.txt")
            if label == "floor":
                subprocess.run(["strace", "-f", "-c", "-o", log, FLOOR, tree],
                               stdout=subprocess.DEVNULL)
            elif label == "peer":
                subprocess.run(["strace", "-f", "-c", "-o", log, sys.executable, PEER, tree],
                               stdout=subprocess.DEVNULL)
            else:
                nubrak_convert(session, [tree], False, strace_out=log)
            counts.append(strace_counts(log))
            os.remove(log)
            remove(tree)
        names = set(counts[0]) | set(counts[1])
        per = {n: (counts[1].get(n, 0) - counts[0].get(n, 0)) / 1000 for n in names}
        results[label] = {n: v for n, v in per.items() if v >= 0.05}
    out("| Tool | Per favorite | Of which |")
    out("|---|---|---|")
    for label, per in results.items():
        detail = ", ".join("%s %.1f" % (n, v) for n, v in sorted(per.items(), key=lambda x: -x[1]))
        out("| %s | %.1f | %s |" % (label, sum(per.values()), detail))
    out("")


def deep(session, root, out):
    out("## Deep trees (tmpfs, headless; one favorite at the bottom of a chain of folders "
        "named `d`; medians of %d)" % ROUNDS)
    out("")
    out("| Tree | Floor | Nubrak | Converted, no fatal alert |")
    out("|---|---|---|---|")
    shapes = [("1,000 favorites in one folder", lambda t: make_flat(t, 1000))]
    for depth in (250, 500, 1000, 2000, 5000):
        shapes.append(("chain of {:,} levels{}".format(
            depth, " (past PATH_MAX)" if depth * 2 > 4096 else ""),
            lambda t, d=depth: make_chain(t, d)))
    base = []
    for _ in range(ROUNDS):
        tree = os.path.join(root, "tree")
        os.makedirs(tree)
        base.append(nubrak_convert(session, [tree], False)[0])
        remove(tree)
    baseline = statistics.median(base)
    results = []
    for label, make in shapes:
        floors, nubraks, ok = [], [], True
        for _ in range(ROUNDS):
            for tool in ("floor", "nubrak"):
                tree = os.path.join(root, "tree")
                make(tree)
                if tool == "floor":
                    floors.append(timed([FLOOR, tree]))
                else:
                    nubraks.append(nubrak_convert(session, [tree], False)[0] - baseline)
                    ok = ok and all_converted(tree)
                remove(tree)
        results.append((label, statistics.median(floors), statistics.median(nubraks), ok))
    for label, floor, nubrak, ok in results:
        out("| %s | %s | %s | %s |" % (label, ms(floor), ms(nubrak), "yes" if ok else "NO"))
    flat, chain = results[0][2], results[3][2]
    out("")
    out("Nubrak: drop to exit, less the same for an empty folder (%s). A chain of 1,000 "
        "levels takes %s, against %s for 1,000 favorites in one folder (%.2f×)." %
        (ms(baseline), ms(chain), ms(flat), max(chain, 0) / flat if flat > 0 else float("nan")))
    out("")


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


def start(session, out):
    out("## Start, to \"window shown.\" on Xvfb (medians of %d)" % (ROUNDS * 2))
    out("")
    bare_times, nubrak_times = [], []
    for _ in range(ROUNDS * 2):
        for tool in ("bare", "nubrak"):
            command = [BARE] if tool == "bare" else ["stdbuf", "-oL", NUBRAK]
            begin = time.perf_counter()
            process = subprocess.Popen(command, env=session.program_env(True),
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True)
            for line in process.stdout:
                if line == "window shown.\n":
                    break
            elapsed = time.perf_counter() - begin
            if tool == "nubrak":
                session.script("send", "--window", "0", "quit")
            else:
                process.terminate()
            process.stdout.close()
            process.wait()
            (bare_times if tool == "bare" else nubrak_times).append(elapsed)
    bare, nubrak = statistics.median(bare_times), statistics.median(nubrak_times)
    out("| Bare GTK 3 window | Nubrak | Ratio |")
    out("|---|---|---|")
    out("| %s | %s | %.2f× |" % (ms(bare), ms(nubrak), nubrak / bare))
    out("")


if __name__ == "__main__":
    main()
