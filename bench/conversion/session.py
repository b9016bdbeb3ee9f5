"""The session the program runs in: a home of its own, a private session bus and an Xvfb
screen; the program started in it and driven as a user's drop, and what it costs."""

import os
import shutil
import subprocess
import tempfile
import threading
import time


class Session:
    """A home of its own, a private session bus and an Xvfb screen, for every run."""

    def __init__(self, nubrak, script):
        # The program run by default; a run may name another build's (the one before a change).
        self.nubrak, self.script_path = nubrak, script
        self.active_script = script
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
        return subprocess.run([self.active_script, *args], env=self.env, capture_output=True,
                              text=True)

    def start(self, screen, prefix=(), program=None, stdout=subprocess.DEVNULL):
        """Starts the program and waits until its window and views are on the bus."""
        # A build is driven by its own scripting tool: the bus methods a drop takes change.
        beside = os.path.join(os.path.dirname(program), "nubrak-script") if program else None
        self.active_script = beside if beside and os.path.exists(beside) else self.script_path
        process = subprocess.Popen([*prefix, program or self.nubrak], env=self.program_env(screen),
                                   stdout=stdout, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60  # under valgrind too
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


def nubrak_convert(session, folders, screen, watch=False, strace_out=None, program=None,
                   prefix=(), stdout=subprocess.DEVNULL):
    """Seconds from the drop until the program has walked it and quit."""
    process = session.start(screen, prefix=prefix, program=program, stdout=stdout)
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
