"""The printed table: each figure's median over the repetitions and its
spread, its floor's median, the median of the ratios of the repetitions and
their spread, and the goal; then the goals of the step again, each beside its
floor; then the latency buckets of the 1-connection closed loops and the raw
samples."""

import statistics
from collections import namedtuple

from .rows import rows, step_goals, stop_case_text, stop_cases

HEADER = ("figure", "unit", "median", "min-max", "floor", "floor med", "ratio", "ratio min-max", "goal", "met")
RIGHT_ALIGNED = {2, 3, 5, 6, 7}
GOALS_HEADER = ("goal of the step", "figure", "unit", "floor", "floor med", "ratio", "ratio min-max", "met")
GOALS_RIGHT_ALIGNED = {1, 4, 5, 6}
HISTOGRAMS = (("plug-in via router", "histogram_plugin"), ("plug-in alone", "histogram_alone"),
              ("relay+echo", "histogram_relay"), ("echo peer direct", "histogram_echo"))
NOT_MEASURED = "not measured"

# One row over the repetitions. `ratio` is the median of the ratios of the
# repetitions that have both the figure and a floor other than 0; `met` is
# "yes", "NO", "n/a" (a goal whose figure or ratio is missing) or "".
Verdict = namedtuple("Verdict", "label value spread floor ratio ratio_spread met")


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


def _spread(values, show):
    return f"{show(min(values))}-{show(max(values))}" if values else "n/a"


def _figure(results, row):
    """(label, figure, spread) of one row over the repetitions."""
    if row.pool:
        samples = [v for r in results for v in r.get(row.key, [])]
        value = row.pool(samples) if samples else None
        return row.label.format(n=len(samples)), value, _spread(samples, number)
    values = [r[row.key] for r in results if row.key in r]
    return row.label, statistics.median(values) if values else None, _spread(values, number)


def _ratio_text(ratio):
    return f"{ratio:.2f}x"


def judge(results, row):
    """The row's Verdict. A ratio is taken within each repetition, figure
    over the floor measured beside it, and the median of those is judged:
    the floor moves with the machine's load from one repetition to the
    next, and the ratio of two medians would pair figures of different
    repetitions."""
    label, value, spread = _figure(results, row)
    floor, ratios = None, []
    if row.floor_key:
        floors = [r[row.floor_key] for r in results if row.floor_key in r]
        floor = statistics.median(floors) if floors else None
        ratios = [r[row.key] / r[row.floor_key] for r in results
                  if row.key in r and row.floor_key in r and r[row.floor_key]]
    ratio = statistics.median(ratios) if ratios else None
    met = ""
    if row.goal:
        judged = ratio if row.goal.on_ratio else value
        met = "n/a" if judged is None else ("yes" if row.goal.check(judged) else "NO")
    return Verdict(label, value, spread, floor, ratio, _spread(ratios, _ratio_text), met)


def _floor_text(row, verdict):
    if not row.floor_key:
        return ""
    return NOT_MEASURED if verdict.floor is None else number(verdict.floor)


def _line(results, row):
    v = judge(results, row)
    return (v.label, row.unit, number(v.value), v.spread, row.floor_label, _floor_text(row, v),
            _ratio_text(v.ratio) if v.ratio is not None else "", v.ratio_spread if v.ratio is not None else "",
            row.goal.text if row.goal else "", v.met)


def _goal_line(results, row):
    """A goal of the step, its figure beside its floor."""
    v = judge(results, row)
    floor_label = row.floor_label if row.floor_key else "none: the bound itself"
    return (row.step, number(v.value), row.unit, floor_label, _floor_text(row, v),
            _ratio_text(v.ratio) if v.ratio is not None else "", v.ratio_spread if v.ratio is not None else "",
            v.met)


def _print_columns(lines, header=HEADER, right_aligned=RIGHT_ALIGNED):
    widths = [max(len(str(line[i])) for line in lines + [header]) for i in range(len(header))]

    def fmt(line):
        return "  ".join(str(c).rjust(w) if i in right_aligned else str(c).ljust(w)
                         for i, (c, w) in enumerate(zip(line, widths))).rstrip()

    print(fmt(header))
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
    for case in stop_cases(results):
        samples = [v for r in results for v in r.get(f"stop_{case}_samples", [])]
        print(f"StopPlugin {stop_case_text(case)}, every sample (ms): " + " ".join(f"{v:.2f}" for v in samples))


def print_table(results, repetitions):
    _print_columns([_line(results, row) for row in rows(results)])
    print(f"({repetitions} repetitions; median and min-max over them, StopPlugin over all its samples; "
          f"ratio = the median over the repetitions of figure / floor, each pair from one repetition; "
          f"a goal in x is judged on that ratio, any other on the figure's median)")
    print()
    print("the goals of the step, each beside its floor:")
    _print_columns([_goal_line(results, row) for row in step_goals(results)], GOALS_HEADER, GOALS_RIGHT_ALIGNED)
    print()
    print_histograms(results)
    print_samples(results)
