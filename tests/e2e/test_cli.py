"""End-to-end tests of the daqsplit binary: exact bytes of the dialogue, the
section files and standard error, and the exit status.

The command that starts the tool comes from the DAQSPLIT environment
variable (split like a shell command line), so another build can be tried.
"""

import contextlib
import itertools
import os
import pty
import re
import select
import shlex
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
import tty
import unittest

TOOL = shlex.split(os.environ.get("DAQSPLIT", "daqsplit"))
# The tool is a Windows build, run through an emulator.
WINDOWS = os.environ.get("DAQSPLIT_WINDOWS") == "1"

# Processes as started, whose standard error reads as written.
RAW_POPEN = subprocess.Popen


class UnixLinesPopen(subprocess.Popen):
    """On Windows standard error is a text-mode stream, so error lines end
    in CR LF: the tests compare their text, as on other systems, with LF
    (test_error_lines_end_as_text_mode_lines reads them as they stand)."""

    def communicate(self, *args, **kwargs):
        out, err = super().communicate(*args, **kwargs)
        if isinstance(err, bytes):
            err = err.replace(b"\r\n", b"\n")
        return out, err


if WINDOWS:
    subprocess.Popen = UnixLinesPopen

def from_build(pattern):
    """What the build sets, where ctest did not pass it on."""
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")) as f:
        return re.search(pattern, f.read()).group(1)


VERSION = (os.environ.get("DAQSPLIT_VERSION") or from_build(r"project\(daqsplit VERSION (\S+)")).encode()
# A regular measurement file of at least this many bytes is read by worker threads.
PARALLEL_FROM = int(os.environ.get("DAQSPLIT_PARALLEL_FROM") or from_build(r"set\(DAQSPLIT_PARALLEL_FROM (\d+)\)"))

PROMPT = (b"Enter the .prb file base name (leave off .prb), \r\n"
          b"enter '-h' for help, or enter '-q' to quit: ")
SUCCESS = b"\r\nConversion successful!\r\n\r\n"
QUESTION = b"Convert another file (y/n)? "
HELP = (b"\r\nThis program takes a file of type '.prb'\r\n"
        b"output from the probestation DAQ system, and produces\r\n"
        b"three comma delimited text files containing the data\r\n"
        b"of the anode and both cathode measurements.\r\n\r\n"
        b"It assumes that measurements have been taken for all three\r\n"
        b"types of measurements, and that only one run through each\r\n"
        b"type of measurement was taken.\r\n\r\n"
        b"The input file must have the extention '.prb'\r\n"
        b"and the output files will be named and_<base>.txt,\r\n"
        b"caN_<base>.txt, and caP_<base>.txt, where the input is <base>.prb.\r\n\r\n"
        b"From the command line use \r\n\r\ndaqsplit <base>\r\n\r\n"
        b"or, for multiple files, run daqsplit without arguments and follow\r\n"
        b"the prompts.\r\n\r\n")
BEYOND_ASCII = (b"a character beyond ASCII stands right before the number; write a minus sign as '-' and separate "
                b"numbers with blanks or tabs")
USAGE = (b"usage: daqsplit [BASE | -h | --version]; to convert several files, run daqsplit without arguments and "
         b"enter one base name at each prompt\n")

MEASUREMENT = (b"Run 7 \r\nANODE \r\n-1.500000E+1\t2.3456789E-9\r\n0.125 12\r\n: \r\n"
               b"CathodeN \r\n1e-320 -0\r\n: \r\n"
               b"CathodeP \r\n3.14159265 1234565\r\n999999.5 -0.00225\r\n:\r\nend\r\n")
SECTIONS = {
    "and_": b"-15,2.34568e-09\r\n0.125,12\r\n",
    "caN_": b"9.99989e-321,0\r\n",
    "caP_": b"3.14159,1.23456e+06\r\n1e+06,-0.00225\r\n",
}

