"""The lines of the table: every figure beside the floor of the same shape
(the same hops, the same connections, the same work), and its goal.

A goal set as a multiple of a floor is judged on the ratio, taken in each
repetition between the figure and the floor measured beside it, then the
median of those ratios: a figure in req/s or µs alone would be met by a
faster machine without the plug-in getting any better. Only what does not
scale with the machine (a count of context switches or wake-ups, the
StopPlugin bound) is judged on the figure itself."""

import statistics
from collections import namedtuple

from .settings import SWEEP

# `text` is what the goal column shows; `check` takes the median ratio when
# `on_ratio`, else the figure's median, and says whether the goal is met.
Goal = namedtuple("Goal", "text on_ratio check")

# `key` names a figure of each repetition, or, with `pool`, a list of samples
# of each repetition, all of which `pool` sums up into one figure. `step`
# names a goal of the step under way, in the words of its goals list: such
# rows are listed again, each with its floor, below the table.
Row = namedtuple("Row", "label unit key floor_label floor_key goal pool step", defaults=(None, None, None))


def at_most(times):
    return Goal(f"<= {times}x", True, lambda ratio: ratio <= times)


def at_least(times):
    return Goal(f">= {times}x", True, lambda ratio: ratio >= times)


def count_at_most(limit):
    return Goal(f"<= {limit}", False, lambda figure: figure <= limit)


def count_of_zero():
    return Goal("0", False, lambda figure: figure == 0)


def within_ms(limit):
    return Goal(f"<= {limit:g} ms", False, lambda figure: figure <= limit)


def _no_goal(label, unit, key, floor_label="", floor_key=None):
    return Row(label, unit, key, floor_label, floor_key)


def through_router():
    """peer -> router -> plug-in, beside peer -> relay -> echo peer. Without
    bench_zmq the ZeroMQ floor shows as not measured, its goal unjudged."""
    return [
        Row("round trip p50, 1 conn", "us", "rt_p50", "relay+echo p50", "relay_p50", at_most(1.3),
            step="round trip p50 <= 1.3x relay+echo"),
        Row("round trip p50, 1 conn", "us", "rt_p50", "ZeroMQ REQ/REP via proxy p50", "zmq_p50", at_most(0.45),
            step="round trip p50 <= 0.45x ZeroMQ REQ/REP through a proxy"),
        Row("round trip p99, 1 conn", "us", "rt_p99", "relay+echo p99", "relay_p99", at_most(2.5)),
        _no_goal("4 conns p50", "us", "c4_p50", "relay+echo 4 conns p50", "relay_c4_p50"),
        _no_goal("4 conns total", "req/s", "c4_rps", "relay+echo 4 conns", "relay_c4_rps"),
        # Growing at all says little when the relay, on the same cores, grows
        # three times: the plug-in should grow as much as its floor does.
        Row("4 conns / 1 conn req/s", "x", "c4_growth", "relay+echo 4 / 1 conn", "relay_c4_growth",
            at_least(1.0)),
        Row("pipelined 64, 1 conn", "req/s", "pipe_rps", "relay+echo pipelined 64", "relay_pipe_rps",
            at_least(0.35), step="pipelined 64 >= 0.35x relay+echo pipelined"),
    ]


def cpu():
    """The host's CPU per request beside the echo peer's over the load of
    the same shape plus bare jsoncpp: a floor that also receives and sends."""
    floor = "echo CPU/req + bare jsoncpp"
    return [
        Row("plug-in CPU/req, closed loop", "us", "cpu_closed", floor, "echo_cpu_closed_json", at_most(1.8),
            step="host CPU/req, closed loop, <= 1.8x the echo's own CPU + bare jsoncpp"),
        _no_goal("  of it user", "us", "cpu_closed_user", "echo user + bare jsoncpp", "echo_cpu_closed_user_json"),
        _no_goal("  of it system", "us", "cpu_closed_sys", "echo system", "echo_cpu_closed_sys"),
        _no_goal("  floor: echo CPU/req, closed loop", "us", "echo_cpu_closed"),
        _no_goal("  floor: bare jsoncpp req->answer", "us", "json_floor"),
        _no_goal("router+plug-in CPU/req, closed loop", "us", "path_cpu_closed", "relay+echo + bare jsoncpp",
                 "relay_path_cpu_closed_json"),
        Row("plug-in CPU/req, pipelined 64", "us", "cpu_pipe", floor, "echo_cpu_pipe_json", at_most(1.5)),
        _no_goal("  floor: echo CPU/req, pipelined 64", "us", "echo_cpu_pipe"),
    ]


