"""One repetition: every process started afresh, every load run once, each
beside its floor of the same shape."""

import json
import os
import subprocess
import time

from .loads import run_alone_load, run_load, wait_registered
from .processes import Helpers, end_with_us
from .procfs import rss_kib, task_switches
from .settings import ECHO_NAME, LARGE_PAD, PLUGIN_NAME, SWEEP
from .standalone import micro_floors, stop_plugin

LISTENING_ON = r"listening on (tcp://127\.0\.0\.1:\d+)"


def idle_wakeups(pids, seconds):
    """{pid: [wake-ups per second of each thread]}, every pid over the same
    window."""
    first = {pid: task_switches(pid) for pid in pids}
    time.sleep(seconds)
    last = {pid: task_switches(pid) for pid in pids}
    return {pid: [(last[pid][tid] - n) / seconds for tid, n in first[pid].items() if tid in last[pid]]
            for pid in pids}


class Repetition:
    def __init__(self, tools, loads, folder, stop_rounds):
        self.tools = tools
        self.loads = loads
        self.folder = folder
        self.stop_rounds = stop_rounds
        self.warmup = loads["warmup"]
        self.helpers = Helpers(folder)
        self.figures = {}

    def run(self):
        os.makedirs(self.folder, exist_ok=True)
        try:
            self.start_processes()
            self.measure_idle()
            log_lines_before = self.host_log_lines()
            self.closed_loop()
            self.zmq_closed_loop()
            self.four_connections()
            self.pipelined()
            self.count_log_lines(log_lines_before)
            self.plugin_alone()
            self.router_sweep()
            self.large_records()
            self.figures["rss_after"] = rss_kib(self.host.pid) / 1024.0
        finally:
            self.helpers.stop_all()
        self.figures.update(stop_plugin(self.tools, self.stop_rounds, self.folder))
        self.figures.update(micro_floors(self.tools))
        self.add_cpu_floors()
        return self.figures

    # --- the processes ---------------------------------------------------

    def start_processes(self):
        tools, start = self.tools, self.helpers.start
        self.router = start("router", [tools.ruraze, "router", "--listen", "tcp://127.0.0.1:0", "--quiet"])
        self.address = self.router.wait_for_line(LISTENING_ON).group(1)
        self.host = start("host", [tools.ruraze, "host", tools.plugin, "--name", PLUGIN_NAME,
                                   "--router", self.address, "--log-level", "warn"], stdin=True)
        self.echo = start("echo-on-router", [tools.echo, "--connect", self.address, "--name", ECHO_NAME])
        self.upstream = start("echo-behind-relay", [tools.echo, "--listen", "0"])
        self.echo_port = self.upstream.wait_for_line(r"listening (\d+)").group(1)
        self.relay = start("relay", [tools.relay, "--upstream", "127.0.0.1:" + self.echo_port, "--listen", "0"])
        self.relay_address = "127.0.0.1:" + self.relay.wait_for_line(r"listening (\d+)").group(1)
        self.zmq_front = None
        if tools.has_zmq:
            proxy = start("zmq-proxy", [tools.zmq, "proxy"])
            ports = proxy.wait_for_line(r"front (\d+) back (\d+)")
            self.zmq_front = ports.group(1)
            start("zmq-rep", [tools.zmq, "rep", "--connect", ports.group(2)])
        wait_registered(tools, self.address, [PLUGIN_NAME, ECHO_NAME])

    def host_log_lines(self):
        with open(self.host.out_path) as f:
            return sum(1 for _ in f)

    def load(self, address, connections, depth, bounds, label, **kw):
        return run_load(self.tools, address, connections, depth, self.loads[bounds], self.warmup, self.folder,
                        label, **kw)

    # --- the stages ------------------------------------------------------

    def measure_idle(self):
        """Before any load: the host and the raw echo peer on the router,
        over the same window. The whole process wakes as often as all its
        threads together."""
        time.sleep(0.5)
        rates = idle_wakeups([self.host.pid, self.echo.pid], self.loads["idle"])
        host, echo = rates[self.host.pid], rates[self.echo.pid]
        self.figures.update({
            "idle_rates": sorted(host, reverse=True),
            "idle_wake_process": sum(host), "idle_wake_max": max(host), "idle_threads": len(host),
            "echo_idle_wake_process": sum(echo), "echo_idle_wake_max": max(echo),
            "idle_rss": rss_kib(self.host.pid) / 1024.0, "echo_idle_rss": rss_kib(self.echo.pid) / 1024.0,
        })

    def closed_loop(self):
        """One connection, one request in flight: peer -> router -> plug-in
        beside peer -> relay -> echo peer; the plug-in's costs beside the
        echo peer's, the router's beside the relay's."""
        host, router, relay, echo = self.host.pid, self.router.pid, self.relay.pid, self.upstream.pid
        plugin = self.load(self.address, 1, 1, "closed", "closed-plugin", to=PLUGIN_NAME, watch=(host, router))
        floor = self.load(self.relay_address, 1, 1, "closed", "closed-relay", to=ECHO_NAME, watch=(relay, echo))
        f = self.figures
        f["rt_p50"], f["rt_p99"], f["rt_rps"] = plugin["p50_us"], plugin["p99_us"], plugin["rps"]
        f["relay_p50"], f["relay_p99"], f["relay_rps"] = floor["p50_us"], floor["p99_us"], floor["rps"]
        f["histogram_plugin"], f["histogram_relay"] = plugin["histogram"], floor["histogram"]
        for prefix, costs in (("", plugin["spent"][host]), ("echo_", floor["spent"][echo])):
            f[prefix + "cpu_closed"] = costs["cpu"]
            f[prefix + "cpu_closed_user"] = costs["user"]
            f[prefix + "cpu_closed_sys"] = costs["system"]
            f[prefix + "switches_rt"] = costs["switches"]
        f["router_switches_rt"] = plugin["spent"][router]["switches"]
        f["relay_switches_rt"] = floor["spent"][relay]["switches"]
        f["path_cpu_closed"] = plugin["spent"][host]["cpu"] + plugin["spent"][router]["cpu"]
        f["relay_path_cpu_closed"] = floor["spent"][relay]["cpu"] + floor["spent"][echo]["cpu"]

    def zmq_closed_loop(self):
        if not self.zmq_front:
            return
        requests, seconds = self.loads["closed"]
        done = subprocess.run([self.tools.zmq, "req", "--connect", self.zmq_front, "--requests", str(requests),
                               "--seconds", str(seconds), "--warmup", str(self.warmup)],
                              capture_output=True, text=True, timeout=self.warmup + seconds + 30,
                              preexec_fn=end_with_us)
        zmq = json.loads(done.stdout.strip().splitlines()[-1])
        if zmq["ok"]:
            self.figures["zmq_p50"] = zmq["p50_us"]

    def four_connections(self):
        plugin = self.load(self.address, 4, 1, "four", "four-plugin", to=PLUGIN_NAME)
        floor = self.load(self.relay_address, 4, 1, "four", "four-relay", to=ECHO_NAME)
        f = self.figures
        f["c4_p50"], f["c4_rps"] = plugin["p50_us"], plugin["rps"]
        f["relay_c4_p50"], f["relay_c4_rps"] = floor["p50_us"], floor["rps"]
        f["c4_growth"] = plugin["rps"] / f["rt_rps"]
        f["relay_c4_growth"] = floor["rps"] / f["relay_rps"]
        self.plugin_answers = plugin["total_answers"]

    def pipelined(self):
        host, echo = self.host.pid, self.upstream.pid
        plugin = self.load(self.address, 1, 64, "pipelined", "pipelined-plugin", to=PLUGIN_NAME, watch=(host,))
        floor = self.load(self.relay_address, 1, 64, "pipelined", "pipelined-relay", to=ECHO_NAME,
                          watch=(echo,))
        f = self.figures
        f["pipe_rps"], f["relay_pipe_rps"] = plugin["rps"], floor["rps"]
        f["cpu_pipe"], f["echo_cpu_pipe"] = plugin["spent"][host]["cpu"], floor["spent"][echo]["cpu"]
        self.plugin_answers += plugin["total_answers"]

    def count_log_lines(self, before):
        answered = self.plugin_answers
        with open(os.path.join(self.folder, "closed-plugin.load")) as f:
            answered += json.loads([line for line in f if line.startswith("{")][-1])["total_answers"]
        self.figures["log_lines_per_1000"] = (self.host_log_lines() - before) * 1000.0 / answered

    def plugin_alone(self):
        """bench_load in the router's place, one hop to the plug-in, beside
        the echo peer reached directly: one hop too."""
        direct_address, echo = "127.0.0.1:" + self.echo_port, self.upstream.pid
        f = self.figures
        for depth, bounds, shape in ((1, "closed", "closed"), (64, "pipelined", "pipelined")):
            alone = run_alone_load(self.tools, depth, self.loads[bounds], self.warmup, self.folder,
                                   f"{shape}-alone")
            direct = self.load(direct_address, 1, depth, bounds, f"{shape}-echo-direct", to=ECHO_NAME,
                               watch=(echo,))
            f[f"alone_{shape}_p50"], f[f"alone_{shape}_p99"] = alone["p50_us"], alone["p99_us"]
            f[f"alone_{shape}_rps"], f[f"alone_{shape}_cpu"] = alone["rps"], alone["host"]["cpu"]
            f[f"echo_{shape}_p50"], f[f"echo_{shape}_p99"] = direct["p50_us"], direct["p99_us"]
            f[f"echo_{shape}_rps"], f[f"echo_{shape}_cpu"] = direct["rps"], direct["spent"][echo]["cpu"]
            f[f"alone_{shape}_threads"] = alone["host"]["threads"]
            if shape == "closed":
                f["histogram_alone"], f["histogram_echo"] = alone["histogram"], direct["histogram"]

    def router_sweep(self):
        """The router alone at N connections, relaying each to an echo
        connection of its own, beside the relay, which pairs every client
        with an upstream connection of its own: N echo connections on both
        sides."""
        for n in SWEEP:
            prefix = f"Business_Sweep{n}_"
            stage = Helpers(self.folder)
            try:
                echo = stage.start(f"echo-sweep-{n}", [self.tools.echo, "--connect", self.address,
                                                       "--name-each", prefix, "--connections", str(n)])
                echo.wait_for_line(r"^connected")
                wait_registered(self.tools, self.address, [prefix + str(c) for c in range(n)])
                self.sweep_step(n, prefix, echo.pid)
            finally:
                stage.stop_all()

    def sweep_step(self, n, prefix, echo):
        router, relay = self.router.pid, self.relay.pid
        routed = self.load(self.address, n, 1, "sweep", f"sweep-router-{n}", to_each=prefix,
                           watch=(router, echo))
        floor = self.load(self.relay_address, n, 1, "sweep", f"sweep-relay-{n}", to_each=prefix,
                          watch=(relay,))
        f = self.figures
        f[f"router_p50_{n}"], f[f"router_rps_{n}"] = routed["p50_us"], routed["rps"]
        f[f"sweep_relay_p50_{n}"], f[f"sweep_relay_rps_{n}"] = floor["p50_us"], floor["rps"]
        f[f"router_cpu_{n}"], f[f"relay_cpu_{n}"] = routed["spent"][router]["cpu"], floor["spent"][relay]["cpu"]

    def large_records(self):
        """The router alone carrying records of a megabyte to the echo peer
        and back, beside the relay carrying the same to its echo peer: one
        connection on each side."""
        router, relay = self.router.pid, self.relay.pid
        routed = self.load(self.address, 1, 1, "large", "large-router", to=ECHO_NAME, watch=(router,),
                           pad=LARGE_PAD)
        floor = self.load(self.relay_address, 1, 1, "large", "large-relay", to=ECHO_NAME, watch=(relay,),
                          pad=LARGE_PAD)
        f = self.figures
        f["large_router_p50"], f["large_router_rps"] = routed["p50_us"], routed["rps"]
        f["large_relay_p50"], f["large_relay_rps"] = floor["p50_us"], floor["rps"]
        f["large_router_cpu"], f["large_relay_cpu"] = routed["spent"][router]["cpu"], floor["spent"][relay]["cpu"]

    def add_cpu_floors(self):
        """The plug-in's CPU floor: the echo peer's own CPU per request over
        the load of the same shape (it too receives and sends) plus the bare
        jsoncpp work of one request."""
        f, json_us = self.figures, self.figures["json_floor"]
        for key in ("cpu_closed", "cpu_closed_user", "cpu_pipe", "closed_cpu", "pipelined_cpu"):
            f[f"echo_{key}_json"] = f[f"echo_{key}"] + json_us
        f["relay_path_cpu_closed_json"] = f["relay_path_cpu_closed"] + json_us