# A header line so long that a file that begins with it is read by the workers.
LARGE_HEADER = b"header " * (PARALLEL_FROM // 7 + 1) + b"\r\n"


def one_line_on(message):
    """`message` with every line number in it one further on."""
    return re.sub(rb"(prb:|line )(\d+)", lambda m: m.group(1) + b"%d" % (int(m.group(2)) + 1), message)


def running(program, argument):
    """The processes whose command line runs `program` with `argument`, by
    the name of its file."""
    name = os.path.basename(program).lower().encode()
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(os.path.join("/proc", entry, "cmdline"), "rb") as f:
                words = f.read().lower().replace(b"\\", b"/").split(b"\0")
        except (OSError, ValueError):
            continue
        if words and words[0].endswith(b"/" + name) and argument.encode() in words[1:]:
            found.append(int(entry))
    return found


def open_for_writing(fifo, timeout=60):
    """The FIFO `fifo` opened for writing once a reader opens it, within
    `timeout` seconds: a reader that never comes fails the test. Opened the
    usual way, as some readers (Wine's) count only once the open is done;
    a reader of the test's own ends a wait that went on too long."""
    opened = []
    opener = threading.Thread(target=lambda: opened.append(open(fifo, "wb")))
    opener.start()
    opener.join(timeout)
    if opener.is_alive():
        unblock = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        opener.join()
        opened[0].close()
        os.close(unblock)
        raise AssertionError("no reader opened %s within %d s" % (fifo, timeout))
    return opened[0]


def section_names(base):
    head, tail = os.path.split(base)
    return {prefix: os.path.join(head, prefix + tail + ".txt") for prefix in SECTIONS}


class Workspace(unittest.TestCase):
    """Each test runs the tool in a fresh, empty directory."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, *args, stdin=b""):
        done = subprocess.run(TOOL + list(args), input=stdin, cwd=self.dir,
                              capture_output=True, timeout=300)
        return done.returncode, done.stdout, done.stderr

    def wait_for_temporaries(self, timeout=60, count=1):
        """Until a conversion in progress has made `count` temporaries."""
        deadline = time.monotonic() + timeout
        while sum(name.endswith(".tmp") for name in os.listdir(self.dir)) < count:
            self.assertLess(time.monotonic(), deadline, "no temporary appeared")
            time.sleep(0.01)

    def lease_held(self, name):
        inode = ":%d " % os.stat(self.path(name)).st_ino
        with open("/proc/locks") as locks:
            return any("LEASE" in line and inode in line for line in locks)

    def stopped_in_its_read(self, command, prepare, name="run7.prb", timeout=60, **popen):
        """A run of `command`, started after `prepare()`, stopped while it
        holds its read lease on `name` with half of the file or more still
        to read. On a busy machine a run may get further before it is
        stopped: that one is let finish and another started."""
        for _ in range(5):
            prepare()
            process = subprocess.Popen(command, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, **popen)
            deadline = time.monotonic() + timeout
            while not self.lease_held(name):
                self.assertIsNone(process.poll(), "the run ended before its lease was seen")
                self.assertLess(time.monotonic(), deadline, "no lease was taken")
                time.sleep(0.002)
            os.kill(process.pid, signal.SIGSTOP)
            # Left waitable, for the Popen that reaps it.
            state = os.waitid(os.P_PID, process.pid, os.WSTOPPED | os.WEXITED | os.WNOWAIT)
            if state.si_code == os.CLD_STOPPED:
                with open("/proc/%d/io" % process.pid) as io:
                    read = int(next(line for line in io if line.startswith("rchar:")).split()[1])
                if self.lease_held(name) and read < os.path.getsize(self.path(name)) // 2:
                    return process
                os.kill(process.pid, signal.SIGCONT)
            process.communicate(timeout=120)
        self.fail("every run had read most of its file before it could be stopped")

    def listing(self):
        found = []
        for root, _, files in os.walk(self.dir):
            found += [os.path.relpath(os.path.join(root, f), self.dir) for f in files]
        return sorted(found)

    def assert_sections(self, base):
        for prefix, name in section_names(base).items():
            self.assertEqual(self.read(name), SECTIONS[prefix], name)


class Conversion(Workspace):
    def test_error_lines_end_as_text_mode_lines(self):
        # On Windows with CR LF, as the dialogue's lines: one line each in
        # any editor that a redirected standard error is opened with.
        process = RAW_POPEN(TOOL + ["run7", "run8"], cwd=self.dir, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, err = process.communicate(timeout=60)
        self.assertEqual((process.returncode, err), (2, USAGE.replace(b"\n", b"\r\n") if WINDOWS else USAGE))

    def test_a_full_path_longer_than_windows_once_took(self):
        # Past 260 characters, which a Windows call takes only behind \\?\,
        # and the temporaries' names longer still.
        folder = os.path.join(*["run folder %d " % i + "d" * 50 for i in range(6)])
        os.makedirs(self.path(folder))
        self.assertGreater(len(os.path.abspath(self.path(folder))), 300)
        self.write(os.path.join(folder, "run7.prb"), MEASUREMENT)
        status, out, err = self.run_tool(os.path.join(folder, "run7"))
        self.assertEqual((status, err), (1, b""))
        for prefix, content in SECTIONS.items():
            self.assertEqual(self.read(os.path.join(folder, prefix + "run7.txt")), content)
        self.assertEqual(len(self.listing()), 4)

    def test_command_line_conversion(self):
        self.write("run7.prb", MEASUREMENT)
        status, out, err = self.run_tool("run7", stdin=b"n\n")
        self.assertEqual((status, out, err), (1, SUCCESS + QUESTION + b"\r\n", b""))
        self.assert_sections("run7")
        self.assertEqual(self.listing(), ["and_run7.txt", "caN_run7.txt", "caP_run7.txt", "run7.prb"])

    def test_base_names_of_every_kind(self):
        cases = [
            ("-q", "an argument -q is a base name"),
            ("my run", "a quoted argument keeps its blank"),
            ("x" * 19, "a name of 19 characters, whose section files have 27"),
            ("r" * 200, "far longer names convert as well"),
            ("sub/run7", "the prefix goes before the file-name part"),
            ("ΔT_測定", "letters beyond ASCII and beyond any one code page"),
        ]
        if WINDOWS:
            cases.append(("sub\\run8", "a backslash separates directories too"))
        else:
            cases.append(("a*?", "no wildcard expansion"))
        os.mkdir(self.path("sub"))
        for base, why in cases:
            with self.subTest(why):
                here = base.replace("\\", "/")  # the same file, as this side names it
                self.write(here + ".prb", MEASUREMENT)
                status, out, err = self.run_tool(base, stdin=b"n")
                self.assertEqual((status, err), (1, b""))
                self.assert_sections(here)

    def test_names_as_users_give_them(self):
        # Files laid out, the name given, and the base name whose section
        # files then hold MEASUREMENT's sections (None: the message).
        decoy = b"ANODE 9 9 : CathodeN 9 9 : CathodeP 9 9 :"
        cases = [
            ({"run7.prb": MEASUREMENT}, "run7.prb", "run7", "the name with its suffix"),
            ({"x.prb": decoy, "x.prb.prb": MEASUREMENT}, "x.prb", "x.prb", "BASE.prb first, where it is there"),
            ({"RUN8.PRB": MEASUREMENT}, "RUN8", "RUN8", "a capital suffix"),
            ({"RUN9.PRB": MEASUREMENT}, "RUN9.PRB", "RUN9", "a capital suffix given with the name"),
            ({"sub/run7.prb": MEASUREMENT}, "sub/run7.prb", "sub/run7", "with a directory"),
            ({"Run13.Prb": MEASUREMENT}, "Run13.Prb", "Run13", "a suffix in any case"),
            ({"run7.prb": MEASUREMENT}, "nope", None, "none is there: BASE.prb is named"),
            ({"run7.prb": MEASUREMENT}, "nope.Prb", None, "none is there: the name given is named"),
        ]
        for files, given, base, why in cases:
            for how in ("command line", "prompt"):
                with self.subTest(why, how=how):
                    shutil.rmtree(self.dir)
                    os.makedirs(self.path("sub"))
                    for name, data in files.items():
                        self.write(name, data)
                    if how == "command line":
                        status, _, err = self.run_tool(given, stdin=b"n\n")
                    else:
                        status, _, err = self.run_tool(stdin=given.encode() + b"\nn\n")
                    if base is None:
                        named = given if given.lower().endswith(".prb") else given + ".prb"
                        self.assertEqual((status, err), (2, b"daqsplit: " + named.encode()
                                                         + b": No such file or directory\n"))
                        self.assertEqual(self.listing(), sorted(files))
                        continue
                    self.assertEqual((status, err), (1, b""))
                    self.assert_sections(base)
                    self.assertEqual(len(self.listing()), len(files) + 3)

    def test_a_name_whose_suffix_is_there_in_another_case(self):
        self.write("Run13.Prb", MEASUREMENT)
        os.makedirs(self.path("sub"))
        self.write("sub/run9.pRB", MEASUREMENT)
        cases = (("Run13", b"Run13.prb", b"Run13.Prb"), ("sub/run9", b"sub/run9.prb", b"sub/run9.pRB"))
        for given, named, there in cases:
            with self.subTest(given):
                status, _, err = self.run_tool(given, stdin=b"n\n")
                if WINDOWS:
                    # Windows names have no case: the file is found.
                    self.assertEqual((status, err), (1, b""))
                    continue
                self.assertEqual((status, err), (2, b"daqsplit: " + named + b": No such file or directory (there is "
                                                 + there + b": give the name with its suffix)\n"))

    def test_a_file_that_is_likely_the_one_meant_is_named(self):
        # The name in another case, base included; and Notepad's ".txt"
        # after the suffix, on every system.
        self.write("RUN9.PRB", MEASUREMENT)
        self.write("nb.prb.txt", MEASUREMENT)
        status, _, err = self.run_tool("nb", stdin=b"n\n")
        self.assertEqual((status, err), (2, b"daqsplit: nb.prb: No such file or directory (there is nb.prb.txt: its "
                                            b"name ends in .txt; rename it to end in .prb)\n"))
        status, _, err = self.run_tool("run9", stdin=b"n\n")
        if WINDOWS:
            self.assertEqual((status, err), (1, b""))
        else:
            self.assertEqual((status, err), (2, b"daqsplit: run9.prb: No such file or directory (there is RUN9.PRB: "
                                                b"names have case; give the name as it is written)\n"))
        # The text file's whole name given, but a section file's.
        self.write("run7.txt", MEASUREMENT)
        self.write("and_run7.txt", SECTIONS["and_"])
        for name in ("nb.prb.txt", "run7.txt"):
            with self.subTest(name):
                status, _, err = self.run_tool(name, stdin=b"n\n")
                self.assertEqual((status, err), (2, b"daqsplit: %s.prb: No such file or directory (there is %s: its "
                                                    b"name ends in .txt; rename it to end in .prb)\n"
                                                 % (name.encode(), name.encode())))
        status, _, err = self.run_tool("and_run7.txt", stdin=b"n\n")
        self.assertEqual((status, err), (2, b"daqsplit: and_run7.txt.prb: No such file or directory\n"))

    def test_what_touches_no_number_is_passed_over(self):
        # Labels glued to a marker, what follows a marker token cut after 99
        # characters, and characters beyond ASCII apart from any number, in
        # small files and in ones the workers read.
        cases = [
            (b"ANODE 1 2 \xe2\x88\x92 3 4\r\n5 2.5\xb5\r\n: CathodeN 3 4 : CathodeP 5 6 :", b"1,2\r\n3,4\r\n5,2.5\r\n"),
            (b"ANODEX7 1 2 : CathodeN 3 4 : CathodeP 5 6 :", b"1,2\r\n"),
            (b"ANODE\r\nsweep1 1.5 2.5 : CathodeN 3 4 : CathodeP 5 6 :", b"1.5,2.5\r\n"),
            (b"ANODE 1 2 : CathodeN\tV 3 4 : CathodeP 5 6 :", b"1,2\r\n"),
            (b"ANODE" + b"z" * 94 + b"7 8 : CathodeN 3 4 : CathodeP 5 6 :", b"7,8\r\n"),
            # An ASCII separator ends the token at its cut: the number after
            # it is data, whatever stood before the separator.
            (b"ANODE" + b"z" * 93 + b"\t7 8 : CathodeN 3 4 : CathodeP 5 6 :", b"7,8\r\n"),
            (b"ANODE" + b"z" * 92 + b"\x96\t7 8 : CathodeN 3 4 : CathodeP 5 6 :", b"7,8\r\n"),
        ]
        for head in (b"", LARGE_HEADER):
            for text, anode in cases:
                with self.subTest(text[:20], large=bool(head)):
                    self.write("run7.prb", head + text)
                    status, _, err = self.run_tool("run7")
                    self.assertEqual((status, err), (1, b""))
                    self.assertEqual([self.read(p + "run7.txt") for p in ("and_", "caN_", "caP_")],
                                     [anode, b"3,4\r\n", b"5,6\r\n"])

    def test_messages_name_files_beyond_ascii(self):
        status, _, err = self.run_tool("ΔT_測定", stdin=b"n")
        self.assertEqual((status, err), (2, "daqsplit: ΔT_測定.prb: No such file or directory\n".encode()))

    @unittest.skipUnless(WINDOWS, "a POSIX shell expands wildcards, never the tool")
    def test_windows_expands_no_wildcards(self):
        # "*", "?", "<", ">" and "|" cannot stand in a Windows file name:
        # the run fails, naming the argument as typed, not a file it could
        # have matched.
        self.write("run7.prb", MEASUREMENT)
        for pattern in ("*", "run?", "run<7>", "run|7"):
            with self.subTest(pattern):
                status, _, err = self.run_tool(pattern, stdin=b"n")
                self.assertEqual(status, 2)
                self.assertEqual(err, b"daqsplit: " + pattern.encode()
                                 + b".prb: Invalid argument (Windows file names cannot hold * ? \" < > or |)\n")
        # Quotes typed at the prompt, as the command line wants them: the
        # name ends at the blank, and the rest is the answer.
        self.write("run 7.prb", MEASUREMENT)
        status, _, err = self.run_tool(stdin=b'"run 7"\n')
        self.assertEqual((status, err), (2, b'daqsplit: "run.prb: Invalid argument (Windows file names cannot hold '
                                            b'"; at the prompt a name ends at the first blank and is typed without '
                                            b'quotes)\n'))
        # A quote given on the command line is a character like the others.
        status, _, err = self.run_tool('a"b', stdin=b"n\n")
        self.assertEqual((status, err), (2, b'daqsplit: a"b.prb: Invalid argument (Windows file names cannot hold '
                                            b'* ? " < > or |)\n'))

    @unittest.skipIf(WINDOWS, "Windows files have no permission bits")
    def test_file_modes(self):
        old = os.umask(0o027)
        self.addCleanup(os.umask, old)
        self.write("run7.prb", MEASUREMENT)
        self.write("caN_run7.txt", b"old\r\n")
        os.chmod(self.path("caN_run7.txt"), 0o604)
        self.run_tool("run7")
        self.assertEqual(stat.S_IMODE(os.stat(self.path("and_run7.txt")).st_mode), 0o640)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("caN_run7.txt")).st_mode), 0o604)
        self.assert_sections("run7")


class Dialogue(Workspace):
    def test_prompt_help_and_quit(self):
        cases = [
            (b"-q\n", PROMPT, "quit"),
            (b"-quit\n", PROMPT, "quit, longer word"),
            (b"-h\n-q\n", PROMPT + HELP + PROMPT, "help, then quit"),
            (b"\n\n  -help  \n\t-q", PROMPT + HELP + PROMPT, "blank lines are skipped"),
            (b"", PROMPT, "end of input at the prompt"),
            (b"\x1a-h\n", PROMPT, "Ctrl-Z ends console input"),
        ]
        for stdin, stdout, why in cases:
            with self.subTest(why):
                self.assertEqual(self.run_tool(stdin=stdin), (1, stdout, b""))

    def test_answers(self):
        self.write("a.prb", MEASUREMENT)
        self.write("b.prb", MEASUREMENT)
        one = SUCCESS + QUESTION + b"\r\n"
        cases = [
            (b"a\nn\n", PROMPT + one, "no"),
            (b"a\nx\n", PROMPT + one, "any other answer is no"),
            (b"a", PROMPT + one, "end of input at the question"),
            (b"a\ny\n-q\n", PROMPT + one + PROMPT, "yes"),
            (b"a\nY\n-q\n", PROMPT + one + PROMPT, "capital yes"),
            (b"a y b n", PROMPT + one + PROMPT + one, "typed ahead on one line"),
            (b"a\nyes -q\n", PROMPT + one + PROMPT, "the rest of the answer word is dropped"),
            (b"a\r\n\r\n  y\r\nb\r\nN\r\n", PROMPT + one + PROMPT + one, "CR LF input"),
        ]
        for stdin, stdout, why in cases:
            with self.subTest(why):
                self.assertEqual(self.run_tool(stdin=stdin), (1, stdout, b""))

    def test_capital_requests_are_base_names(self):
        # Named as such, with what the options are.
        for word in ("-H", "-Q", "-"):
            with self.subTest(word):
                status, out, err = self.run_tool(stdin=word.encode() + b"\nn\n")
                self.assertEqual((status, out), (2, PROMPT + QUESTION + b"\r\n"))
                self.assertEqual(err, b"daqsplit: " + word.encode() + b".prb: No such file or directory (-h asks for "
                                      b"the help text and --version for the version; a base name that begins with '-' "
                                      b"is given with its folder, as ./" + word.encode() + b")\n")

    def test_arguments(self):
        cases = [
            (["-h"], (1, HELP, b""), "help"),
            (["-hurry"], (1, HELP, b""), "help, longer word"),
            (["--help"], (1, HELP, b""), "help, long form"),
            (["--version"], (0, b"daqsplit " + VERSION + b"\r\n", b""), "version"),
            (["--versions"], (2, QUESTION + b"\r\n", b"daqsplit: --versions.prb: No such file or directory (-h asks "
                                                      b"for the help text and --version for the version; a base name "
                                                      b"that begins with '-' is given with its folder, as "
                                                      b"./--versions)\n"),
             "no other long option"),
            (["a", "b"], (2, b"", USAGE), "two arguments"),
            (["-h", "b", "c"], (2, b"", USAGE), "three arguments"),
            ([""], (2, b"", b"daqsplit: the base name is empty\n" + USAGE), "empty argument"),
        ]
        for args, expected, why in cases:
            with self.subTest(why):
                self.assertEqual(self.run_tool(*args, stdin=b"n\n"), expected)
                self.assertEqual(self.listing(), [])

    def test_after_a_command_line_conversion_yes_prompts(self):
        self.write("run7.prb", MEASUREMENT)
        status, out, _ = self.run_tool("run7", stdin=b"y\n-q\n")
        self.assertEqual((status, out), (1, SUCCESS + QUESTION + b"\r\n" + PROMPT))


class Failures(Workspace):
    """A failed conversion says why, changes no section file and leaves no
    temporary; the dialogue goes on and the run ends with status 2."""

    def convert_once(self):
        self.write("run7.prb", MEASUREMENT)
        self.assertEqual(self.run_tool("run7")[0], 1)
        os.chmod(self.path("caN_run7.txt"), 0o600)
        return {name: self.read(name) for name in section_names("run7").values()}

    def assert_failure(self, stdin, message, before):
        listing = self.listing()
        status, out, err = self.run_tool("run7", stdin=stdin)
        self.assertEqual((status, out, err), (2, QUESTION + b"\r\n", message))
        self.assertEqual(self.listing(), listing)
        for name, data in before.items():
            self.assertEqual(self.read(name), data, name)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("caN_run7.txt")).st_mode), 0o600)

    @unittest.skipUnless(WINDOWS, "only Windows opens names such as aux.prb as devices")
    def test_names_that_are_devices_are_never_opened(self):
        # AUX would wait on a serial port, CON read the console.
        for base, how in (("aux", "command line"), ("com1", "command line"), ("con", "prompt")):
            with self.subTest(base):
                if how == "prompt":
                    status, _, err = self.run_tool(stdin=base.encode() + b"\nn\n")
                else:
                    status, _, err = self.run_tool(base, stdin=b"n\n")
                self.assertEqual((status, err), (2, b"daqsplit: " + base.encode() + b".prb: is a device, not a file "
                                                    b"(Windows takes the names CON, PRN, AUX, NUL, COM1 to COM9 and "
                                                    b"LPT1 to LPT9 as devices, whatever follows a dot in them: rename "
                                                    b"the file)\n"))
                self.assertEqual(self.listing(), [])

    def test_files_other_programs_hold_open(self):
        # Spreadsheets, indexers, sync clients and virus scanners hold files
        # open with sharing of their own: a new file cannot be held so that
        # it could not take its place, and a section file held is named.
        holder = shlex.split(os.environ.get("DAQSPLIT_HOLDER", ""))
        if not WINDOWS or not holder:
            self.skipTest("Windows programs hold files with share modes")
        before = self.convert_once()
        pairs = b"-1.500000E+1\t2.3456789E-9\r\n" * 200_000
        large = b"ANODE \r\n" + pairs + b": \r\nCathodeN \r\n1 2\r\n: \r\nCathodeP \r\n1 2\r\n:\r\n"
        in_use = b"daqsplit: caN_run7.txt: Permission denied (is it open in another program?)\n"
        rows = [
            # name held, its sharing, for how many ms (None: until let go), the message (None: converted)
            ("daqsplit-and_run7.txt-*.tmp", "rw", None, None),
            ("caN_run7.txt", "r", None, in_use),
            ("caN_run7.txt", "rwd", None, in_use),
            ("run7.prb", "-", None,
             b"daqsplit: run7.prb: the file is open in another program that lets no other program read it; close "
             b"it there, then convert it\n"),
            # A scanner that opens each new measurement file for a moment.
            ("run7.prb", "-", 300, None),
        ]
        for name, sharing, ms, message in rows:
            with self.subTest(name=name, sharing=sharing, ms=ms):
                for section, content in before.items():
                    self.write(section, content)
                self.write("run7.prb", large)
                listing = self.listing()
                hold = subprocess.Popen(holder + [name, sharing] + ([str(ms)] if ms else []), cwd=self.dir,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                if "*" not in name:
                    self.assertEqual(hold.stdout.readline().strip(), b"held")
                status, _, err = self.run_tool("run7", stdin=b"n\n")
                held, _ = hold.communicate(timeout=60)
                self.assertEqual(self.listing(), listing)
                if message is None:
                    self.assertEqual((status, err), (1, b""))
                    if "*" in name:
                        # It could not open the new file while it was one.
                        self.assertEqual((hold.returncode, held.strip()), (3, b"not held"))
                    continue
                self.assertEqual((status, err), (2, message))
                for section, content in before.items():
                    self.assertEqual(self.read(section), content, section)

    def assert_failures(self, cases):
        """Each measurement file of `cases` fails with its message."""
        before = self.convert_once()
        for text, message in cases:
            with self.subTest(message):
                self.write("run7.prb", text)
                self.assert_failure(b"n\n", b"daqsplit: " + message + b"\n", before)

    def test_bad_measurement_files(self):
        cases = [
            (b"ANODE 1 2 : \r\nCathodeN \r\n1 2\r\n3\r\n: CathodeP 1 2 :",
             b"run7.prb:5: expected the second number of a pair in the CathodeN section, found \":\" (the pair begins "
             b"on line 4; one number is missing or one too many somewhere in the section)"),
            (b"ANODE 1 2 : CathodeN 1 2 : CathodeP \n1 2 x :",
             b"run7.prb:2: expected a number or ':' in the CathodeP section, found \"x\""),
            (b"ANODE \r\n:", b"run7.prb:2: expected a number in the ANODE section, found \":\""),
            (b"ANODE\r\n-1.5 2.5 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: the ANODE marker on line 1 is followed by a line end instead of a blank, so the number "
             b"-1.5 would be lost; put a blank after ANODE on line 1"),
            (b"ANODE:1.5 2.5 \r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \":\" (the pair begins on "
             b"line 1; the ANODE marker on line 1 has \"1.5\" glued to it: put a blank after ANODE:)"),
            (b"ANODE 1 2 :\r\nCathodeN 1 2 :\r\nCathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeN\" (CathodeN on line 2 follows "
             b"the line end of line 1 with no blank: add a blank at the end of line 1; CathodeP on line 3 follows "
             b"the line end of line 2 with no blank: add a blank at the end of line 2)"),
            (b"head \r\nANODE\r\nsweep\t1.5 2.5 3.5 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:3: the ANODE marker's token runs on to the number 1.5, as no blank stands before it, so the "
             b"number would be lost; put a blank before 1.5"),
            (b"ANODE-1.0\t-2.1e-9 \n0.0\t0.0 \n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:1: the ANODE marker has \"-1.0\" glued to it and its token runs on to the number -2.1e-9, "
             b"so both would be lost; put a blank after ANODE"),
            (b"ANODE 1 2 : CathodeN1.5 2.5 \r\n: CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the CathodeN section, found \":\" (the pair "
             b"begins on line 1; the CathodeN marker on line 1 has \"1.5\" glued to it: put a blank after CathodeN)"),
            (b"ANODE \r\n1,5e-9 2,5e-9\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",5e-9\" (use a point "
             b"as the decimal mark)"),
            ("\ufeffANODE \r\n1 2\r\n: CathodeN 1 2 : CathodeP 1 2 :".encode("utf-16-le"),
             b"run7.prb: the file is UTF-16 text; save it as ANSI or UTF-8"),
            ("ANODE \r\n1 2\r\n: CathodeN 1 2 : CathodeP 1 2 :".encode("utf-16-be"),
             b"run7.prb: the file is UTF-16 text; save it as ANSI or UTF-8"),
            (b"ANODE\r\n:", b"run7.prb: at end of input: expected a number in the ANODE section"),
            # A Ctrl-Z outside a section ends the file there too: its line is told.
            (b"ANODE 1 2 : CathodeN 1 2 : \x1a CathodeP 1 2 :",
             b"run7.prb:1: the file ends at a Ctrl-Z character (byte 26) on line 1: expected a token beginning with "
             b"\"CathodeP\""),
            (b"Header \r\n\x1a\r\nANODE 1 2 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: the file ends at a Ctrl-Z character (byte 26) on line 2: expected a token beginning with "
             b"\"ANODE\""),
            (b"xyz 1 2 :", b"run7.prb: at end of input: expected a token beginning with \"ANODE\""),
            (b"ANODE 1 2 : CathodeN 1 2 : CathodeP 1 2",
             b"run7.prb: at end of input: expected a number or ':' in the CathodeP section"),
            (b"ANODE-1.0 -2.1e-9 \n0.0 0.0 \n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:3: expected the second number of a pair in the ANODE section, found \":\" (the pair begins on "
             b"line 2; the ANODE marker on line 1 has \"-1.0\" glued to it: put a blank after ANODE)"),
            (b"ANODE \r\n1 2\r\n8.874e-08 1.2\x003456 7\x008\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:3: a zero byte stands in the ANODE section; the file may be damaged"),
            (b"ANODE \r\n1 2\r\n3\x1a 4\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:3: the file ends at a Ctrl-Z character (byte 26) on line 3: expected the second number of a "
             b"pair in the ANODE section"),
            (b"ANODE \r\n-1.5,2.3e-9\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",2.3e-9\" (separate "
             b"the two numbers with a blank or tab, not a comma)"),
            (b"ANODE \r\n1,000.5 2\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",000.5\" (write "
             b"numbers without digit grouping)"),
            (b"ANODE \r\n1,000,000 2\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",000,000\" (write "
             b"numbers without digit grouping)"),
            (b"ANODE 1 2 : CathodeN \r\n12,345,678.5 2\r\n: CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the CathodeN section, found \",345,678.5\" "
             b"(write numbers without digit grouping)"),
            # A fault on every line, as an export writes it: named with how
            # far it goes, to the section's end.
            (b"ANODE \r\n1,5 2,5\r\n3,5 4,5\r\n5,5 6,5\r\n: CathodeN 1,5 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",5\" (use a point as "
             b"the decimal mark; the same stands on the 2 lines after it, to line 4)"),
            (b"ANODE \r\n1 2\r\n0.5;2.5\r\n1 2\r\n0.5;2.5\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:3: expected the second number of a pair in the ANODE section, found \";2.5\" (separate the "
             b"two numbers with a blank or tab, not a semicolon; the same stands on line 5 too)"),
            (b"ANODE \r\n\xe2\x88\x921 2\r\n\xe2\x88\x923 4\r\n\xe2\x88\x925 6\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected a number in the ANODE section, found \"\xe2\x88\x921\": " + BEYOND_ASCII
             + b" (the same stands on the 2 lines after it, to line 4)"),
            # Comma-separated values, a spreadsheet's export: a comma alone
            # between two numbers on a line may part them or be a decimal mark.
            (b"ANODE, \r\n1,2\r\n3,4\r\n:,\r\nCathodeN, \r\n1,2\r\n:,\r\nCathodeP, \r\n1,2\r\n:\r\n",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",2\" (if the comma is the "
             b"decimal mark, write a point in its place; if it parts two numbers, as a file of comma-separated values "
             b"writes them, write a blank or tab in its place; the same stands on line 3 too)"),
            # A comma that may be a decimal mark as well: no hint that one
            # following it converts the number as another.
            (b"ANODE \r\n-1,500\t0,012\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",500\" (-1,500 reads "
             b"as -1.500 if the comma is the decimal mark, and as -1500 if it groups digits: write the one meant)"),
            (b"ANODE \r\n1 2,500\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected a number or ':' in the ANODE section, found \",500\" (if the comma is the decimal "
             b"mark, write a point in its place; if it groups digits, leave it out)"),
            # Digits before the comma that no grouping writes: a decimal comma.
            (b"ANODE \r\n0,125 2\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",125\" (use a point as "
             b"the decimal mark)"),
            (b"ANODE \r\n1500,125 2\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",125\" (use a point as "
             b"the decimal mark)"),
            # A point that groups digits and a decimal comma, or a comma that
            # parts two numbers: both named.
            (b"ANODE \r\n-1.500,0\t-1.233,3\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \",0\" (-1.500,0 reads as "
             b"-1500.0 if the point groups digits and the comma is the decimal mark: then write -1500.0; if the comma "
             b"parts two numbers, separate them with a blank or tab)"),
            (b"ANODE \r\n0.5;2.5\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected the second number of a pair in the ANODE section, found \";2.5\" (separate "
             b"the two numbers with a blank or tab, not a semicolon)"),
            # Valid UTF-8 in the found text is shown as written.
            (b"ANODE 1 2 : CathodeN 1 2.5E\xe2\x88\x9209 : CathodeP 1 2 :",
             b"run7.prb:1: expected the second number of a pair in the CathodeN section, found "
             b"\"2.5E\xe2\x88\x9209\""),
            (b"ANODE 1 2 : CathodeN 1 2 : CathodeP 1 \xc2\xb1 :",
             b"run7.prb:1: expected the second number of a pair in the CathodeP section, found \"\xc2\xb1\""),
            # Three columns, an odd count of numbers in all.
            (b"ANODE \r\n1 2 3\r\n4 5 6\r\n7 8 9\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:5: expected the second number of a pair in the ANODE section, found \":\" (the pair begins on "
             b"line 4; every line holds 3 numbers, where a section holds pairs of numbers)"),
            # An odd count of numbers, found at the section's end.
            (b"ANODE \r\n1 2\r\n3\r\n5 6\r\n7 8\r\n9 10\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:7: expected the second number of a pair in the ANODE section, found \":\" (the pair begins on "
             b"line 6; line 3 holds 1 number where the other lines hold 2)"),
            (b"ANODE \r\n1 2\r\n3\r\n5 6\r\n7 8\r\n:CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:6: expected the second number of a pair in the ANODE section, found \":CathodeN\" (the pair "
             b"begins on line 5; line 3 holds 1 number where the other lines hold 2)"),
            (b"ANODE \r\n1 2\r\n3\r\n5 6\r\n7 8\r\n:x CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:6: expected the second number of a pair in the ANODE section, found \":x\" (the pair begins "
             b"on line 5; line 3 holds 1 number where the other lines hold 2)"),
            # Lines before every marker without the blank at their end, as
            # written by hand: named together.
            (b"Header\r\nANODE 1 2 :\r\nCathodeN 3 4 :\r\nCathodeP 5 6 :\r\n",
             b"run7.prb: at end of input: expected a token beginning with \"ANODE\" (ANODE on line 2 follows the "
             b"line end of line 1 with no blank: add a blank at the end of line 1; CathodeN on line 3 follows the "
             b"line end of line 2 with no blank: add a blank at the end of line 2; CathodeP on line 4 follows the "
             b"line end of line 3 with no blank: add a blank at the end of line 3)"),
            (b"ANODE 1 2 : CathodeN 1\r\n3 4\r\n5 6\r\n: CathodeP 1 2 :",
             b"run7.prb:4: expected the second number of a pair in the CathodeN section, found \":\" (the pair begins "
             b"on line 3; line 1 holds 1 number where the other lines hold 2)"),
            (b"ANODE 1 2 : CathodeN 1 2 : CathodeP 1 2 3\r\n4 5 6 7\r\n:",
             b"run7.prb:3: expected the second number of a pair in the CathodeP section, found \":\" (the pair begins "
             b"on line 2; one number is missing or one too many somewhere in the section)"),
            # Markers that are there but not recognised.
            (b"Run 7 \r\nAnode 1 2 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"ANODE\" (line 2 holds \"Anode\": markers "
             b"are case-sensitive: write ANODE)"),
            (b"ANODE 1 2 : \r\nCathode N 1 2 : CathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeN\" (line 2 holds \"Cathode N\": "
             b"write CathodeN without a blank)"),
            (b"ANODE 1 2 : [CathodeN] 1 2 : CathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeN\" (line 1 holds \"[CathodeN]\": "
             b"put a blank before CathodeN)"),
            (b"Run 7 \r\nCathodeN 1 2 : \r\nANODE 1 2 : CathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeN\" (the sections must stand in "
             b"the order ANODE, CathodeN, CathodeP: CathodeN on line 2 stands before ANODE)"),
            (b"CathodeN and CathodeP sweeps \r\nANODE 1 2 : \r\nCathodN 3 4 : \r\nCathodeP 5 6 : \r\n",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeN\" (line 3 holds \"CathodN\": "
             b"write CathodeN)"),
            (b"Run 7 \r\nANOD 1 2 : CathodeN 3 4 : CathodeP 5 6 :",
             b"run7.prb: at end of input: expected a token beginning with \"ANODE\" (line 2 holds \"ANOD\": write "
             b"ANODE)"),
            # A marker at a header's end opens the section there; a long
            # label glued to it is cut after 99 characters.
            (b"Title ANODE \r\nrun 7\r\n1 2 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected a number in the ANODE section, found \"run\" (the ANODE section begins at its "
             b"marker on line 1)"),
            (b"ANODE_sweep" + b"x" * 85 + b"epsweep 1 2 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:1: expected a number in the ANODE section, found \"weep\" (the ANODE marker's token ends after "
             b"99 characters, and the section's numbers begin there)"),
            # A word glued on ends a misspelt marker too; one in another case
            # is named for the case alone.
            (b"head \r\nANOE= 1 2 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"ANODE\" (line 2 holds \"ANOE\": write "
             b"ANODE)"),
            (b"ANODE 1 2 : \r\ncathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeN\" (line 2 holds \"cathodeN\": "
             b"markers are case-sensitive: write CathodeN)"),
            # Both markers written apart: each near word named for the marker
            # it is near, the later one not as a misspelling of the first.
            (b"ANODE 1 2 :\r\nCathode N\r\n3 4 :\r\nCathode P\r\n5 6 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeN\" (line 2 holds \"Cathode N\": "
             b"write CathodeN without a blank; line 4 holds \"Cathode P\": write CathodeP without a blank)"),
            # Every section's marker in another case, in one message.
            (b"head \r\nanode 1 2 : cathodeN 1 2 : cathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"ANODE\" (line 2 holds \"anode\": markers "
             b"are case-sensitive: write ANODE; line 2 holds \"cathodeN\": markers are case-sensitive: write "
             b"CathodeN; line 2 holds \"cathodeP\": markers are case-sensitive: write CathodeP)"),
            (b"ANODE 1 2 : CathodeN 3 4 : \r\nCathode-P 5 6 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeP\" (line 2 holds \"Cathode-P\": "
             b"write CathodeP)"),
            # A sign, a point or a character beyond ASCII that the marker's
            # token takes in at its cut after 99 characters.
            (b"ANODE" + b"x" * 92 + b"\n-.5 6 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: the ANODE marker's token runs on to the number -.5, as no blank stands before it, so the "
             b"number would be lost; put a blank before -.5"),
            (b"ANODE" + b"x" * 93 + "±5 6 : CathodeN 1 2 : CathodeP 1 2 :".encode(),
             "run7.prb:1: expected a number in the ANODE section, found \"±5\": ".encode() + BEYOND_ASCII),
            # The token's last characters beyond ASCII, right before a number
            # after the cut: a dash or a '±' of a one-byte code page, and
            # UTF-8's minus sign and '±' whole at the token's end.
            (b"ANODE" + b"x" * 93 + b"\x961.5 2 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:1: expected a number in the ANODE section, found \"\\x961.5\": " + BEYOND_ASCII),
            (b"ANODE" + b"x" * 93 + b"\xb11.5 2 : CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:1: expected a number in the ANODE section, found \"\\xb11.5\": " + BEYOND_ASCII),
            (b"ANODE" + b"x" * 91 + "\u22121.5 2 : CathodeN 1 2 : CathodeP 1 2 :".encode(),
             "run7.prb:1: expected a number in the ANODE section, found \"\u22121.5\": ".encode() + BEYOND_ASCII),
            (b"ANODE" + b"x" * 92 + "±1.5 2 : CathodeN 1 2 : CathodeP 1 2 :".encode(),
             "run7.prb:1: expected a number in the ANODE section, found \"±1.5\": ".encode() + BEYOND_ASCII),
            # A number that the end of the file cuts short, as with a line end after it.
            ("ANODE 1 2 ±5e".encode(),
             "run7.prb:1: expected a number or ':' in the ANODE section, found \"±5e\": ".encode() + BEYOND_ASCII),
            # Characters beyond ASCII right before a number: a minus sign from
            # a document, a dash of Windows-1252, a digit group's no-break space.
            (b"ANODE \r\n1 2\r\n\xe2\x88\x921.5 -1.2e-9\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:3: expected a number or ':' in the ANODE section, found \"\xe2\x88\x921.5\": " + BEYOND_ASCII),
            (b"ANODE 1 2 : CathodeN 1 \x96" b"1.5 : CathodeP 1 2 :",
             b"run7.prb:1: expected the second number of a pair in the CathodeN section, found \"\\x961.5\": "
             + BEYOND_ASCII),
            # A unit glued to a number, its prefix beyond ASCII shown with it.
            (b"ANODE \r\n1 2.5\xc2\xb5A\r\n: CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:2: expected a number or ':' in the ANODE section, found \"\xc2\xb5A\" (a unit cannot stand in "
             b"a section, and a prefix such as micro is not read: write the value with an exponent, as 2.5e-6 for "
             b"2.5 microamperes)"),
            (b"ANODE 1 2 : CathodeN 1 2 : CathodeP 0.5 1\xa0" b"250.5 1 2 3 :",
             b"run7.prb:1: expected a number or ':' in the CathodeP section, found \"\\xa0250.5\": " + BEYOND_ASCII),
        ]
        self.assert_failures(cases)
        # The same behind a header line of LARGE_HEADER, so that the workers read
        # the file; every line is one further on. UTF-16 shows at the start.
        self.assert_failures([(LARGE_HEADER + text, one_line_on(message)) for text, message in cases
                              if b"UTF-16" not in message])
        # A file whose editor trimmed the trailing blanks: every place that
        # needs one in the one message, behind the large header too.
        # So does a spreadsheet's export as tab-delimited text, which ends
        # each row's last cell in a tab.
        trimmed = re.sub(rb"[ \t]*\r\n", b"\r\n", MEASUREMENT)
        spreadsheet = (b"ANODE\t\r\n-20\t-1.8e-05\r\n:\t\r\nCathodeN\t\r\n1\t2\r\n:\t\r\n"
                       b"CathodeP\t\r\n3\t4\r\n:\t\r\n")
        self.assert_failures([
            failure
            for header, shift in ((b"", 0), (LARGE_HEADER, 1))
            for failure in (
                (header + trimmed,
                 b"run7.prb:%d: blanks are missing beside the section markers: add a blank at the end of lines %d, "
                 b"%d and %d, and put a blank after ANODE on line %d, after CathodeN on line %d and after CathodeP "
                 b"on line %d" % tuple(n + shift for n in (1, 1, 5, 8, 2, 6, 9))),
                (header + spreadsheet,
                 b"run7.prb:%d: blanks are missing beside the section markers: add a blank at the end of lines %d "
                 b"and %d, and put a blank after ANODE on line %d, after CathodeN on line %d and after CathodeP on "
                 b"line %d" % tuple(n + shift for n in (2, 3, 6, 1, 4, 7))),
            )
        ])
        # What a whole file holds, where that explains it.
        self.assert_failures([
            (b"", b"run7.prb: the file is empty"),
            (b" \r\n\r\n\t\r\n", b"run7.prb: the file holds no text, only blanks, line ends or other separators"),
            (b"\0" * 5_000_000, b"run7.prb: the file holds only zero bytes; it may be damaged"),
            (b"\xff\xfe" + LARGE_HEADER + b"ANODE 1 2 : CathodeN 1 x :",
             b"run7.prb:2: expected the second number of a pair in the CathodeN section, found \"x\""),
        ])
        # A Ctrl-Z first, or after blanks or zero bytes, in a small file and
        # in one the workers read: not an empty file, nor one of blanks or
        # zero bytes.
        self.assert_failures([
            (lead + rest,
             b"run7.prb:%d: the file ends at a Ctrl-Z character (byte 26) on line %d: expected a token beginning "
             b"with \"ANODE\"" % (line, line))
            for rest in (MEASUREMENT, LARGE_HEADER + MEASUREMENT)
            for lead, line in ((b"\x1a", 1), (b" \r\n\t\x1a", 2), (b"\0\0\x1a", 1))
        ])
        large_utf16 = "\ufeffANODE \r\n" + "1 2\r\n" * 500_000 + ": CathodeN 1 2 : CathodeP 1 2 :"
        self.assert_failures([(large_utf16.encode("utf-16-le"),
                               b"run7.prb: the file is UTF-16 text; save it as ANSI or UTF-8")])

    def test_hand_made_mistakes_far_into_a_large_file(self):
        # Large enough for the workers: the marker rules hold on every path.
        body = b"".join(b"%d.5E-01\t-%d.25E-09\r\n" % (i, i) for i in range(200_000))
        head = b"head \r\nANODE \r\n" + body + b": \r\n"
        line = 4 + 200_000  # where CathodeN stands
        cases = [
            (head + b"CathodeN\r\nsweep\t1.5 2.5 3.5 : CathodeP 1 2 :",
             b"run7.prb:%d: the CathodeN marker's token runs on to the number 1.5, as no blank stands before it, so "
             b"the number would be lost; put a blank before 1.5" % (line + 1)),
            (head + b"CathodeN-1 2 \r\n: CathodeP 1 2 :",
             b"run7.prb:%d: expected the second number of a pair in the CathodeN section, found \":\" (the pair "
             b"begins on line %d; the CathodeN marker on line %d has \"-1\" glued to it: put a blank after "
             b"CathodeN)" % (line + 1, line, line)),
            (head[:len(head) // 2] + b"\0" + head[len(head) // 2:] + b"CathodeN 1 2 : CathodeP 1 2 :",
             b"run7.prb:%d: a zero byte stands in the ANODE section; the file may be damaged"
             % (head[:len(head) // 2].count(b"\n") + 1)),
            (head + b"CathodeN 1 2 :\r\nCathodeP 1 2 :",
             b"run7.prb: at end of input: expected a token beginning with \"CathodeP\" (CathodeP on line %d "
             b"follows the line end of line %d with no blank: add a blank at the end of line %d)"
             % (line + 1, line, line)),
        ]
        self.assert_failures(cases)

    def test_a_file_that_changes_while_it_is_read(self):
        # Another run copied over it while it is read, as `dd conv=notrunc`
        # does: large enough for the workers, and written on all the time.
        def run(first, second):
            return (b"head \r\nANODE \r\n" + b"".join(b"%d.5E-01\t-%d.25E-09\r\n" % (i, second * i)
                                                   for i in range(first, first + 250_000))
                    + b": \r\nCathodeN \r\n1 2\r\n: \r\nCathodeP \r\n1 2\r\n:\r\n")
        other = run(5, 3)
        before = self.convert_once()
        self.write("run7.prb", run(1, 2))
        stop = threading.Event()

        def copy_over():
            with open(self.path("run7.prb"), "r+b") as f:
                while not stop.is_set():
                    for at in range(0, len(other), 1 << 20):
                        f.seek(at)
                        f.write(other[at:at + (1 << 20)])
                        f.flush()
                        time.sleep(0.001)

        writer = threading.Thread(target=copy_over)
        writer.start()
        try:
            # A read lease tells of the writer before anything is read. Under
            # Wine, share modes hold only among Windows programs, and this
            # writer is none: its writes tell.
            if WINDOWS:
                message = b"the file changed while it was read; convert it again once it is complete"
            else:
                message = b"the file is open for writing by another program; convert it when it is finished"
            self.assert_failure(b"n\n", b"daqsplit: run7.prb: " + message + b"\n", before)
        finally:
            stop.set()
            writer.join()

    def test_a_writer_that_comes_while_the_file_is_read(self):
        # The read lease breaks when another program opens the file for
        # writing; it is given back at once, so that program goes on.
        if WINDOWS:
            self.skipTest("on Windows no program may open it for writing while it is read")
        before = self.convert_once()
        # One thread, and the workers (on every CPU, with a larger file).
        for pin, lines in ((["taskset", "-c", "0"], 12_000_000), ([], 25_000_000)):
            with self.subTest(workers=not pin):
                measurement = (b"head \r\nANODE \r\n" + b"1.5E-01\t-2.25E-09\r\n" * lines
                               + b": \r\nCathodeN \r\n1 2\r\n: \r\nCathodeP \r\n1 2\r\n:\r\n")
                # Once the read has begun, as its lease shows, on a machine
                # of any speed; going on, as the writer must not wait for a
                # stopped process.
                process = self.stopped_in_its_read(pin + TOOL + ["run7"], lambda: self.write("run7.prb", measurement))
                os.kill(process.pid, signal.SIGCONT)
                started = time.monotonic()
                with open(self.path("run7.prb"), "r+b"):
                    waited = time.monotonic() - started
                _, err = process.communicate(timeout=120)
                # Opened for writing and closed unchanged: told as what it was.
                self.assertEqual((process.returncode, err),
                                 (2, b"daqsplit: run7.prb: another program opened the file for writing while it was "
                                     b"read; convert it again once that program is done with it\n"))
                self.assertLess(waited, 5, "the lease was not given back at once")
                self.assertEqual({name: self.read(name) for name in section_names("run7").values()}, before)

    def test_a_signal_queued_like_a_lease_break_is_no_break(self):
        # SIGRTMAX with the measurement file's descriptor as its value, from
        # another process: only the kernel tells of a break. It ends the run
        # as that signal always does, and where it was ignored from the
        # start, it stays ignored and the run converts.
        if WINDOWS:
            self.skipTest("Windows has no leases and no queued signals")
        if os.environ.get("DAQSPLIT_THREAD_SANITIZER") == "1":
            # Seen in loaded runs there: the run converted as if the signal
            # never came. Its runtime defers signals to points of its own;
            # the other builds run this test.
            self.skipTest("ThreadSanitizer delivers signals at points of its own")
        import ctypes

        class sigval(ctypes.Union):
            _fields_ = [("sival_int", ctypes.c_int), ("sival_ptr", ctypes.c_void_p)]

        libc = ctypes.CDLL(None, use_errno=True)
        libc.sigqueue.argtypes = [ctypes.c_int, ctypes.c_int, sigval]
        before = self.convert_once()
        # One thread, and the workers (on every CPU, with a larger file).
        for (pin, lines), ignored in itertools.product(((["taskset", "-c", "0"], 12_000_000), ([], 25_000_000)),
                                                       (False, True)):
            with self.subTest(workers=not pin, ignored=ignored):
                measurement = (b"head \r\nANODE \r\n" + b"1.5E-01\t-2.25E-09\r\n" * lines
                               + b": \r\nCathodeN \r\n1 2\r\n: \r\nCathodeP \r\n1 2\r\n:\r\n")

                def prepare():
                    self.write("run7.prb", measurement)
                    for name, content in before.items():
                        self.write(name, content)

                start = (lambda: signal.signal(signal.SIGRTMAX, signal.SIG_IGN)) if ignored else None
                # Queued while the run is stopped in its read, the signal
                # comes as it goes on.
                process = self.stopped_in_its_read(pin + TOOL + ["run7"], prepare, preexec_fn=start)
                fd = next(int(n) for n in os.listdir("/proc/%d/fd" % process.pid)
                          if os.readlink("/proc/%d/fd/%s" % (process.pid, n)) == self.path("run7.prb"))
                self.assertEqual(libc.sigqueue(process.pid, signal.SIGRTMAX, sigval(fd)), 0)
                os.kill(process.pid, signal.SIGCONT)
                _, err = process.communicate(timeout=120)
                if ignored:
                    self.assertEqual((process.returncode, err), (1, b""))
                    self.assertEqual(self.read("caN_run7.txt"), b"1,2\r\n")
                else:
                    self.assertEqual((process.returncode, err), (-signal.SIGRTMAX, b""))
                    self.assertEqual({name: self.read(name) for name in section_names("run7").values()}, before)
                self.assertEqual(len(self.listing()), 4, self.listing())

    def test_conversions_of_one_base_at_once_take_turns(self):
        # Each run finds another measurement file: whichever replaces the
        # section files last, all three come from it, and no lock is left.
        count = 4 if WINDOWS else 10

        def run(k):
            pairs = b"%d 1\r\n" % k * 3000
            return (b"ANODE \r\n" + pairs + b": \r\nCathodeN \r\n" + pairs + b": \r\nCathodeP \r\n" + pairs
                    + b":\r\n")

        for _ in range(3):
            processes = []
            for k in range(count):
                self.write("next.prb", run(k))
                os.replace(self.path("next.prb"), self.path("run7.prb"))
                processes.append(subprocess.Popen(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
            for process in processes:
                _, err = process.communicate(timeout=120)
                # A run that waited for more than a moment says so.
                self.assertEqual(process.returncode, 1, err)
                self.assertIn(err, (b"", b"daqsplit: waiting for another conversion of run7.prb to finish (Ctrl-C to "
                                         b"stop)\n"))
            firsts = {prefix: self.read(prefix + "run7.txt").split(b",")[0] for prefix in section_names("run7")}
            self.assertEqual(len(set(firsts.values())), 1, firsts)
            self.assertEqual(self.listing(), sorted(["run7.prb"] + list(section_names("run7").values())))
        # Certain to overlap: one run stops for a while after its first
        # rename, another converts meanwhile; without the turn, the second
        # would replace all three in that while, and the first two of them
        # after it.
        if WINDOWS or shutil.which("strace") is None:
            return
        self.write("run7.prb", run(1))
        stalled = subprocess.Popen(["strace", "-f", "-o", os.devnull, "-e", "trace=rename",
                                    "-e", "inject=rename:delay_exit=1000000:when=1"] + TOOL + ["run7"],
                                   cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while b"1,1" not in self.read("and_run7.txt"):
            self.assertLess(time.monotonic(), deadline, "the first run replaced nothing")
            time.sleep(0.005)
        self.write("next.prb", run(2))
        os.replace(self.path("next.prb"), self.path("run7.prb"))
        self.assertEqual(self.run_tool("run7")[0], 1)
        self.assertEqual(stalled.wait(timeout=60), 1, stalled.stderr.read())
        stalled.stderr.close()
        for prefix in section_names("run7"):
            self.assertEqual(self.read(prefix + "run7.txt").split(b",")[0], b"2", prefix)

    def test_a_section_file_that_is_the_measurement_file_is_refused(self):
        # A hard link, as Windows makes them too: the raw data stay.
        self.convert_once()
        os.remove(self.path("and_run7.txt"))
        os.link(self.path("run7.prb"), self.path("and_run7.txt"))
        before = {name: self.read(name) for name in section_names("run7").values()}
        self.assert_failure(b"n\n", b"daqsplit: and_run7.txt is the measurement file run7.prb\n", before)
        self.assertEqual(self.read("run7.prb"), MEASUREMENT)

    def test_unreadable_measurement(self):
        before = self.convert_once()
        os.remove(self.path("run7.prb"))
        self.assert_failure(b"", b"daqsplit: run7.prb: No such file or directory\n", before)
        os.mkdir(self.path("run7.prb"))
        self.assert_failure(b"", b"daqsplit: run7.prb: Is a directory\n", before)

    def test_section_file_that_cannot_be_replaced(self):
        before = self.convert_once()
        os.remove(self.path("caP_run7.txt"))
        os.mkdir(self.path("caP_run7.txt"))
        del before["caP_run7.txt"]
        # On one thread, and where the workers would read.
        for head in (b"", LARGE_HEADER):
            with self.subTest(workers=bool(head)):
                self.write("run7.prb", head + MEASUREMENT)
                self.assert_failure(b"", b"daqsplit: caP_run7.txt: Is a directory\n", before)

    def test_later_conversions_go_on_after_a_failure(self):
        self.write("good.prb", MEASUREMENT)
        status, out, err = self.run_tool(stdin=b"missing y good n")
        self.assertEqual(status, 2)
        self.assertEqual(out, PROMPT + QUESTION + b"\r\n" + PROMPT + SUCCESS + QUESTION + b"\r\n")
        self.assertEqual(err, b"daqsplit: missing.prb: No such file or directory\n")
        self.assert_sections("good")

    def test_failing_standard_output(self):
        self.write("run7.prb", MEASUREMENT)
        with open("/dev/full", "wb") as full:
            done = subprocess.run(TOOL + ["run7"], input=b"n\n", cwd=self.dir, stdout=full,
                                  stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, b"daqsplit: standard output: No space left on device\n")

    @contextlib.contextmanager
    def mounted_for_all(self, target, command):
        """`target` mounted by the shell command `command` ($1 is `target`)
        for the whole machine, as Wine's server opens the files outside any
        namespace of the test; unmounted after."""
        mounted = subprocess.run(["sh", "-c", command, "sh", target], capture_output=True)
        if mounted.returncode != 0:
            subprocess.run(["umount", target], capture_output=True)
            self.skipTest("could not mount: " + mounted.stderr.decode())
        try:
            yield
        finally:
            subprocess.run(["umount", target], check=True)

    @unittest.skipUnless(WINDOWS, "the Linux build's read-only folders are tried in a private mount namespace")
    def test_a_folder_that_refuses_new_files_is_told_at_once(self):
        # No turn is waited for where no lock file can be made; Wine calls
        # a read-only mount's refusal access denied.
        if os.geteuid() != 0 or shutil.which("mount") is None:
            self.skipTest("a read-only bind mount needs root")
        self.write("run7.prb", MEASUREMENT)
        self.write("large.prb", LARGE_HEADER + MEASUREMENT)
        results = []
        with self.mounted_for_all(self.dir, 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1"'):
            for base in ("run7", "large"):
                results.append(self.run_tool(base))
        for status, out, err in results:
            self.assertEqual((status, out), (2, QUESTION + b"\r\n"))
            self.assertEqual(err, b"daqsplit: cannot make a file in the current folder: Permission denied (the "
                                  b"section files are replaced by new files made beside them)\n")
        self.assertEqual(self.listing(), ["large.prb", "run7.prb"])

    @unittest.skipUnless(WINDOWS, "the Linux build's full disks are tried in a private mount namespace")
    def test_a_full_disk_is_told_as_such(self):
        if os.geteuid() != 0 or shutil.which("mount") is None:
            self.skipTest("a small tmpfs needs root")
        full = self.path("full")
        os.mkdir(full)
        # Read on one thread, and by the workers.
        for lines in ((25000, 17500, 32500), (100000, 70000, 130000)):
            data = (b"head \r\nANODE \r\n" + b"1.25\t-2.5E-9\r\n" * lines[0] + b": \r\nCathodeN \r\n"
                    + b"3.25\t-4.5E-9\r\n" * lines[1] + b": \r\nCathodeP \r\n" + b"5.25\t-6.5E-9\r\n" * lines[2]
                    + b":\r\n")
            workers = len(data) >= PARALLEL_FROM
            self.assertEqual(workers, lines[0] == 100000)
            self.write("run7.prb", data)
            self.assertEqual(self.run_tool("run7")[0], 1)
            sizes = [os.path.getsize(self.path(name)) for name in section_names("run7").values()]
            for failed, prefix in enumerate(section_names("run7")):
                with self.subTest(prefix, workers=workers):
                    size_kib = (sum(sizes[:failed]) + sizes[failed] // 2) // 1024
                    with self.mounted_for_all(full, 'mount -t tmpfs -o size=%dk tmpfs "$1"' % size_kib):
                        os.symlink(self.path("run7.prb"), os.path.join(full, "run7.prb"))
                        done = subprocess.run(TOOL + ["run7"], cwd=full, stdin=subprocess.DEVNULL,
                                              capture_output=True, timeout=300)
                        left = sorted(os.listdir(full))
                    self.assertEqual(done.returncode, 2)
                    self.assertEqual(done.stderr.decode(), "daqsplit: " + prefix + "run7.txt: No space left on device\n")
                    self.assertEqual(left, ["run7.prb"])


class Terminal(Workspace):
    @unittest.skipIf(WINDOWS, "a Windows console is no pseudo-terminal")
    def test_output_reaches_a_terminal_at_once(self):
        # Typed ahead, the second base name comes from input the tool
        # already holds, so no read flushes the dialogue before the tool
        # waits for the second measurement file, a FIFO. By then only a
        # terminal's immediate output shows the first conversion's message,
        # the question and the prompt.
        self.write("a.prb", MEASUREMENT)
        os.mkfifo(self.path("b.prb"))
        controller, terminal = pty.openpty()
        tty.setraw(terminal)  # the tool's CR LF reaches the screen as written
        process = subprocess.Popen(TOOL, cwd=self.dir, stdin=subprocess.PIPE, stdout=terminal,
                                   stderr=subprocess.PIPE)
        os.close(terminal)
        process.stdin.write(b"a y b n\n")
        process.stdin.close()
        expected = PROMPT + SUCCESS + QUESTION + b"\r\n" + PROMPT
        screen = b""
        deadline = time.monotonic() + 30
        while screen != expected and time.monotonic() < deadline:
            ready, _, _ = select.select([controller], [], [], 0.2)
            if ready:
                screen += os.read(controller, 1024)
        self.assertIsNone(process.poll(), "the tool must be waiting for the FIFO")
        with open_for_writing(self.path("b.prb")) as fifo:
            fifo.write(MEASUREMENT)
        self.assertEqual(process.wait(timeout=30), 1)
        process.stderr.close()
        os.close(controller)
        self.assertEqual(screen, expected)
        self.assert_sections("b")


    @unittest.skipUnless(WINDOWS, "a console delivers typed text as UTF-16 on Windows only")
    def test_a_name_typed_at_a_console_beyond_ascii(self):
        # Wine gives a program on a terminal a console of its own; what is
        # typed there reaches the program as UTF-16, and the name must find
        # its file as it does given on the command line.
        name = "ΔT_測定"
        self.write(name + ".prb", MEASUREMENT)
        controller, terminal = pty.openpty()
        # Enter reaches the console as a carriage return, as a key would.
        tty.setraw(terminal)
        process = subprocess.Popen(TOOL, cwd=self.dir, stdin=terminal, stdout=terminal, stderr=subprocess.PIPE,
                                   env=dict(os.environ, LANG="C.UTF-8"))
        os.close(terminal)
        screen = b""

        def read_until(text, seconds=60):
            nonlocal screen
            deadline = time.monotonic() + seconds
            while text not in screen and time.monotonic() < deadline:
                ready, _, _ = select.select([controller], [], [], 0.2)
                if ready:
                    try:
                        screen += os.read(controller, 4096)
                    except OSError:
                        return

        read_until(b"quit")
        os.write(controller, name.encode() + b"\r")
        read_until(b"(y/n)")
        os.write(controller, b"n\r")
        status = process.wait(timeout=60)
        err = process.stderr.read()
        process.stderr.close()
        os.close(controller)
        self.assertEqual((status, err), (1, b""))
        self.assertIn(b"Conversion successful!", screen)
        self.assert_sections(name)


class Interruption(Workspace):
    def signal_while_converting(self, base, number):
        """Converts BASE.prb, a FIFO, and sends `number` once the temporaries
        are open; the conversion's exit status. A base name of its own for
        each test: the signal goes to every process that converts it, and
        tests run side by side."""
        os.mkfifo(self.path(base + ".prb"))
        process = subprocess.Popen(TOOL + [base], cwd=self.dir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open_for_writing(self.path(base + ".prb")) as fifo:
            fifo.write(b"head ")
            fifo.flush()
            # All three made, and the run waiting for the rest of its input:
            # the signal comes at that moment on a machine of any speed.
            self.wait_for_temporaries(count=3)
            # Wine may start the program as a process of its own, beside the
            # one started here: the signal goes to the program itself.
            for pid in running(TOOL[-1], base) or [process.pid]:
                os.kill(pid, number)
            process.wait(timeout=60)
        return process.returncode

    @unittest.skipUnless(WINDOWS, "the POSIX signals are tried in test_faults")
    def test_ctrl_c_removes_the_open_temporaries(self):
        # Windows runs the Ctrl-C handler on a thread of its own while the
        # temporaries are open; Wine turns SIGINT into that event.
        self.write("and_interrupted.txt", b"earlier\r\n")
        self.assertNotEqual(self.signal_while_converting("interrupted", signal.SIGINT), 0)
        # The handler removes the temporaries while they are open; Wine lets
        # the names go when its server closes the ended program's handles,
        # which on a busy machine may be a moment after the program's end.
        deadline = time.monotonic() + 10
        while any(name.startswith("daqsplit-") for name in self.listing()) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.listing(), ["and_interrupted.txt", "interrupted.prb"])
        self.assertEqual(self.read("and_interrupted.txt"), b"earlier\r\n")

    def test_the_next_conversion_removes_what_a_killed_one_recorded_and_nothing_else(self):
        # SIGKILL (End task on Windows, a power cut) while the temporaries
        # are written. The run's record in its lock files names them; the
        # next conversion of the same base removes just those, and says
        # so. Names of the same shape that no run recorded stay, and a
        # backup beside a missing section file does not bring it back.
        self.write("and_killed.txt", b"earlier\r\n")
        self.signal_while_converting("killed", signal.SIGKILL)
        left = sorted(name for name in self.listing() if name.endswith(".tmp"))
        self.assertEqual(len(left), 3, self.listing())
        for name in left:
            self.assertRegex(name, r"^daqsplit-(and|caN|caP)_killed\.txt-\d+-\d+\.tmp$")
        planted = {"daqsplit-caN_killed.txt-77-5.bak": b"earlier caN\r\n",
                   "daqsplit-and_killed.txt-2024-05-01.tmp": b"the user's\r\n"}
        for name, content in planted.items():
            self.write(name, content)
        os.remove(self.path("killed.prb"))
        self.write("killed.prb", MEASUREMENT)
        status, _, err = self.run_tool("killed")
        self.assertEqual(status, 1, err)
        sections = list(section_names("killed").values())
        if WINDOWS:
            # A lock file goes with its process, the record with it: what
            # no record names stays as it is.
            self.assertEqual(err, b"")
            self.assertEqual(self.listing(), sorted(["killed.prb"] + sections + left + list(planted)))
        else:
            self.assertEqual(sorted(err.decode().splitlines()),
                             ["daqsplit: removed %s, left by an earlier conversion that was ended" % name
                              for name in left])
            self.assertEqual(self.listing(), sorted(["killed.prb"] + sections + list(planted)))
        for name, content in planted.items():
            self.assertEqual(self.read(name), content)
        self.assert_sections("killed")


# Ties of the digits, which go by the rule's extended arithmetic: at the
# 53-bit precision some runtimes start with, these print otherwise
# (1.7659e+26 and 0.000563834). Written plainly, and in a DAQ's exponential
# form, which has a path of its own.
TIES = (b"17658950e19\t56383350e-11", b"1.7658950E+26\t5.6383350E-04")


class Precision(Workspace):
    def test_start_up_sets_full_extended_precision(self):
        for ties in TIES:
            with self.subTest(ties):
                self.write("p.prb", b"ANODE " + ties + b" : CathodeN 1 2 : CathodeP 3 4 :")
                self.assertEqual(self.run_tool("p")[0], 1)
                self.assertEqual(self.read("and_p.txt"), b"1.76589e+26,0.000563833\r\n")

    def test_workers_set_full_extended_precision(self):
        # Large enough to be converted by worker threads, which start with
        # the x87 unit as the system sets up a new thread.
        count = 250_000
        for ties in TIES:
            with self.subTest(ties):
                data = b"ANODE \r\n" + (ties + b"\r\n") * count + b": CathodeN 1 2 : CathodeP 3 4 :"
                self.assertGreaterEqual(len(data), PARALLEL_FROM)
                self.write("p.prb", data)
                self.assertEqual(self.run_tool("p")[0], 1)
                self.assertEqual(self.read("and_p.txt"), b"1.76589e+26,0.000563833\r\n" * count)


if __name__ == "__main__":
    unittest.main()
