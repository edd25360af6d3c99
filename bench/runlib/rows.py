"""The lines of the table: every figure beside the floor of the same shape
(the same hops, the same connections, the same work), and its goal."""

import statistics
from collections import namedtuple

from .settings import SWEEP

# `key` names a figure of each repetition, or, with `pool`, a list of samples
# of each repetition, all of which `pool` sums up into one figure. `test`
# takes (ratio, figure) and says whether the goal is met.
Row = namedtuple("Row", "label unit key floor_label floor_key goal test pool", defaults=(None,))


def _no_goal(label, unit, key, floor_label="", floor_key=None):
    return Row(label, unit, key, floor_label, floor_key, "", None)


def through_router(has_zmq):
    """peer -> router -> plug-in, beside peer -> relay -> echo peer."""
    out = [Row("round trip p50, 1 conn", "us", "rt_p50", "relay+echo p50", "relay_p50", "<= 1.3x",
               lambda r, v: r <= 1.3)]
    if has_zmq:
        out.append(Row("round trip p50, 1 conn", "us", "rt_p50", "ZeroMQ REQ/REP via proxy p50", "zmq_p50",
                       "<= 0.5x", lambda r, v: r <= 0.5))
    return out + [
        Row("round trip p99, 1 conn", "us", "rt_p99", "relay+echo p99", "relay_p99", "<= 2.5x",
            lambda r, v: r <= 2.5),
        _no_goal("4 conns p50", "us", "c4_p50", "relay+echo 4 conns p50", "relay_c4_p50"),
        _no_goal("4 conns total", "req/s", "c4_rps", "relay+echo 4 conns", "relay_c4_rps"),
        Row("4 conns / 1 conn req/s", "x", "c4_growth", "relay+echo 4 / 1 conn", "relay_c4_growth",
            "> 1 (grows)", lambda r, v: v > 1.0),
        Row("pipelined 64, 1 conn", "req/s", "pipe_rps", "relay+echo pipelined 64", "relay_pipe_rps",
            ">= 90000", lambda r, v: v >= 90000),
    ]


def cpu():
    """The host's CPU per request beside the echo peer's over the load of
    the same shape plus bare jsoncpp: a floor that also receives and sends."""
    floor = "echo CPU/req + bare jsoncpp"
    return [
        Row("plug-in CPU/req, closed loop", "us", "cpu_closed", floor, "echo_cpu_closed_json", "<= 1.5x",
            lambda r, v: r <= 1.5),
        _no_goal("  of it user", "us", "cpu_closed_user", "echo user + bare jsoncpp", "echo_cpu_closed_user_json"),
        _no_goal("  of it system", "us", "cpu_closed_sys", "echo system", "echo_cpu_closed_sys"),
        _no_goal("  floor: echo CPU/req, closed loop", "us", "echo_cpu_closed"),
        _no_goal("  floor: bare jsoncpp req->answer", "us", "json_floor"),
        _no_goal("router+plug-in CPU/req, closed loop", "us", "path_cpu_closed", "relay+echo + bare jsoncpp",
                 "relay_path_cpu_closed_json"),
        Row("plug-in CPU/req, pipelined 64", "us", "cpu_pipe", floor, "echo_cpu_pipe_json", "<= 1.5x",
            lambda r, v: r <= 1.5),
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
        Row("plug-in alone pipelined 64", "req/s", "alone_pipelined_rps", direct + " pipelined 64",
            "echo_pipelined_rps", ">= 60000", lambda r, v: v >= 60000),
        Row("plug-in alone CPU/req, pipelined 64", "us", "alone_pipelined_cpu", "echo direct CPU/req + jsoncpp",
            "echo_pipelined_cpu_json", "<= 1.5x", lambda r, v: r <= 1.5),
        _no_goal("  floor: echo direct CPU/req, pipelined", "us", "echo_pipelined_cpu"),
    ]


def router_sweep():
    """N peers -> router -> N echo connections, beside N peers -> relay ->
    N echo connections."""
    out = []
    for n in SWEEP:
        conns = f"{n} conn" + ("s" if n > 1 else "")
        out.append(Row(f"router alone p50, {conns}", "us", f"router_p50_{n}", f"relay p50, {conns}",
                       f"sweep_relay_p50_{n}", "<= 1.2x", lambda r, v: r <= 1.2))
        out.append(Row(f"router alone, {conns}", "req/s", f"router_rps_{n}", f"relay, {conns}",
                       f"sweep_relay_rps_{n}", ">= 0.8x", lambda r, v: r >= 0.8))
    for n in (1, 200):
        conns = f"{n} conn" + ("s" if n > 1 else "")
        out.append(_no_goal(f"router CPU/req, {conns}", "us", f"router_cpu_{n}", f"relay CPU/req, {conns}",
                            f"relay_cpu_{n}"))
    return out + [
        Row("router alone p50, 1 MB records", "us", "large_router_p50", "relay p50, 1 MB records",
            "large_relay_p50", "<= 1.3x", lambda r, v: r <= 1.3),
        _no_goal("router alone, 1 MB records", "req/s", "large_router_rps", "relay, 1 MB records",
                 "large_relay_rps"),
        _no_goal("router CPU/req, 1 MB records", "us", "large_router_cpu", "relay CPU/req, 1 MB records",
                 "large_relay_cpu"),
    ]


def _pooled_max(samples):
    return max(samples)


def stop_plugin():
    """StopPlugin over every sample of the run, pooled."""
    out = []
    for case, text in (("idle", "idle"), ("load", "under load"), ("router_down", "router down")):
        for name, pool in (("p50", statistics.median), ("max", _pooled_max)):
            out.append(Row(f"StopPlugin {text}, {name} of {{n}}", "ms", f"stop_{case}_samples", "", None,
                           "<= 5 ms", lambda r, v: v <= 5.0, pool))
    return out


def process():
    return [
        _no_goal("idle wake-ups/s, whole host process", "1/s", "idle_wake_process", "raw echo peer process",
                 "echo_idle_wake_process"),
        _no_goal("idle wake-ups/s, busiest host thread", "1/s", "idle_wake_max", "raw echo peer's thread",
                 "echo_idle_wake_max"),
        _no_goal("host threads", "", "idle_threads"),
        _no_goal("idle RSS", "MiB", "idle_rss", "raw echo peer RSS", "echo_idle_rss"),
        _no_goal("RSS after the loads", "MiB", "rss_after"),
        _no_goal("host ctx switches per round trip", "", "switches_rt", "echo's, relay+echo", "echo_switches_rt"),
        _no_goal("router ctx switches per round trip", "", "router_switches_rt", "relay's, relay+echo",
                 "relay_switches_rt"),
        _no_goal("plug-in log lines per 1000 req", "", "log_lines_per_1000"),
        _no_goal("record cutting (ReceivingPass/4096)", "MB/s", "framing_mbs", "memchr scan", "memchr_mbs"),
    ]


def rows(has_zmq):
    return through_router(has_zmq) + cpu() + plugin_alone() + router_sweep() + stop_plugin() + process()
