#!/usr/bin/env python3
"""The conversion and start benchmarks, side by side in one run.

  conversion.py BIN_DIR [--quick] [--rounds N] [--only tmpfs|disk] [--before BIN_DIR]

--only runs the conversion table alone, on one file system: with many rounds, for a disk
whose runs move by several per cent each. --before names another build's programs (the
build before a change), whose Nubrak runs in the same rounds beside this one's.

For each file system (a tmpfs, and the disk's ext4 or whatever holds /var/tmp) it makes
trees of favorites of the four shapes met in the wild, and converts fresh copies in turn
with: the floor (nubrak-bench-floor, the bare system calls), the Python peer (peer.py),
and Nubrak, headless and with its window on an Xvfb screen, driven by nubrak-script as a
user's drop. Rounds are interleaved so that the machine's noise falls on all alike; every
figure is a median. Then: peak memory and descriptors at 1k, 10k and 100k favorites,
system calls per favorite (strace -c), the instructions a favorite (callgrind), the
deep-tree series, the time to "window shown." beside a bare GTK 3 window, and the wait of
UpdateIfNeeded once a status text changed (nubrak-bench-frame). The report goes to
standard output as Markdown.
"""

import argparse
import os
import re
import platform
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the modules beside it leave no cache in the tree

from conversion.report import cpu_model, memory_total, ms, strace_counts  # noqa: E402
from conversion.session import Session, Watch, nubrak_convert, timed  # noqa: E402
from conversion.trees import (all_converted, converted_state, fs_type, make_chain,  # noqa: E402
                              make_drop, make_flat, make_odd, make_tree, remove)


def parse_arguments():
    parser = argparse.ArgumentParser(
        prog="conversion.py", description="The conversion and start benchmarks, side by side "
        "in one run; the report goes to standard output as Markdown.")
    parser.add_argument("bin_dir", metavar="BIN_DIR", nargs="?", default="build/bin",
                        help="the built programs (default: build/bin)")
    parser.add_argument("--quick", action="store_true",
                        help="smaller trees and fewer rounds")
    parser.add_argument("--rounds", type=int, metavar="N",
                        help="rounds of every table (default: 5, 3 with --quick; the "
                        "conversion 9 on a tmpfs and 15 on the disk)")
    parser.add_argument("--only", choices=("tmpfs", "disk"),
                        help="the conversion table alone, on that file system")
    parser.add_argument("--before", metavar="BIN_DIR",
                        help="another build's programs, run beside this one's (the build "
                        "before a change)")
    return parser.parse_args()


ARGUMENTS = parse_arguments()
BIN = os.path.abspath(ARGUMENTS.bin_dir)
ONLY = ARGUMENTS.only
QUICK = ARGUMENTS.quick
HERE = os.path.dirname(os.path.abspath(__file__))
# More rounds narrow the medians where the machine is noisy (a virtual disk, above all).
ROUNDS = ARGUMENTS.rounds if ARGUMENTS.rounds is not None else 3 if QUICK else 5
# The conversion's figures are the ones the goals are judged by: they get more rounds
# unless told otherwise, and the disk most, whose runs move by a few per cent each.
TOLD = ARGUMENTS.rounds is not None or QUICK
CONVERSION_ROUNDS = ROUNDS if TOLD else 9
DISK_ROUNDS = ROUNDS if TOLD else 15

NUBRAK = os.path.join(BIN, "nubrak")
SCRIPT = os.path.join(BIN, "nubrak-script")
FLOOR = os.path.join(BIN, "nubrak-bench-floor")
BARE = os.path.join(BIN, "nubrak-bench-bare_window")
FRAME = os.path.join(BIN, "nubrak-bench-frame")
PEER = os.path.join(HERE, "peer.py")
BEFORE = os.path.join(os.path.abspath(ARGUMENTS.before), "nubrak") if ARGUMENTS.before else None
# A build from before the frame benchmark has none.
BEFORE_FRAME = (os.path.join(os.path.dirname(BEFORE), "nubrak-bench-frame")
                if BEFORE and os.path.exists(os.path.join(os.path.dirname(BEFORE),
                                                          "nubrak-bench-frame")) else None)


