"""The count of a test script's checks: a failed check is reported and
counted, and the run goes on, so that one run names every failure. `finish`
prints the closing line and exits 1 when anything failed."""

import sys


class Tally:
    def __init__(self, title):
        self.title = title
        self.passed = 0
        self.failed = 0

    def check(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAILED: " + message, file=sys.stderr)
        return condition

    def finish(self):
        print("%s: %d passed, %d failed" % (self.title, self.passed, self.failed))
        sys.exit(1 if self.failed else 0)
