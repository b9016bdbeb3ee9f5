#!/usr/bin/env python3
"""Times a double click on a favorite: from `gio open FILE` until the web browser has the
address, with Nubrak stopped (the bus starts it) and running, side by side with the parts
of the path: the launcher as the desktop entry runs it, the launcher by type, and the same
`gio open` through a D-Bus activated entry, which would skip the launcher.

Usage: bench/double_click.py [BUILD_FOLDER] [ROUNDS]   (defaults: build, 20)
Everything runs on an install into a temporary prefix, in a home of its own, on a private
session bus; the browser is a script that appends the address to a file.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIGNATURE = "application/x-vnd.Tessmoor-Nubrak"
BUS_NAME = "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak"


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    root = tempfile.mkdtemp(prefix="nubrak-bench-")
    bus = None
    try:
        prefix = os.path.join(root, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env={**os.environ, "DESTDIR": ""})
        env = dict(os.environ)
        for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        home = os.path.join(root, "home")
        for name, sub in (("HOME", ""), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
            env[name] = os.path.join(home, sub)
            os.makedirs(env[name], mode=0o700, exist_ok=True)
        env["XDG_DATA_DIRS"] = prefix + "/share:/usr/local/share:/usr/share"
        env["NUBRAK_DISPLAY"] = "headless"
        log = os.path.join(root, "browser.log")
        browser = os.path.join(root, "browser")
        with open(browser, "w") as f:
            f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n")
        os.chmod(browser, 0o755)
        apps = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "bench-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=" + browser +
                    " %u\nMimeType=x-scheme-handler/http;\n")
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=bench-browser.desktop\n")
        favorite = os.path.join(root, "News.url")
        with open(favorite, "w") as f:
            f.write("[InternetShortcut]\r\nURL=http://news.example.org/\r\n")

        # Programs the bus starts write to its standard output and error: nobody reads them.
        read_end, write_end = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                f"--print-address={write_end}"], pass_fds=[write_end], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as address:
            env["DBUS_SESSION_BUS_ADDRESS"] = address.readline().strip()
        bin_dir = os.path.join(prefix, "bin")

        def running():
            out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                  "--object-path", "/org/freedesktop/DBus", "--method",
                                  "org.freedesktop.DBus.NameHasOwner", BUS_NAME],
                                 env=env, capture_output=True, text=True).stdout
            return out == "(true,)\n"

        def quit_nubrak():
            while subprocess.run([os.path.join(bin_dir, "nubrak-script"), "send", "--window",
                                  "0", "quit"], env=env, capture_output=True).returncode != 0:
                time.sleep(0.005)
            while running():
                time.sleep(0.005)

        def start_nubrak():
            subprocess.Popen([os.path.join(bin_dir, "nubrak")], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while subprocess.run([os.path.join(bin_dir, "nubrak-script"), "list"], env=env,
                                 capture_output=True).returncode != 0:
                time.sleep(0.005)

        def lines():
            try:
                with open(log) as f:
                    return sum(1 for _ in f)
            except FileNotFoundError:
                return 0

        def timed(argv):
            before = lines()
            start = time.perf_counter()
            subprocess.run(argv, env=env, check=True, stdout=subprocess.DEVNULL)
            while lines() == before:
                time.sleep(0.0005)
            return (time.perf_counter() - start) * 1000

        # The first start registers the favorite type with Nubrak as its application.
        start_nubrak()
        quit_nubrak()
        activatable = os.path.join(apps, BUS_NAME + ".desktop")
        with open(os.path.join(prefix, "share/applications", BUS_NAME + ".desktop")) as f:
            entry = f.read()

        variants = [
            ("gio open, Nubrak stopped", False, None, ["gio", "open", favorite]),
            ("gio open, Nubrak running", True, None, ["gio", "open", favorite]),
            ("nubrak-open --app (the entry's command), running", True, None,
             [os.path.join(bin_dir, "nubrak-open"), "--app", SIGNATURE, "--", favorite]),
            ("nubrak-open by type, running", True, None,
             [os.path.join(bin_dir, "nubrak-open"), favorite]),
            ("gio open, D-Bus activated entry (no launcher), running", True,
             entry + "DBusActivatable=true\n", ["gio", "open", favorite]),
        ]
        times = {name: [] for name, *_ in variants}
        for _ in range(rounds):
            for name, want_running, shadow, argv in variants:
                if want_running and not running():
                    start_nubrak()
                if not want_running and running():
                    quit_nubrak()
                if shadow:
                    with open(activatable, "w") as f:
                        f.write(shadow)
                times[name].append(timed(argv))
                if shadow:
                    os.remove(activatable)
        if running():
            quit_nubrak()
        print(f"double click on a favorite until the browser has its address, {rounds} rounds "
              "each, interleaved (ms)")
        print(f"{'path':58} {'median':>7} {'min':>7} {'max':>7}")
        for name, *_ in variants:
            values = times[name]
            print(f"{name:58} {statistics.median(values):7.1f} {min(values):7.1f} "
                  f"{max(values):7.1f}")
    finally:
        if bus is not None:
            bus.terminate()
            bus.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