def main():
    for tool in (NUBRAK, SCRIPT, FLOOR, BARE, FRAME) + ((BEFORE,) if BEFORE else ()):
        if not os.path.exists(tool):
            sys.exit("conversion.py: %s is not built" % tool)
    if BEFORE:
        ran = subprocess.run([BEFORE, "--version"], capture_output=True, text=True)
        print("Before: %s (%s)" % (BEFORE, ran.stdout.strip()), file=sys.stderr)
    session = Session(NUBRAK, SCRIPT)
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
        instructions(session, scratch["tmpfs"], out)
        deep(session, scratch["tmpfs"], out)
        start(session, out)
        frame(session, out)
        print("\n".join(report))
    finally:
        for path in scratch.values():
            remove(path)
        session.close()


def walk_trace(text):
    """The program's trace of one drop's walk: what follows the drop message's line, up to
    the quit command's."""
    start = "window::MessageReceived()\n"
    first = text.index(start) + len(start)
    return text[first:text.index(start, first)]


def differing(state, other):
    """The files of `state` (converted_state's) that `other` left otherwise, or not at all."""
    return sorted(k for k in state if state[k] != other.get(k))


def same_result(session, root, out):
    """Floor and peer are yardsticks only while they do the program's whole job: each
    converts a small tree of every shape, and all must leave the same files behind; the
    floor writes the program's trace of the walk too, byte for byte."""
    states, traces = {}, {}
    tools = ["nubrak", "floor", "peer"] + (["before"] if BEFORE else [])
    for tool in tools:
        tree = os.path.join(root, "same", "tree")  # the same path for all: the trace shows it
        make_tree(tree, 40, folders=4)
        with tempfile.TemporaryFile() as trace:
            if tool == "floor":
                subprocess.run([FLOOR, tree], stdout=trace, stderr=subprocess.DEVNULL, check=True)
            elif tool == "peer":
                subprocess.run([sys.executable, PEER, tree], stdout=trace, check=True)
            else:
                nubrak_convert(session, [tree], False, program=BEFORE if tool == "before" else None,
                               stdout=trace)
            trace.seek(0)
            traces[tool] = trace.read().decode()
        states[tool] = converted_state(tree)
        remove(os.path.dirname(tree))
    for tool in tools[1:]:
        if states[tool] != states["nubrak"]:
            differ = differing(states["nubrak"], states[tool])
            raise RuntimeError("the %s and Nubrak leave different files: %s" %
                               (tool, ", ".join(differ[:5])))
    walks = {tool: walk_trace(traces[tool]) for tool in ("nubrak",) + (("before",) if BEFORE else ())}
    if traces["floor"] != walks["nubrak"]:
        raise RuntimeError("the floor's trace is not the program's")
    if BEFORE and walks["before"] != walks["nubrak"]:
        raise RuntimeError("the build before and this one trace the walk differently")
    out("Floor, peer and Nubrak%s leave the same files (sizes and attributes) on a tree of "
        "every shape; the floor writes the program's trace of the walk, %d lines, byte for "
        "byte%s." % (" (this build and the one before)" if BEFORE else "",
                     walks["nubrak"].count("\n"),
                     ", and the two builds trace it alike" if BEFORE else ""))
    if BEFORE:
        out("")
        out(same_as_before(session, root))
    out("")


ODD_FAVORITES = 3000


