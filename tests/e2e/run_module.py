#!/usr/bin/python3
"""Runs one end-to-end test module as ctest registers it: status 0 when it passed, 1 when a
test failed, and 77 (ctest's SKIP_RETURN_CODE) when every test in it was skipped, so that a
module whose programs were not built shows as skipped, not as passed."""
import sys
import unittest

SKIPPED = 77


def main(name):
    suite = unittest.defaultTestLoader.loadTestsFromName(name)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
