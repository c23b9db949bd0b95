"""Runs one end-to-end test by its name (test_cli.Dialogue.test_answers),
verbosely, as CTest runs each: status 77, CTest's word for skipped, where
the test skipped itself as a whole (it could not set its fault up); 1
where it failed; 0 where it passed."""

import sys
import unittest


def main():
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    # A subtest that skipped leaves the test itself run.
    whole = [test for test, _ in result.skipped if type(test).__name__ != "_SubTest"]
    return 77 if whole else 0


if __name__ == "__main__":
    sys.exit(main())
