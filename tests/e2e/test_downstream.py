"""The section files read back by the analysis tools they are made for.

Without numpy the suite ends with status 77, which CTest reports as skipped.
"""

import random
import sys
import unittest

from test_cli import Workspace

try:
    import numpy
except ImportError:
    print("numpy is not installed (Debian's package python3-numpy): skipped")
    sys.exit(77)


class Numpy(Workspace):
    def test_loadtxt_reads_every_pair_back(self):
        rng = random.Random(5)
        sections = [[(rng.uniform(-20, 20), rng.uniform(-1, 1) * 10 ** rng.randint(-12, 3))
                     for _ in range(count)] for count in (500, 1, 77)]
        text = "run 7 \r\n"
        for marker, pairs in zip(("ANODE", "CathodeN", "CathodeP"), sections):
            text += marker + " \r\n" + "".join("%.7E\t%.7E\r\n" % pair for pair in pairs) + ": \r\n"
        self.write("run7.prb", text.encode())
        self.assertEqual(self.run_tool("run7")[0], 1)
        for prefix, pairs in zip(("and_", "caN_", "caP_"), sections):
            with self.subTest(prefix):
                table = numpy.loadtxt(self.path(prefix + "run7.txt"), delimiter=",", ndmin=2)
                self.assertEqual(table.shape, (len(pairs), 2))
                # Six significant digits: within half a unit of the sixth.
                numpy.testing.assert_allclose(table, numpy.array(pairs), rtol=5e-6, atol=0)


if __name__ == "__main__":
    unittest.main()
