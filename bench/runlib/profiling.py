"""The profile of the request path: instructions per round trip under
callgrind (or perf where the machine counts instructions), then where the
host's CPU time goes, kernel included, from perf's cpu-clock samples."""

import os
import shutil
import subprocess
import time

from . import callgrind
from .loads import run_load, wait_registered
from .processes import Helpers, end_with_us, log
from .settings import PLUGIN_NAME

LISTENING_ON = r"listening on (tcp://127\.0\.0\.1:\d+)"
HAND_OFFS = ("__x64_sys_futex", "pthread_cond_signal", "__futex_abstimed_wait_common", "tcp_sendmsg",
             "tcp_recvmsg", "__x64_sys_epoll_wait", "schedule")


def _start_router(helpers, tools, name):
    router = helpers.start(name, [tools.ruraze, "router", "--listen", "tcp://127.0.0.1:0", "--quiet"])
    return router.wait_for_line(LISTENING_ON).group(1)


def _host_argv(tools, address):
    return [tools.ruraze, "host", tools.plugin, "--name", PLUGIN_NAME, "--router", address, "--log-level", "warn"]


def _perf_report(data, *options):
    done = subprocess.run(["perf", "report", "-i", data, "--stdio", "-g", "none"] + list(options),
                          capture_output=True, text=True, timeout=120)
    return [line for line in done.stdout.splitlines() if line.strip() and not line.startswith("#")]


def _record_cpu_clock(tools, folder, data, seconds):
    helpers = Helpers(folder)
    try:
        address = _start_router(helpers, tools, "router-2")
        host = helpers.start("host-2", _host_argv(tools, address))
        wait_registered(tools, address, [PLUGIN_NAME])
        run_load(tools, address, 1, 1, (2000, 1.0), 0.0, folder, "cpu-clock-warmup", to=PLUGIN_NAME)
        record = subprocess.Popen(["perf", "record", "-e", "cpu-clock", "-F", "4999", "-g", "-p", str(host.pid),
                                   "-o", data, "--", "sleep", str(seconds + 0.5)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=end_with_us)
        # perf attaches before the measured load starts.
        time.sleep(0.2)
        run_load(tools, address, 1, 1, (1000000, seconds), 0.0, folder, "cpu-clock-load", to=PLUGIN_NAME)
        record.wait(seconds + 30)
    finally:
        helpers.stop_all()


def cpu_clock_profile(tools, folder, seconds=2.5):
    """perf's cpu-clock samples (a software event, so it works where
    instructions cannot be counted) over a closed loop at full speed.
    Skipped without perf."""
    if not shutil.which("perf"):
        return
    data = os.path.join(folder, "cpu-clock.data")
    _record_cpu_clock(tools, folder, data, seconds)
    if not os.path.exists(data):
        return
    print("\nhost CPU time by object, perf cpu-clock samples over a closed loop (kernel included):")
    for line in _perf_report(data, "--no-children", "--sort", "dso")[:8]:
        print("  " + line.strip())
    print("system calls and hand-offs, inclusive share of the host's CPU time:")
    for line in _perf_report(data, "--children", "--sort", "sym"):
        fields = line.split()
        if len(fields) >= 4 and fields[-1].split("@")[0] in HAND_OFFS:
            print(f"  {fields[0]:>8}  {fields[-1]}")


def _profiled_load(tools, folder, perf_ok, requests):
    """Runs the host under the profiler through a warm-up and `requests`
    closed-loop round trips; returns (answers, host switches per answer)."""
    helpers = Helpers(folder)
    try:
        address = _start_router(helpers, tools, "router")
        if perf_ok:
            prefix = ["perf", "record", "-g", "-o", os.path.join(folder, "perf.data"), "--"]
        else:
            # Instrumented only while the measured requests run; one file per thread.
            prefix = ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                      f"--callgrind-out-file={os.path.join(folder, 'callgrind.out')}", "--separate-threads=yes"]
        host = helpers.start("host", prefix + _host_argv(tools, address), stdin=True)
        wait_registered(tools, address, [PLUGIN_NAME], timeout=60)
        # A short closed loop first, so that first-time costs stay out.
        run_load(tools, address, 1, 1, (200, 20.0), 0.0, folder, "profile-warmup", to=PLUGIN_NAME)
        control = ["callgrind_control", "-i"]
        if not perf_ok:
            subprocess.run(control + ["on", str(host.pid)], capture_output=True, timeout=30)
        measured = run_load(tools, address, 1, 1, (requests, 120.0), 0.0, folder, "profile-load",
                            to=PLUGIN_NAME, watch=(host.pid,))
        if not perf_ok:
            subprocess.run(control + ["off", str(host.pid)], capture_output=True, timeout=30)
        host.process.stdin.write(b"stop\n")
        host.process.stdin.flush()
        host.process.wait(60)
    finally:
        helpers.stop_all()
    return measured["total_answers"], measured["spent"][host.pid]["switches"]


