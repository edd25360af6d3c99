"""The printed table: each figure's median over the repetitions and its
spread, its floor's median, the ratio of the two and the goal; then the
latency buckets of the 1-connection closed loops and the raw samples."""

import statistics

from .rows import rows

HEADER = ("figure", "unit", "median", "min-max", "floor", "floor med", "ratio", "goal", "met")
RIGHT_ALIGNED = {2, 3, 5, 6}
HISTOGRAMS = (("plug-in via router", "histogram_plugin"), ("plug-in alone", "histogram_alone"),
              ("relay+echo", "histogram_relay"), ("echo peer direct", "histogram_echo"))


def number(value):
    if value is None:
        return "n/a"
    if abs(value) >= 1000:
        return f"{value:,.0f}"
    if abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def percent(share):
    return f"{100.0 * share:.2f}%"


def _figure(results, row):
    """(label, figure, spread) of one row over the repetitions."""
    if row.pool:
        samples = [v for r in results for v in r.get(row.key, [])]
        value = row.pool(samples) if samples else None
        spread = f"{number(min(samples))}-{number(max(samples))}" if samples else "n/a"
        return row.label.format(n=len(samples)), value, spread
    values = [r[row.key] for r in results if row.key in r]
    if not values:
        return row.label, None, "n/a"
    return row.label, statistics.median(values), f"{number(min(values))}-{number(max(values))}"


def _line(results, row):
    label, value, spread = _figure(results, row)
    floors = [r[row.floor_key] for r in results if row.floor_key in r] if row.floor_key else []
    floor = statistics.median(floors) if floors else None
    ratio = value / floor if (value is not None and floor) else None
    met = ""
    if row.test and value is not None:
        if ratio is None and "x" in row.goal:
            met = "n/a"
        else:
            met = "yes" if row.test(ratio, value) else "NO"
    return (label, row.unit, number(value), spread, row.floor_label, number(floor) if row.floor_key else "",
            f"{ratio:.2f}x" if ratio is not None else "", row.goal, met)


def _print_columns(lines):
    widths = [max(len(str(line[i])) for line in lines + [HEADER]) for i in range(len(HEADER))]

    def fmt(line):
        return "  ".join(str(c).rjust(w) if i in RIGHT_ALIGNED else str(c).ljust(w)
                         for i, (c, w) in enumerate(zip(line, widths))).rstrip()

    print(fmt(HEADER))
    print("  ".join("-" * w for w in widths))
    for line in lines:
        print(fmt(line))


def share_over_1ms(histogram):
    """The share of the round trips in the buckets from 1 ms up."""
    counts = list(histogram.values())
    return sum(counts[list(histogram).index("1-2ms"):]) / max(1, sum(counts))


def print_histograms(results):
    """The round trips of the 1-connection closed loops by latency bucket,
    summed over the repetitions, so that a tail shows as its own buckets."""
    print("1-conn closed loop, round trips of the measured phases by latency, summed over the repetitions:")
    buckets = list(results[0]["histogram_plugin"])
    header = [""] + buckets + ["over 1ms", "per repetition"]
    table = []
    for label, key in HISTOGRAMS:
        summed = {b: sum(r[key][b] for r in results) for b in buckets}
        table.append([label] + [str(n) for n in summed.values()] + [percent(share_over_1ms(summed))] +
                     [" ".join(percent(share_over_1ms(r[key])) for r in results)])
    widths = [max(len(row[i]) for row in table + [header]) for i in range(len(header))]
    for row in [header] + table:
        cells = [c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(row[:-1], widths))]
        print("  " + "  ".join(cells + [row[-1]]))


def print_samples(results):
    print("idle wake-ups/s of each host thread, per repetition: " +
          "; ".join(" ".join(number(v) for v in r["idle_rates"]) for r in results))
    print("plug-in alone pipelined 64, CPU/req of each busy host thread in start order (us), per repetition: " +
          "; ".join(" ".join(f"{v:.2f}" for v in r.get("alone_pipelined_threads", [])) for r in results))
    for case, text in (("idle", "idle"), ("load", "under load"), ("router_down", "router down")):
        samples = [v for r in results for v in r[f"stop_{case}_samples"]]
        print(f"StopPlugin {text}, every sample (ms): " + " ".join(f"{v:.2f}" for v in samples))


def print_table(results, has_zmq, repetitions):
    _print_columns([_line(results, row) for row in rows(has_zmq)])
    print(f"({repetitions} repetitions; median and min-max over them, StopPlugin over all its samples; "
          f"ratio = figure / floor median)")
    print_histograms(results)
    print_samples(results)