def same_as_before(session, root):
    """Whether a change for speed changed nothing else: both builds convert the favorites of
    the fuzz corpus and thousands of odd ones (every encoding, broken ones, typed ones), and
    the report says whether they leave the same files and write the same trace."""
    corpus = os.path.join(HERE, "..", "tests", "fuzz", "bookmark-corpus")
    states, walks = {}, {}
    for tool in ("nubrak", "before"):
        tree = os.path.join(root, "odd", "tree")
        make_odd(tree, corpus, ODD_FAVORITES)
        with tempfile.TemporaryFile() as trace:
            nubrak_convert(session, [tree], False, program=BEFORE if tool == "before" else None,
                           stdout=trace)
            trace.seek(0)
            walks[tool] = walk_trace(trace.read().decode("utf-8", "surrogateescape"))
        states[tool] = converted_state(tree)
        remove(os.path.dirname(tree))
    converted = sum(1 for size, attributes in states["nubrak"].values()
                    if attributes.get("user.haiku.META:url") is not None and size == 0)
    shapes = ("On %d favorites of odd shapes (the fuzz corpus's %d, then made up: every encoding, "
              "broken ones, typed ones; %d of them converted)" % (
                  len(states["nubrak"]), len(os.listdir(corpus)), converted))
    # A build from before a change of behaviour differs where that change meant it to: the
    # report says how much, and where first.
    differ = differing(states["nubrak"], states["before"])
    if differ:
        return ("%s, the two builds leave different files for %d of them (the first, %s: %.200r "
                "before, %.200r now)." % (shapes, len(differ), differ[0],
                                         states["before"].get(differ[0]), states["nubrak"][differ[0]]))
    if walks["before"] != walks["nubrak"]:
        before, now = walks["before"].splitlines(), walks["nubrak"].splitlines()
        line = next((i for i, (b, n) in enumerate(zip(before, now)) if b != n), min(len(before), len(now)))
        return ("%s, the two builds leave the same files but trace them differently, from line "
                "%d on." % (shapes, line + 1))
    return ("%s, both builds leave the same files and write the same trace, %d lines, byte for "
            "byte." % (shapes, walks["nubrak"].count("\n")))


def conversion(session, scratch, out):
    """Each round runs every tool once, in the reverse order of the round before, so that
    a machine growing slower or faster within a round weighs on all alike. A ratio is the
    median of the rounds' own ratios: each run set beside the floor of its own round."""
    favorites = 2000 if QUICK else 10000
    rounds = {where: DISK_ROUNDS if where == "disk" else CONVERSION_ROUNDS for where in scratch}
    out("## Conversion: %d favorites in 100 nested folders, medians of %s" % (
        favorites, " and ".join("%d rounds (%s)" % (rounds[where], where) for where in scratch)))
    out("")
    out("| Where | Floor | Python peer | Nubrak |" + (" Nubrak, the build before |" if BEFORE else ""))
    out("|---|---|---|---|" + ("---|" if BEFORE else ""))
    order = ["floor", "peer", "headless", "screen", "base-h", "base-s"]
    if BEFORE:
        order += ["before-h", "before-s", "bbase-h", "bbase-s"]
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
                make_drop(tree, 0 if key in ("base-h", "base-s", "bbase-h", "bbase-s") else favorites)
                subprocess.run(["sync"])
                if key == "floor":
                    times[key].append(timed([FLOOR, tree]))
                elif key == "peer":
                    times[key].append(timed([sys.executable, PEER, tree]))
                else:
                    screen = key in ("screen", "base-s", "before-s", "bbase-s")
                    program = BEFORE if key in ("before-h", "before-s", "bbase-h", "bbase-s") else None
                    times[key].append(nubrak_convert(session, [tree], screen, program=program)[0])
                remove(tree)
                # The removal's own writes (and a disk's discards) go out before the next
                # run is timed, not during it.
                subprocess.run(["sync"])
            order.reverse()
        floor = statistics.median(times["floor"])
        peer = statistics.median(times["peer"])
        peer_to_floor = statistics.median(p / f for p, f in zip(times["peer"], times["floor"]))
        def figures(key, base):
            # Start and exit are the base's median: a single empty run is too noisy a
            # yardstick for one round.
            start_exit = statistics.median(times[base])
            runs = [t - start_exit for t in times[key]]
            nubrak = statistics.median(runs)
            to_floor = statistics.median(n / f for n, f in zip(runs, times["floor"]))
            faster = statistics.median(p / n for p, n in zip(times["peer"], runs))
            return "%s (%.2f×; %.2f× faster than the peer)" % (ms(nubrak), to_floor, faster)

        for label, key, base, before, before_base in (
                ("headless", "headless", "base-h", "before-h", "bbase-h"),
                ("GTK window on Xvfb", "screen", "base-s", "before-s", "bbase-s")):
            out("| %s (%s), %s | %s | %s (%.2f×) | %s |%s" % (
                where, kind, label, ms(floor), ms(peer), peer_to_floor, figures(key, base),
                " %s |" % figures(before, before_base) if BEFORE else ""))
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
    for label in ("floor", "peer", "nubrak") + (("before",) if BEFORE else ()):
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
                nubrak_convert(session, [tree], False, strace_out=log,
                               program=BEFORE if label == "before" else None)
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


