"""Driving bench_load: through a router or the relay, or in the router's
place with the plug-in connected to it; and the CPU and context switches of
the watched processes over each load."""

import json
import os
import subprocess
import time

from .processes import Helper, end_with_us
from .procfs import Snapshot, Spent
from .settings import PLUGIN_NAME


def last_json_line(path, label):
    with open(path) as f:
        lines = [line for line in f if line.startswith("{")]
    if not lines:
        raise RuntimeError(f"{label}: bench_load printed nothing (see {path})")
    result = json.loads(lines[-1])
    if not result["ok"]:
        raise RuntimeError(f"{label}: the load did not complete: {lines[-1].strip()}")
    return result


def _bounds_argv(bounds, warmup, folder, label):
    requests, seconds = bounds
    return ["--requests", str(requests), "--seconds", str(seconds), "--warmup", str(warmup),
            "--trace", os.path.join(folder, label + ".slowest")]


def _costs(result, spent):
    """Adds, per watched pid, what it spent per answer over the load."""
    answers = result["total_answers"]
    result["spent"] = {pid: s.per_request(answers) for pid, s in spent.items()}
    return result


def run_load(tools, address, connections, depth, bounds, warmup, folder, label, to=None, to_each=None,
             watch=(), pad=0):
    """bench_load once, every connection sending to `to`, or connection c to
    `to_each` + c, each request `pad` filler bytes larger. Returns its JSON
    line, with "spent": {pid: per request costs} of each watched pid."""
    receiver = ["--to", to] if to else ["--to-each", to_each]
    argv = [tools.load, "--router", address, "--connections", str(connections), "--depth", str(depth)]
    argv += receiver + _bounds_argv(bounds, warmup, folder, label) + ["--pad", str(pad)]
    before = {pid: Snapshot(pid) for pid in watch}
    done = subprocess.run(argv, capture_output=True, text=True, timeout=warmup + bounds[1] + 30,
                          preexec_fn=end_with_us)
    spent = {pid: Spent(before[pid], Snapshot(pid)) for pid in watch}
    log_path = os.path.join(folder, label + ".load")
    with open(log_path, "w") as f:
        f.write(done.stdout + done.stderr)
    return _costs(last_json_line(log_path, label), spent)


def run_alone_load(tools, depth, bounds, warmup, folder, label):
    """The plug-in with no router: bench_load listens where the router would
    be, a host of its own connects there, and the load goes straight to the
    plug-in. Returns bench_load's JSON line with "host": the host's per
    request costs over the load."""
    argv = [tools.load, "--listen", "tcp://127.0.0.1:0", "--to", PLUGIN_NAME, "--depth", str(depth)]
    load = Helper(label, argv + _bounds_argv(bounds, warmup, folder, label), folder)
    host = None
    try:
        address = load.wait_for_line(r"listening on (tcp://127\.0\.0\.1:\d+)").group(1)
        host = Helper(label + "-host", [tools.ruraze, "host", tools.plugin, "--name", PLUGIN_NAME,
                                        "--router", address, "--log-level", "warn"], folder, stdin=True)
        # bench_load waits 200 ms after this line before its first request, so
        # the host's start-up stays out of the figures read here.
        load.wait_for_line(r"the load starts", timeout=40.0)
        before = Snapshot(host.pid)
        load.process.wait(warmup + bounds[1] + 30)
        spent = Spent(before, Snapshot(host.pid))
    finally:
        load.stop()
        if host:
            host.stop()
    result = last_json_line(load.out_path, label)
    result["host"] = spent.per_request(result["total_answers"])
    return result


def wait_registered(tools, address, names, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        listed = subprocess.run([tools.ruraze, "list", "--json", "--router", address],
                                capture_output=True, text=True, timeout=10)
        if listed.returncode == 0:
            try:
                registered = {entry["Name"] for entry in json.loads(listed.stdout)}
            except ValueError:
                registered = set()
            if set(names) <= registered:
                return
        time.sleep(0.1)
    raise RuntimeError(f"not registered with {address} in time: {sorted(names)[:5]}...")