def plugin_alone():
    """bench_load -> plug-in, beside bench_load -> echo peer: one hop each."""
    direct = "echo peer direct"
    return [
        _no_goal("plug-in alone p50, 1 conn", "us", "alone_closed_p50", direct + " p50", "echo_closed_p50"),
        _no_goal("plug-in alone p99, 1 conn", "us", "alone_closed_p99", direct + " p99", "echo_closed_p99"),
        _no_goal("plug-in alone CPU/req, closed loop", "us", "alone_closed_cpu", "echo direct CPU/req + jsoncpp",
                 "echo_closed_cpu_json"),
        # The pipelined goal of the path through the router, held to the
        # floor of this row's shape.
        Row("plug-in alone pipelined 64", "req/s", "alone_pipelined_rps", direct + " pipelined 64",
            "echo_pipelined_rps", at_least(0.35)),
        Row("plug-in alone CPU/req, pipelined 64", "us", "alone_pipelined_cpu", "echo direct CPU/req + jsoncpp",
            "echo_pipelined_cpu_json", at_most(1.5)),
        _no_goal("  floor: echo direct CPU/req, pipelined", "us", "echo_pipelined_cpu"),
    ]


def router_sweep():
    """N peers -> router -> N echo connections, beside N peers -> relay ->
    N echo connections."""
    out = []
    for n in SWEEP:
        conns = f"{n} conn" + ("s" if n > 1 else "")
        out.append(Row(f"router alone p50, {conns}", "us", f"router_p50_{n}", f"relay p50, {conns}",
                       f"sweep_relay_p50_{n}", at_most(1.2)))
        out.append(Row(f"router alone, {conns}", "req/s", f"router_rps_{n}", f"relay, {conns}",
                       f"sweep_relay_rps_{n}", at_least(0.8)))
    for n in (1, 200):
        conns = f"{n} conn" + ("s" if n > 1 else "")
        out.append(_no_goal(f"router CPU/req, {conns}", "us", f"router_cpu_{n}", f"relay CPU/req, {conns}",
                            f"relay_cpu_{n}"))
    return out + [
        Row("router alone p50, 1 MB records", "us", "large_router_p50", "relay p50, 1 MB records",
            "large_relay_p50", at_most(1.3)),
        _no_goal("router alone, 1 MB records", "req/s", "large_router_rps", "relay, 1 MB records",
                 "large_relay_rps"),
        _no_goal("router CPU/req, 1 MB records", "us", "large_router_cpu", "relay CPU/req, 1 MB records",
                 "large_relay_cpu"),
    ]


def _pooled_max(samples):
    return max(samples)


STOP_CASES = {"idle": "idle", "load": "under load", "router_down": "router down"}


def stop_cases(results):
    """The StopPlugin cases of the run: the known ones first, then any other
    that bench_stop timed, in the order it printed them."""
    found = [key[len("stop_"):-len("_samples")] for r in results for key in r
             if key.startswith("stop_") and key.endswith("_samples")]
    others = [case for case in dict.fromkeys(found) if case not in STOP_CASES]
    return list(STOP_CASES) + others


def stop_case_text(case):
    return STOP_CASES.get(case, case.replace("_", " "))


def stop_plugin(cases):
    """StopPlugin over every sample of the run, pooled. Its bound is the goal
    itself: no floor stops a plug-in."""
    out = []
    for case in cases:
        text = stop_case_text(case)
        for name, pool in (("p50", statistics.median), ("max", _pooled_max)):
            out.append(Row(f"StopPlugin {text}, {name} of {{n}}", "ms", f"stop_{case}_samples", "", None,
                           within_ms(5), pool, step=f"StopPlugin <= 5 ms ({text}, {name})"))
    return out


def process():
    return [
        Row("idle wake-ups/s, whole host process", "1/s", "idle_wake_process", "raw echo peer process",
            "echo_idle_wake_process", count_of_zero(), step="idle: 0 wake-ups a second"),
        _no_goal("idle wake-ups/s, busiest host thread", "1/s", "idle_wake_max", "raw echo peer's thread",
                 "echo_idle_wake_max"),
        _no_goal("host threads", "", "idle_threads"),
        _no_goal("idle RSS", "MiB", "idle_rss", "raw echo peer RSS", "echo_idle_rss"),
        _no_goal("RSS after the loads", "MiB", "rss_after"),
        Row("host ctx switches per round trip", "", "switches_rt", "echo's, relay+echo", "echo_switches_rt",
            count_at_most(2.0), step="2.0 context switches per round trip in the host"),
        _no_goal("router ctx switches per round trip", "", "router_switches_rt", "relay's, relay+echo",
                 "relay_switches_rt"),
        _no_goal("plug-in log lines per 1000 req", "", "log_lines_per_1000"),
        _no_goal("record cutting (ReceivingPass/4096)", "MB/s", "framing_mbs", "memchr scan", "memchr_mbs"),
    ]


def rows(results=()):
    """Every line of the table; the StopPlugin cases are those of the
    results beside the known ones."""
    return (through_router() + cpu() + plugin_alone() + router_sweep() + stop_plugin(stop_cases(results)) +
            process())


def step_goals(results=()):
    """The rows that carry a goal of the step, in the order of the table."""
    return [row for row in rows(results) if row.step]