def callgrind_total(path):
    with open(path) as f:
        for line in f:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    raise RuntimeError("no total in %s" % path)


# The drop's tally as each build names it: its own module now, a storage class before.
TALLY = re.compile(r"platform::(drop::Tally|DropTally)::")


def tally_share(path):
    """What the drop's tally (the storage kit's accounting beside the walk) took of a
    run: the calls into it from outside it, with all they called, as callgrind kept them."""
    names, inside, total = {}, False, 0
    calling = None

    def name_of(field):
        # Names are given once with their number, "(12) name", and by "(12)" after.
        number, _, name = field.partition(" ")
        if name:
            names[number] = name
        return names.get(number, number)

    with open(path) as f:
        for line in f:
            if line.startswith("fn="):
                inside = TALLY.search(name_of(line[3:].strip())) is not None
            elif line.startswith("cfn="):
                calling = name_of(line[4:].strip())
            elif line.startswith("calls="):
                counted = calling is not None and not inside and TALLY.search(calling) is not None
                cost = next(f).split()
                if counted:
                    total += int(cost[1])
                calling = None
    return total


def instructions(session, root, out):
    """User-space instructions a favorite (callgrind), the difference of a 1,000 and a
    2,000 favorite drop, so that start, exit and each folder's share fall out: the floor's
    whole run, and the program's walk (the drop's handling on the window's thread)."""
    out("## Instructions a favorite (callgrind; difference of 1,000 and 2,000 favorites in 10 "
        "folders, tmpfs, headless)")
    out("")
    rows = [("floor", None), ("nubrak", NUBRAK)] + ([("before", BEFORE)] if BEFORE else [])
    results = {}
    for label, program in rows:
        totals, tallies = [], []
        for size in (1000, 2000):
            tree = os.path.join(root, "tree")
            make_tree(tree, size, folders=10)
            log = os.path.join(root, "callgrind.out")
            valgrind = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log]
            if program is None:
                subprocess.run(valgrind + [FLOOR, tree], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=True)
            else:
                nubrak_convert(session, [tree], False, program=program,
                               prefix=valgrind + ["--toggle-collect=c_win::MessageReceived*"])
            totals.append(callgrind_total(log))
            tallies.append(tally_share(log) if program else 0)
            os.remove(log)
            remove(tree)
        results[label] = ((totals[1] - totals[0]) / 1000, (tallies[1] - tallies[0]) / 1000)
    out("| Tool | Instructions a favorite | To the floor | Of which the drop's tally |")
    out("|---|---|---|---|")
    floor = results["floor"][0]
    for label, (per, tally) in results.items():
        out("| %s | {:,.0f} | %.2f× | %s |".format(per) % (
            {"floor": "floor (the whole run)", "nubrak": "Nubrak (the walk)",
             "before": "Nubrak, the build before (the walk)"}[label], per / floor,
            "{:,.0f}".format(tally) if label != "floor" else "–"))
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


def frame(session, out):
    rounds = 50 if QUICK else 200
    out("## The frame before a walk: UpdateIfNeeded after a new status text, on Xvfb "
        "(nubrak-bench-frame %d)" % rounds)
    out("")
    for name, tool in (("This build", FRAME), ("Before", BEFORE_FRAME)):
        if tool is None:
            continue
        ran = subprocess.run([tool, str(rounds)], env=session.program_env(True),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             check=True)
        if BEFORE_FRAME:
            out("%s:" % name)
            out("")
        out("```")
        out(ran.stdout.rstrip("\n"))
        out("```")
        out("")


if __name__ == "__main__":
    main()
