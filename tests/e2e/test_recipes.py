"""The README's recipes, run as a user would copy them: the loops that
convert a folder of runs, and the gnuplot script."""

import os
import re
import shlex
import shutil
import struct
import subprocess
import unittest
import zlib

from test_cli import MEASUREMENT, SECTIONS, TOOL, WINDOWS, Workspace

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")


def readme_blocks(language):
    """The README's code blocks in `language`, under its folder heading."""
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    section = text.split("## Converting a folder of runs")[1].split("\n## ")[0]
    return re.findall(r"```" + language + r"\n(.*?)```", section, re.S)


class ManualPage(unittest.TestCase):
    """The manual page gives the folder loop that the README gives, which
    the tests run."""

    def test_its_folder_loop_is_the_tested_one(self):
        with open(os.path.join(ROOT, "docs", "daqsplit.1")) as f:
            page = f.read()
        loop = re.search(r"\.nf\n(for f in .*?)\.fi\n", page, re.S).group(1).replace("\\-", "-")
        self.assertIn(loop, [block for block in readme_blocks("sh")])


class Folder(Workspace):
    """A folder of runs: good ones, with the suffix in every case and a name
    that begins like an option, and one bad."""

    GOOD = ["run1", "run 2", "-h1", "Run5", "RUN3"]
    # A base name that ends in the suffix, beside the name without it.
    OTHER = b"ANODE 7 8 : CathodeN 7 8 : CathodeP 7 8 :"

    def lay_out(self):
        self.write("x.prb", MEASUREMENT)
        self.write("x.prb.prb", self.OTHER)
        self.write("run1.prb", MEASUREMENT)
        self.write("run 2.prb", MEASUREMENT)
        self.write("-h1.prb", MEASUREMENT)
        self.write("Run5.Prb", MEASUREMENT)
        self.write("RUN3.PRB", MEASUREMENT)
        self.write("bad.prb", b"no sections here")

    def assert_converted(self, bases):
        for base in bases + ["x"]:
            for prefix, content in SECTIONS.items():
                self.assertEqual(self.read(prefix + base + ".txt"), content, prefix + base)
        # Each file once, the right one.
        for prefix in SECTIONS:
            self.assertEqual(self.read(prefix + "x.prb.txt"), b"7,8\r\n", prefix + "x.prb")
        self.assertFalse(any(name.endswith("_bad.txt") for name in os.listdir(self.dir)))

    def tool_on_path(self):
        """A `daqsplit` command on PATH that starts the tool under test."""
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        wrapper = os.path.join(bin_dir, "daqsplit")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(shlex.quote(word) for word in TOOL))
        os.chmod(wrapper, 0o755)
        return dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])

    def run_shell(self, command, env, shell="sh"):
        return subprocess.run([shell, "-c", command], cwd=self.dir, env=env, capture_output=True, timeout=600)

    @unittest.skipIf(shutil.which("sh") is None, "no POSIX shell")
    def test_posix_loop(self):
        loop = readme_blocks("sh")[0]
        env = self.tool_on_path()
        self.lay_out()
        done = self.run_shell(loop, env)
        self.assertEqual(done.stderr.count(b"failed: "), 1, done.stderr)
        self.assertIn(b"failed: ./bad.prb", done.stderr)
        self.assert_converted(self.GOOD)

    @unittest.skipIf(shutil.which("xargs") is None, "no xargs")
    def test_many_cores(self):
        many_cores = readme_blocks("sh")[1]
        env = self.tool_on_path()
        self.lay_out()
        done = self.run_shell(many_cores, env)
        self.assertEqual(done.returncode, 123, done.stderr)
        # Only the bad file has a word to say.
        self.assertEqual(done.stderr.count(b"daqsplit: "), 1, done.stderr)
        self.assertIn(b"daqsplit: ./bad.prb:", done.stderr)
        self.assert_converted(self.GOOD)

    @unittest.skipUnless(WINDOWS, "cmd runs under Wine, with the Windows build")
    def test_cmd_loop(self):
        # At the prompt a loop variable is %f; in a batch file %%f.
        (loop,) = readme_blocks("bat")
        batch = loop.replace("%f", "%%f").replace("%~nf", "%%~nf").replace("\n", "\r\n")
        self.write("convert.bat", b"@echo off\r\n" + batch.encode())
        shutil.copy(TOOL[-1], self.path("daqsplit.exe"))
        self.lay_out()
        done = subprocess.run(TOOL[:-1] + ["cmd", "/c", "convert.bat"], cwd=self.dir, capture_output=True,
                              timeout=600)
        self.assertIn(b"failed: bad.prb", done.stdout)
        self.assertEqual(done.stdout.count(b"failed: "), 1, done.stdout)
        self.assert_converted(self.GOOD)


