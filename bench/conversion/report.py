"""The report's pieces: how times read, the machine's line, strace's counts."""

import platform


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
