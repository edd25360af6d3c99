"""Names, paths and the bounds of every load."""

import os

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PLUGIN_NAME = "Business_RUrazeApp"
ECHO_NAME = "Business_Echo"
SWEEP = [1, 4, 16, 64, 200]
# The filler of the large records the router alone carries beside the relay.
LARGE_PAD = 1024 * 1024
# A maximum of a handful of samples says little about the tail: every case of
# StopPlugin gets at least this many over the whole run.
STOP_SAMPLES = 30

# Loads: (requests, seconds) bounds of the measured phase, whichever first.
DEFAULT_LOADS = {
    "closed": (20000, 2.5),
    "four": (40000, 2.5),
    "pipelined": (200000, 2.5),
    "sweep": (40000, 1.5),
    "large": (3000, 2.0),
    "warmup": 0.3,
    "idle": 3.0,
}
QUICK_LOADS = {
    "closed": (5000, 1.0),
    "four": (10000, 1.0),
    "pipelined": (50000, 1.0),
    "sweep": (10000, 0.6),
    "large": (500, 0.6),
    "warmup": 0.2,
    "idle": 2.0,
}


def stop_rounds(repetitions):
    """StopPlugin rounds per repetition, so that every case has at least
    STOP_SAMPLES samples over the run."""
    return -(-STOP_SAMPLES // repetitions)
