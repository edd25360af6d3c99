"""The figures taken with no helper processes: StopPlugin in-process, and
the micro floors (bare jsoncpp, memchr beside the record cutting)."""

import json
import os
import statistics
import subprocess

from .processes import end_with_us


def stop_plugin(tools, rounds, folder):
    """bench_stop: StopPlugin's times, in-process, with the router
    in-process too; every sample kept, so that the run's maximum is taken
    over all of them."""
    done = subprocess.run([tools.stop, "--rounds", str(rounds), "--library", tools.plugin],
                          capture_output=True, text=True, timeout=120 + 30 * rounds, preexec_fn=end_with_us)
    path = os.path.join(folder, "stop.out")
    with open(path, "w") as f:
        f.write(done.stdout + done.stderr)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    stops = json.loads(lines[-1]) if lines else {"ok": False}
    if not stops["ok"]:
        raise RuntimeError("bench_stop did not complete; see " + path)
    figures = {}
    # Every list of times it prints is a case, so that a case added to
    # bench_stop reaches the table without a change here.
    for key, samples in stops.items():
        if key.endswith("_ms") and isinstance(samples, list):
            case = key[:-len("_ms")]
            figures[f"stop_{case}_samples"] = samples
            figures[f"stop_{case}_p50"] = statistics.median(samples) if samples else None
    return figures


def micro_floors(tools):
    done = subprocess.run([tools.json_floor, "--benchmark_format=json", "--benchmark_min_time=0.3"],
                          capture_output=True, text=True, timeout=120, check=True)
    bench = json.loads(done.stdout)["benchmarks"][0]
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[bench["time_unit"]]
    figures = {"json_floor": bench["cpu_time"] * scale}
    done = subprocess.run([tools.framing, "--benchmark_format=json", "--benchmark_min_time=0.3",
                           "--benchmark_filter=BM_ReceivingPass/4096|BM_MemchrScan"],
                          capture_output=True, text=True, timeout=120, check=True)
    for bench in json.loads(done.stdout)["benchmarks"]:
        key = "framing_mbs" if bench["name"].startswith("BM_ReceivingPass") else "memchr_mbs"
        figures[key] = bench["bytes_per_second"] / 1e6
    return figures