def _callgrind_threads(folder):
    """[(instructions, outermost project function)] per thread, and the
    functions' self and inclusive instructions summed over the threads."""
    threads, self_ir, inclusive_ir = [], {}, {}
    for path in sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.startswith("callgrind.out")):
        total = callgrind.total(path)
        if total == 0:
            continue
        whole = callgrind.functions(path, "yes")
        for name, ir in callgrind.functions(path, "no").items():
            self_ir[name] = self_ir.get(name, 0) + ir
        for name, ir in whole.items():
            inclusive_ir[name] = inclusive_ir.get(name, 0) + ir
        entry = next((n for n, _ in sorted(whole.items(), key=lambda kv: -kv[1])
                      if "libRUrazeBusiness" in n or "ruraze)" in n), "?")
        threads.append((total, entry))
    return threads, self_ir, inclusive_ir


def _print_callgrind(tools, folder, answers):
    threads, self_ir, inclusive_ir = _callgrind_threads(folder)
    total_ir = sum(t for t, _ in threads)
    floor = callgrind.json_floor_instructions(tools, folder)
    print(f"instructions per round trip in the host process: {total_ir / answers:,.0f}; "
          f"bare jsoncpp request->answer: {floor:,.0f} ({total_ir / answers / floor:.1f}x)")
    print("per thread (instructions per round trip, the thread's outermost project function):")
    for total, entry in sorted(threads, reverse=True):
        if total / answers >= 10:
            print(f"  {total / answers:10,.0f}  {100.0 * total / total_ir:5.1f}%  {entry}")
    lists = (("self", self_ir, None, 20),
             ("inclusive", inclusive_ir, None, 12),
             ("inclusive, the plug-in's own functions", inclusive_ir, "libRUrazeBusiness", 25))
    for title, table, only, limit in lists:
        print(f"\ntop functions, {title} (instructions per round trip, share of the host's):")
        chosen = [(ir, n) for n, ir in table.items() if not only or only in n]
        for ir, name in sorted(chosen, reverse=True)[:limit]:
            print(f"  {ir / answers:10,.0f}  {100.0 * ir / total_ir:5.1f}%  {name}")


def profile(tools, folder, requests=3000):
    """The request path of the plug-in: instructions per request, per
    thread and by function."""
    os.makedirs(folder, exist_ok=True)
    perf_ok = shutil.which("perf") and "<not supported>" not in subprocess.run(
        ["perf", "stat", "-e", "instructions", "true"], capture_output=True, text=True).stderr
    if perf_ok:
        log("bench: perf counts instructions here; profiling with perf record")
    if not perf_ok and not shutil.which("valgrind"):
        raise SystemExit("bench: neither perf (with instructions) nor valgrind is available")
    answers, switches = _profiled_load(tools, folder, perf_ok, requests)
    print(f"\nprofile: {answers} round trips, closed loop, 1 connection, the host under "
          f"{'perf' if perf_ok else 'callgrind'} (it runs one thread at a time: times mean nothing there, "
          f"instruction counts do)")
    print(f"host context switches per round trip under the profiler: {switches:.2f} "
          f"(without it: the table's row)")
    if perf_ok:
        report = subprocess.run(["perf", "report", "-i", os.path.join(folder, "perf.data"), "--stdio",
                                 "--no-children", "--percent-limit", "1"], capture_output=True, text=True)
        print(report.stdout[:6000])
        return
    _print_callgrind(tools, folder, answers)
    cpu_clock_profile(tools, folder)
