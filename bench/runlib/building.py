"""The bench's own Release build, and the tools it yields."""

import glob
import os
import re
import subprocess
import sys

from .processes import log
from .settings import SOURCE

TARGETS = ["ruraze", "RUrazeBusiness", "bench_load", "bench_echo", "bench_relay", "bench_stop",
           "bench_json_floor", "bench_framing"]


def ensure_zmq():
    have = subprocess.run(["pkg-config", "--exists", "libzmq"]).returncode == 0
    if have:
        return True
    log("bench: libzmq3-dev is missing; installing it (a floor of the bench only)")
    prefix = [] if os.geteuid() == 0 else ["sudo", "-n"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    # Its progress goes to stderr: stdout carries the table alone.
    done = subprocess.run(prefix + ["apt-get", "install", "-y", "-qq", "--no-install-recommends",
                                    "libzmq3-dev"], env=env, stdout=sys.stderr).returncode == 0
    if not done:
        log("bench: could not install libzmq3-dev; the ZeroMQ floor is left out")
    return done


def build_step(argv, log_path):
    with open(log_path, "a") as out:
        done = subprocess.run(argv, stdout=out, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        with open(log_path) as f:
            tail = f.readlines()[-30:]
        log("".join(tail))
        raise SystemExit(f"bench: the build failed (whole log: {log_path})")


def build(build_dir):
    ensure_zmq()
    os.makedirs(build_dir, exist_ok=True)
    log_path = os.path.join(build_dir, "bench-build.log")
    open(log_path, "w").close()
    build_step(["cmake", "-S", SOURCE, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                "-DRURAZE_BUILD_TESTS=ON", "-DRURAZE_BUILD_BENCH=ON"], log_path)
    targets = list(TARGETS)
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        if re.search(r"^RURAZE_BENCH_ZMQ_FOUND:INTERNAL=1", f.read(), re.M):
            targets.append("bench_zmq")
    # Half the machine at most: others build and test on it too.
    jobs = str(max(1, min(6, (os.cpu_count() or 2) // 2)))
    build_step(["cmake", "--build", build_dir, "-j", jobs, "--target"] + targets, log_path)


def _found(build_dir, relative, name):
    """The built file at its usual place, or wherever the build put it."""
    usual = os.path.join(build_dir, relative)
    if os.path.exists(usual):
        return usual
    found = [p for p in glob.glob(os.path.join(build_dir, "**", name), recursive=True)
             if os.path.isfile(p) and os.access(p, os.X_OK) and "CMakeFiles" not in p]
    return found[0] if found else usual


class Tools:
    """The paths of everything the run starts."""

    def __init__(self, build_dir):
        self.ruraze = _found(build_dir, "devkit/ruraze/ruraze", "ruraze")
        self.plugin = _found(build_dir, "business/libRUrazeBusiness.so", "libRUrazeBusiness.so")
        bench = os.path.join(build_dir, "bench")
        self.load = os.path.join(bench, "bench_load")
        self.echo = os.path.join(bench, "bench_echo")
        self.relay = os.path.join(bench, "bench_relay")
        self.stop = os.path.join(bench, "bench_stop")
        self.json_floor = os.path.join(bench, "bench_json_floor")
        self.framing = os.path.join(bench, "bench_framing")
        self.zmq = os.path.join(bench, "bench_zmq")
        for path in (self.ruraze, self.plugin, self.load, self.echo, self.relay, self.stop,
                     self.json_floor, self.framing):
            if not os.path.exists(path):
                raise SystemExit(f"bench: {path} is missing (build first, or drop --no-build)")
        self.has_zmq = os.path.exists(self.zmq)