class WindowsReadme(unittest.TestCase):
    """The zips' README gives the recipes the tests run, as README.md does."""

    def test_its_recipes_are_the_tested_ones(self):
        with open(os.path.join(ROOT, "packaging", "README-windows.txt")) as f:
            windows = f.read()
        (loop,) = readme_blocks("bat")
        self.assertIn("    " + loop.strip(), windows)
        batch = loop.strip().replace("%f", "%%f").replace("%~nf", "%%~nf")
        self.assertIn("    @echo off\n    " + batch, windows)
        (powershell,) = readme_blocks("powershell")
        indented = "".join("    " + line + "\n" for line in powershell.strip().split("\n"))
        self.assertIn(indented, windows)


def png_size_and_colours(data):
    """The width, height and count of distinct pixel bytes of an 8-bit PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", data[16:24])
    idat = b""
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    return width, height, len(set(zlib.decompress(idat)))


class Plot(Workspace):
    @unittest.skipIf(shutil.which("gnuplot") is None, "gnuplot is not installed (Debian's package gnuplot-nox)")
    def test_plot_sections(self):
        script = os.path.join(ROOT, "examples", "plot_sections.gp")
        with open(os.path.join(ROOT, "examples", "sample.prb"), "rb") as f:
            self.write("sample.prb", f.read())
        # Before the conversion, the script says what to do.
        done = subprocess.run(["gnuplot", "-e", "base='sample'", script], cwd=self.dir, capture_output=True,
                              timeout=120)
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"plot_sections.gp: and_sample.txt not found: convert sample.prb first\n"))
        self.assertEqual(self.run_tool("sample")[0], 1)
        done = subprocess.run(["gnuplot", "-e", "base='sample'", script], cwd=self.dir, capture_output=True,
                              timeout=120)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        width, height, colours = png_size_and_colours(self.read("sample.png"))
        self.assertEqual((width, height), (900, 600))
        self.assertGreater(colours, 20, "the picture is blank")

    @unittest.skipIf(shutil.which("gnuplot") is None, "gnuplot is not installed (Debian's package gnuplot-nox)")
    def test_plot_sections_of_a_base_with_a_folder_and_a_quote(self):
        # As the tool names them: the prefix on the file part; and a name
        # that holds a ' reaches the shell whole.
        script = os.path.join(ROOT, "examples", "plot_sections.gp")
        with open(os.path.join(ROOT, "examples", "sample.prb"), "rb") as f:
            sample = f.read()
        os.makedirs(self.path("data"))
        for base in ("data/run9", "data/it's"):
            with self.subTest(base):
                self.write(base + ".prb", sample)
                self.assertEqual(self.run_tool(base)[0], 1)
                done = subprocess.run(["gnuplot", "-e", "base='%s'" % base.replace("'", "''"), script],
                                      cwd=self.dir, capture_output=True, timeout=120)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(png_size_and_colours(self.read(base + ".png"))[:2], (900, 600))

    @unittest.skipIf(shutil.which("gnuplot") is None, "gnuplot is not installed (Debian's package gnuplot-nox)")
    def test_plot_sections_whose_currents_are_all_zero(self):
        # A log scale has no place for them: drawn on a linear one, said so.
        script = os.path.join(ROOT, "examples", "plot_sections.gp")
        self.write("idle.prb", b"ANODE 0 0 1 0 : CathodeN 0 0 1 0 : CathodeP 0 0 1 -0 :")
        self.assertEqual(self.run_tool("idle")[0], 1)
        done = subprocess.run(["gnuplot", "-e", "base='idle'", script], cwd=self.dir, capture_output=True,
                              timeout=120)
        self.assertEqual((done.returncode, done.stderr),
                         (0, b"plot_sections.gp: every current in the section files of idle is zero; drawn on a "
                             b"linear scale\n"))
        self.assertGreater(png_size_and_colours(self.read("idle.png"))[2], 20, "the picture is blank")


if __name__ == "__main__":
    unittest.main()
