"""What a process spends, read from /proc: CPU time, context switches, RSS."""

import os
import re

CLK_TCK = os.sysconf("SC_CLK_TCK")


def _task_text(pid, tid, name):
    try:
        with open(f"/proc/{pid}/task/{tid}/{name}") as f:
            return f.read()
    except OSError:
        return None


def task_switches(pid):
    """{tid: voluntary + nonvoluntary context switches} of every thread."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        text = _task_text(pid, tid, "status")
        if text is None:
            continue
        voluntary = int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", text, re.M).group(1))
        forced = int(re.search(r"^nonvoluntary_ctxt_switches:\s+(\d+)", text, re.M).group(1))
        result[tid] = voluntary + forced
    return result


def task_cpu_ns(pid):
    """{tid: nanoseconds on a CPU} of every thread (schedstat), far finer
    than the clock ticks of /proc/PID/stat."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        text = _task_text(pid, tid, "schedstat")
        if text:
            result[tid] = int(text.split()[0])
    return result


def cpu_ticks(pid):
    """(utime, stime) of the whole process, every thread, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]), int(fields[12])


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmRSS:\s+(\d+)", f.read(), re.M).group(1))


def machine_load():
    with open("/proc/loadavg") as f:
        return f"loadavg {f.read().strip()}, nproc {os.cpu_count()}"


def _grown(before, after):
    """Per thread growth of a counter; a thread that appeared counts whole,
    one that ended in between is left out."""
    return {tid: value - before.get(tid, 0) for tid, value in after.items()}


class Snapshot:
    """A process's counters at one moment."""

    def __init__(self, pid):
        self.pid = pid
        self.cpu_ns = task_cpu_ns(pid)
        self.ticks = cpu_ticks(pid)
        self.switches = task_switches(pid)


class Spent:
    """What a process spent between two snapshots."""

    def __init__(self, before, after):
        self.thread_cpu_ns = _grown(before.cpu_ns, after.cpu_ns)
        self.cpu_ns = sum(self.thread_cpu_ns.values())
        self.user_ticks = after.ticks[0] - before.ticks[0]
        self.system_ticks = after.ticks[1] - before.ticks[1]
        self.thread_switches = _grown(before.switches, after.switches)
        self.switches = sum(self.thread_switches.values())

    def per_request(self, requests):
        """{"cpu", "user", "system" in µs, "switches"} per request. The CPU
        time comes from schedstat; its user and system parts are split by the
        shares of the clock ticks, which are too coarse to be summed alone."""
        cpu = self.cpu_ns / 1000.0 / requests
        ticks = self.user_ticks + self.system_ticks
        user_share = self.user_ticks / ticks if ticks else 0.0
        return {"cpu": cpu, "user": cpu * user_share, "system": cpu * (1.0 - user_share) if ticks else 0.0,
                "switches": self.switches / requests, "threads": self.busy_threads(requests)}

    def busy_threads(self, requests, least_share=0.02):
        """CPU µs per request of each thread that had at least `least_share`
        of the process's time, in the order the threads were started (thread
        ids grow): in the plug-in's host, the engine's worker, then the
        transfer thread, then the processing thread."""
        least = self.cpu_ns * least_share
        return [ns / 1000.0 / requests for tid, ns in sorted(self.thread_cpu_ns.items(), key=lambda t: int(t[0]))
                if ns >= least]
