"""bench/run's verdicts: every ratio is taken per repetition, figure over
the floor of that repetition, and the median of those ratios is what a goal
is judged on; the pipelined row and the growth of 4 connections are judged
against their floors, not against a figure that a faster machine meets
without the plug-in getting any better; each goal of the step is shown
beside its floor. Nothing runs a load: the repetitions are made up."""

import os
import sys

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "bench"))

from tally import Tally  # noqa: E402
from runlib.rows import rows, step_goals  # noqa: E402
from runlib.table import NOT_MEASURED, _goal_line, judge  # noqa: E402

t = Tally("bench judging")
ROWS = rows()


def row_of(key, floor_key):
    found = [r for r in ROWS if r.key == key and r.floor_key == floor_key]
    t.check(len(found) == 1, f"one row of {key} beside {floor_key}, found {len(found)}")
    return found[0] if found else None


def verdict(key, floor_key, repetitions):
    """(ratio as printed, met as printed) of the row over these repetitions."""
    row = row_of(key, floor_key)
    if row is None:
        return None, None
    v = judge(repetitions, row)
    return (f"{v.ratio:.2f}x" if v.ratio is not None else ""), v.met


def reps(key, figures, floor_key, floors):
    """One repetition per figure; a floor of None leaves it out of that one."""
    out = []
    for figure, floor in zip(figures, floors):
        rep = {key: figure}
        if floor is not None:
            rep[floor_key] = floor
        out.append(rep)
    return out


# (what, key, figures per repetition, floor key, floors per repetition,
#  the printed ratio, the verdict)
CASES = [
    ("pipelined, a fast machine at 0.29x its floor", "pipe_rps", [200000, 210000, 190000],
     "relay_pipe_rps", [690000, 720000, 660000], "0.29x", "NO"),
    ("pipelined, a slow machine at 0.40x its floor", "pipe_rps", [40000, 44000, 36000],
     "relay_pipe_rps", [100000, 110000, 90000], "0.40x", "yes"),
    ("4 conns grow, but half as much as the relay", "c4_growth", [1.5, 1.6, 1.4],
     "relay_c4_growth", [3.0, 3.2, 2.8], "0.50x", "NO"),
    ("4 conns grow as much as the relay", "c4_growth", [3.3, 3.2, 3.0],
     "relay_c4_growth", [3.0, 3.0, 3.0], "1.07x", "yes"),
    # Ratios 1.0, 2.2 and 2.0: their median is 2.0, while the ratio of the
    # medians (110 / 100) would say 1.1.
    ("p50, the median of the ratios, not the ratio of the medians", "rt_p50", [100, 110, 300],
     "relay_p50", [100, 50, 150], "2.00x", "NO"),
    ("p50 at 1.25x its floor in every repetition", "rt_p50", [125, 250, 100],
     "relay_p50", [100, 200, 80], "1.25x", "yes"),
    ("ZeroMQ floor missing in one repetition: the others judge", "rt_p50", [48, 90, 46],
     "zmq_p50", [100, None, 100], "0.47x", "NO"),
    ("under 0.45x the ZeroMQ floor", "rt_p50", [44, 88, 43],
     "zmq_p50", [100, 200, 100], "0.44x", "yes"),
    ("no floor in any repetition: no ratio, no verdict", "rt_p50", [44, 88],
     "zmq_p50", [None, None], "", "n/a"),
    ("host CPU per request at 1.7x the echo's plus bare jsoncpp", "cpu_closed", [34, 35, 33],
     "echo_cpu_closed_json", [20, 20, 20], "1.70x", "yes"),
    ("host CPU per request at 2.58x the echo's plus bare jsoncpp", "cpu_closed", [64, 65, 63],
     "echo_cpu_closed_json", [24.8, 25.2, 24.4], "2.58x", "NO"),
    ("3.0 context switches per round trip", "switches_rt", [3.0, 3.1, 2.9],
     "echo_switches_rt", [1.0, 1.0, 1.0], "3.00x", "NO"),
    ("2.0 context switches per round trip", "switches_rt", [2.0, 1.9, 2.0],
     "echo_switches_rt", [1.0, 1.0, 1.0], "2.00x", "yes"),
    ("idle, no wake-up at all", "idle_wake_process", [0.0, 0.0, 0.0],
     "echo_idle_wake_process", [0.0, 0.0, 0.0], "", "yes"),
    ("idle, one wake-up in a repetition", "idle_wake_process", [0.0, 0.5, 0.0],
     "echo_idle_wake_process", [0.0, 0.0, 0.0], "", "yes"),
    ("idle, a wake-up in most repetitions", "idle_wake_process", [0.5, 0.5, 0.0],
     "echo_idle_wake_process", [0.0, 0.0, 0.0], "", "NO"),
]

for what, key, figures, floor_key, floors, ratio, met in CASES:
    got_ratio, got_met = verdict(key, floor_key, reps(key, figures, floor_key, floors))
    t.check((got_ratio, got_met) == (ratio, met),
            f"{what}: ratio {got_ratio!r}, met {got_met!r}; expected {ratio!r}, {met!r}")

# StopPlugin has no floor of its own: every sample of the run is pooled and
# its p50 and maximum are held to 5 ms.
for samples, met in (([1.0, 2.0, 4.9], ["yes", "yes"]), ([1.0, 2.0, 6.0], ["yes", "NO"])):
    stop = [r for r in ROWS if r.key == "stop_load_samples"]
    got = [judge([{"stop_load_samples": samples[:2]}, {"stop_load_samples": samples[2:]}], r).met for r in stop]
    t.check(got == met, f"StopPlugin under load over {samples}: {got}, expected {met}")

# A case that bench_stop times beyond the known ones is held to the same bound.
flood = [{"stop_flood_samples": [1.0, 7.5]}, {"stop_flood_samples": [2.0]}]
got = [(r.label.format(n=3), judge(flood, r).met) for r in rows(flood) if r.key == "stop_flood_samples"]
t.check(got == [("StopPlugin flood, p50 of 3", "yes"), ("StopPlugin flood, max of 3", "NO")],
        f"a StopPlugin case of its own: {got}")

# The goals of the step, each once, each with its floor; a floor that no
# repetition measured says so instead of vanishing with its goal.
goals = [(r.key, r.floor_key) for r in step_goals() if not r.pool]
expected = [("rt_p50", "relay_p50"), ("rt_p50", "zmq_p50"), ("pipe_rps", "relay_pipe_rps"),
            ("cpu_closed", "echo_cpu_closed_json"), ("idle_wake_process", "echo_idle_wake_process"),
            ("switches_rt", "echo_switches_rt")]
t.check(goals == expected, f"the goals of the step beside their floors: {goals}")
stops = sorted(r.key for r in step_goals() if r.pool)
t.check(stops == sorted(2 * ["stop_idle_samples", "stop_load_samples", "stop_router_down_samples"]),
        f"StopPlugin's p50 and max of every case are goals of the step: {stops}")
zmq = row_of("rt_p50", "zmq_p50")
line = _goal_line([{"rt_p50": 44}, {"rt_p50": 46}], zmq) if zmq else ()
t.check(NOT_MEASURED in line and line[-1] == "n/a", f"a goal whose floor was never measured: {line}")

t.finish()
