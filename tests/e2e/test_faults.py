"""Faults a lab machine can produce, tried through the daqsplit binary.

Each failure must end with a message naming the file and the reason, exit
status 2, earlier section files byte for byte unchanged and no temporary
left. Faults that need root (a private mount namespace, another user) are
skipped, with the reason, where they cannot be set up.
"""

import fcntl
import hashlib
import itertools
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest

from test_cli import MEASUREMENT, PARALLEL_FROM, SECTIONS, TOOL, Workspace, open_for_writing

EARLIER = {prefix: b"earlier " + prefix.encode() + b"\r\n" for prefix in SECTIONS}
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def measurement(pairs, last_pairs=None):
    """A valid measurement file with `pairs` pairs in each section, or
    `last_pairs` in the last."""
    def body(n):
        return b"".join(b"%d.25\t-%d.5E-9\r\n" % (i, i) for i in range(n))
    last = body(pairs if last_pairs is None else last_pairs)
    return (b"head \r\nANODE \r\n" + body(pairs) + b": \r\nCathodeN \r\n" + body(pairs) + b": \r\nCathodeP \r\n"
            + last + b":\r\n")


def is_root():
    return os.geteuid() == 0


def fnv1a(data):
    """The hash that names a lock file too long for its usual name and
    checks each state of a record."""
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) % (1 << 64)
    return "%016x" % value


def record_state(phase, owner, here, entries, run=b"77-1"):
    """One state of a run's record as the tool writes it, lying in the
    folder whose (device, inode) is `here`; each entry names its folder, its
    target, the target's owner and a temporary, each with an identity."""
    def name(key, identity, text):
        return b"%s %d %d %d:%s\n" % (key, identity[0], identity[1], len(text), text)
    out = b"daqsplit run record 2\nrun %s\nphase %s\nowner %d\nhere %d %d\n" % (run, phase, owner, *here)
    for e in entries:
        out += (name(b"folder", e["folder_is"], e["folder"]) + name(b"target", (0, 0), e["target"])
                + b"owner %d\n" % owner + name(b"temporary", e["temporary_is"], e["temporary"])
                + name(b"backup", (0, 0), b""))
    out += b"end\n"
    return out + b"check " + fnv1a(out).encode() + b"\n"


def identity(path):
    st = os.lstat(path)
    return st.st_dev, st.st_ino


def member(uid):
    """The prefix that runs a command as `uid`, a member of the group 4242,
    with umask 002, as members of a lab's group work."""
    return ["setpriv", "--reuid=%d" % uid, "--regid=4242", "--clear-groups", "sh", "-c", 'umask 002; exec "$@"',
            "sh"]


def group_folder(test):
    """A folder of the group 4242 inside `test`'s, set-group-ID, that every
    member may write."""
    os.chmod(test.dir, 0o755)
    shared = test.path("group")
    os.mkdir(shared)
    os.chown(shared, 0, 4242)
    os.chmod(shared, 0o2775)
    return shared


def runs_as(command, timeout=30):
    """Whether the tool starts under the prefix `command` (another user,
    who may not reach the build or the folder that holds it)."""
    try:
        done = subprocess.run(command + TOOL + ["--version"], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return False
    return done.returncode == 0


class Faults(Workspace):
    def lay_out(self, data=MEASUREMENT):
        self.write("run7.prb", data)
        for prefix, content in EARLIER.items():
            self.write(prefix + "run7.txt", content)

    def assert_unchanged(self, extra=()):
        """Earlier section files as they were, and nothing else left."""
        for prefix, content in EARLIER.items():
            self.assertEqual(self.read(prefix + "run7.txt"), content, prefix)
        expected = sorted(["run7.prb"] + [p + "run7.txt" for p in EARLIER] + list(extra))
        self.assertEqual(self.listing(), expected)

    def assert_failed(self, result, message):
        status, out, err = result
        self.assertEqual(status, 2, err)
        self.assertNotIn(b"Conversion successful!", out)
        self.assertRegex(err.decode(errors="replace"), message)

    def test_file_size_limit_at_every_size(self):
        # A write past RLIMIT_FSIZE fails with EFBIG, whether SIGXFSZ was
        # ignored from the start or at its default, which would end the
        # process in the middle of a write.
        self.lay_out(measurement(3000))  # about 60 kB in each section file

        def limited(limit, action):
            def apply():
                signal.signal(signal.SIGXFSZ, action)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            return apply

        actions = [signal.SIG_DFL, signal.SIG_IGN]
        probe = subprocess.run(TOOL + ["--version"], stdin=subprocess.DEVNULL, capture_output=True,
                               preexec_fn=limited(0, signal.SIG_DFL))
        if probe.returncode == -signal.SIGXFSZ:
            # A sanitizer's runtime writes a file of its own before main().
            actions.remove(signal.SIG_DFL)
        for limit, action in itertools.product((0, 1, 4096, 30000, 60000), actions):
            with self.subTest(limit=limit, action=action):
                done = subprocess.run(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                      capture_output=True, preexec_fn=limited(limit, action), timeout=60)
                self.assert_failed((done.returncode, done.stdout, done.stderr),
                                   r"^daqsplit: (and|caN|caP)_run7\.txt: File too large\n$")
                self.assert_unchanged()

    def test_disk_full_names_the_section_that_did_not_fit(self):
        if not is_root() or shutil.which("unshare") is None:
            self.skipTest("a small tmpfs needs root and unshare")
        # Sections of different sizes, each far larger than the pages a
        # file system rounds to; the disk fills up halfway through each in
        # turn, and a last case where it fills up in the first one's first
        # block.
        data = (b"head \r\nANODE \r\n" + b"1.25\t-2.5E-9\r\n" * 100000 + b": \r\nCathodeN \r\n"
                + b"3.25\t-4.5E-9\r\n" * 70000 + b": \r\nCathodeP \r\n" + b"5.25\t-6.5E-9\r\n" * 130000 + b":\r\n")
        self.assertGreaterEqual(len(data), PARALLEL_FROM, "the workers read it")
        self.write("run7.prb", data)
        self.assertEqual(self.run_tool("run7")[0], 1)
        sizes = [os.path.getsize(self.path(prefix + "run7.txt")) for prefix in ("and_", "caN_", "caP_")]
        source = self.path("run7.prb")
        for failed, prefix in enumerate(("and", "caN", "caP")):
            for fill in (0.5, 0.95):
                size_kib = (sum(sizes[:failed]) + int(sizes[failed] * fill)) // 1024
                with self.subTest(prefix, fill=fill):
                    full = self.path("full")
                    os.mkdir(full)
                    # The measurement file stays outside; only the section
                    # files fill the tmpfs. Standard error goes out of the
                    # namespace untouched.
                    script = ('mount -t tmpfs -o size="$4"k tmpfs "$1" || exit 99; cd "$1"; ln -s "$2" run7.prb; '
                              '"$3" run7 </dev/null >/dev/null; echo "$?"; ls')
                    done = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", full, source] + TOOL
                                          + [str(size_kib)], capture_output=True, timeout=60)
                    os.rmdir(full)
                    lines = done.stdout.decode().split("\n")
                    if lines[0] == "99" or done.returncode != 0:
                        self.skipTest("could not mount a tmpfs: " + done.stderr.decode())
                    self.assertEqual(lines[0], "2")
                    self.assertEqual(done.stderr.decode(), "daqsplit: " + prefix + "_run7.txt: No space left on device\n")
                    self.assertEqual(lines[1:3], ["run7.prb", ""])

    def test_memory_limits_with_every_number_of_workers(self):
        # Every CPU count at coarse steps: from failure to success.
        cpus = min(len(os.sched_getaffinity(0)), 15)
        outcomes = self.converted_or_out_of_memory([(count, kib) for count in range(1, cpus + 1)
                                                    for kib in range(5000, 16001, 1000)])
        self.assertEqual(outcomes, {1, 2}, "the limits do not reach from failure to success")

    def test_memory_limits_on_one_cpu_where_the_runtime_starts(self):
        # Fine steps where the runtime starts, which may have no room even
        # for the exception that reports the shortage; in two halves, each a
        # test of its own, so that neither sets the suite's time.
        self.converted_or_out_of_memory([(1, kib) for kib in range(5000, 6500, 4)])

    def test_memory_limits_on_one_cpu_up_to_eight_megabytes(self):
        self.converted_or_out_of_memory([(1, kib) for kib in range(6500, 8001, 4)])

    def converted_or_out_of_memory(self, limits):
        """Short of memory anywhere, a run converts or fails with a message;
        it never dies of it and never leaves a temporary. Each of `limits`
        is a count of CPUs and an address-space limit in KiB; the exit
        statuses seen."""
        if shutil.which("taskset") is None:
            self.skipTest("needs taskset")

        def limited(kib):
            return lambda: resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))

        probe = subprocess.run(TOOL + ["--version"], stdin=subprocess.DEVNULL, capture_output=True,
                               preexec_fn=limited(400_000))
        if probe.returncode not in (0, 1):
            self.skipTest("the tool cannot start under a memory limit (a sanitizer's build)")
        block = b"".join(b"%d.5E-01\t-%d.25E-09\r\n" % (i, i) for i in range(1000))
        self.lay_out(b"head \r\nANODE \r\n" + block * 200 + b": \r\nCathodeN \r\n" + block * 10
                     + b": \r\nCathodeP \r\n1 2\r\n:\r\n")
        cpus = sorted(os.sched_getaffinity(0))
        outcomes = set()
        for count, kib in limits:
            pin = ["taskset", "-c", ",".join(map(str, cpus[:count]))]
            with self.subTest(cpus=count, kib=kib):
                for prefix, content in EARLIER.items():
                    self.write(prefix + "run7.txt", content)
                done = subprocess.run(pin + TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                      capture_output=True, preexec_fn=limited(kib), timeout=60)
                if done.returncode == 127 and (b"error while loading shared libraries" in done.stderr
                                               or b"cannot allocate TLS data structures" in done.stderr):
                    continue  # too little even to start: the loader, before the tool's own code
                outcomes.add(done.returncode)
                self.assertEqual(self.listing()[-1], "run7.prb")
                self.assertEqual(len(self.listing()), 4, "a temporary was left")
                if done.returncode == 1:
                    self.assertEqual(done.stderr, b"")
                    continue
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stderr, b"daqsplit: out of memory\n")
                self.assert_unchanged()
        return outcomes

    def test_input_output_error_while_reading(self):
        self.lay_out()
        os.remove(self.path("run7.prb"))
        # Reading a process's own memory at address 0 fails with EIO.
        os.symlink("/proc/self/mem", self.path("run7.prb"))
        self.assert_failed(self.run_tool("run7"), r"^daqsplit: run7\.prb: Input/output error\n$")
        self.assert_unchanged()

    def run_as_nobody(self, *args):
        if not is_root() or shutil.which("setpriv") is None:
            self.skipTest("running as another user needs root and setpriv")
        done = subprocess.run(NOBODY + TOOL + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

    def test_permissions(self):
        os.chmod(self.dir, 0o755)
        self.write("run7.prb", MEASUREMENT)
        os.chmod(self.path("run7.prb"), 0o644)
        # A directory nobody may write in: no temporary can be created,
        # also where the section files may be written.
        folder = (r"^daqsplit: cannot make a file in the current folder: Permission denied \(the section files are "
                  r"replaced by new files made beside them\)\n$")
        self.assert_failed(self.run_as_nobody("run7"), folder)
        self.assertEqual(self.listing(), ["run7.prb"])
        os.chmod(self.dir, 0o777)
        self.lay_out()
        for name in self.listing():
            os.chmod(self.path(name), 0o666)
        os.chmod(self.dir, 0o755)
        self.assert_failed(self.run_as_nobody("run7"), folder)
        self.assert_unchanged()

        # Existing section files nobody may write.
        os.chmod(self.dir, 0o777)
        self.lay_out()
        for name in self.listing():
            os.chmod(self.path(name), 0o644)
        self.assert_failed(self.run_as_nobody("run7"), r"^daqsplit: and_run7\.txt: Permission denied\n$")
        self.assert_unchanged()
        # A measurement file nobody may read.
        os.chmod(self.path("run7.prb"), 0o600)
        self.assert_failed(self.run_as_nobody("run7"), r"^daqsplit: run7\.prb: Permission denied\n$")
        self.assert_unchanged()
        # The folder is named as the base name gives it.
        os.chmod(self.dir, 0o777)
        os.mkdir(self.path("data"), 0o755)
        shutil.copy(self.path("run7.prb"), self.path("data/run7.prb"))
        os.chmod(self.path("data/run7.prb"), 0o644)
        self.assert_failed(self.run_as_nobody("data/run7"), folder.replace("the current folder", 'the folder "data"'))

    def test_another_users_section_files_in_a_sticky_folder_are_refused_up_front(self):
        # Only their owner may replace them there: found out before a
        # backup is made that could not be removed again.
        self.lay_out()
        for name in self.listing():
            os.chmod(self.path(name), 0o666)
        os.chmod(self.dir, 0o1777)
        self.assert_failed(self.run_as_nobody("run7"),
                           r"^daqsplit: and_run7\.txt: Operation not permitted \(another user's file, in a folder "
                           r"where only its owner may replace it\)\n$")
        os.chmod(self.dir, 0o755)
        self.assert_unchanged()

    def test_replaced_files_keep_their_owner_where_the_process_may(self):
        if not is_root() or shutil.which("setpriv") is None:
            self.skipTest("files of another user need root and setpriv")
        os.chmod(self.dir, 0o777)
        self.lay_out()
        # Root converting another user's files leaves them theirs.
        for prefix in EARLIER:
            os.chown(self.path(prefix + "run7.txt"), 65534, 65534)
            os.chmod(self.path(prefix + "run7.txt"), 0o664)
        self.assertEqual(self.run_tool("run7")[0], 1)
        for prefix in EARLIER:
            st = os.stat(self.path(prefix + "run7.txt"))
            self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (65534, 65534, 0o664), prefix)
        # Another user may not give root's files back to root: the
        # conversion goes on, and the files are that user's.
        self.lay_out()
        for prefix in EARLIER:
            os.chmod(self.path(prefix + "run7.txt"), 0o666)
        status, _, err = self.run_as_nobody("run7")
        self.assertEqual((status, err), (1, b""))
        for prefix in EARLIER:
            st = os.stat(self.path(prefix + "run7.txt"))
            self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (65534, 0o666), prefix)

    def test_replaced_files_keep_their_extended_attributes(self):
        # A comment, and a colleague's access by an access control list,
        # as the permission bits are kept.
        self.lay_out()
        try:
            os.setxattr(self.path("and_run7.txt"), "user.comment", b"run 7, second probe")
        except OSError:
            self.skipTest("this file system keeps no user attributes")
        acl = shutil.which("setfacl") is not None
        if acl:
            subprocess.run(["setfacl", "-m", "u:65534:rw", self.path("caN_run7.txt")], check=True)
            before = subprocess.run(["getfacl", "-c", self.path("caN_run7.txt")], capture_output=True).stdout
        self.assertEqual(self.run_tool("run7")[0], 1)
        self.assertEqual(self.read("and_run7.txt"), SECTIONS["and_"])
        self.assertEqual(os.getxattr(self.path("and_run7.txt"), "user.comment"), b"run 7, second probe")
        if acl:
            after = subprocess.run(["getfacl", "-c", self.path("caN_run7.txt")], capture_output=True).stdout
            self.assertEqual(after, before)

    def test_section_files_that_are_symbolic_links_stay_links(self):
        # The file a link leads to takes the new content, as writing
        # through the link would; the links stay as they are.
        self.write("run7.prb", MEASUREMENT)
        os.makedirs(self.path("data/deeper"))
        self.write("data/and.txt", b"earlier")
        self.write("data/deeper/caP.txt", b"earlier")
        links = {
            "and_run7.txt": "data/and.txt",                   # relative
            "caN_run7.txt": self.path("data/caN.txt"),        # absolute, leading nowhere yet
            "caP_run7.txt": "data/caP-link",                  # a chain of two
            "data/caP-link": "deeper/caP.txt",
        }
        for name, to in links.items():
            os.symlink(to, self.path(name))
        self.assertEqual(self.run_tool("run7")[0], 1)
        for name, to in links.items():
            self.assertEqual(os.readlink(self.path(name)), to)
        for prefix, name in (("and_", "data/and.txt"), ("caN_", "data/caN.txt"), ("caP_", "data/deeper/caP.txt")):
            self.assertEqual(self.read(name), SECTIONS[prefix], name)
        self.assertEqual(self.listing(), sorted(["run7.prb", "data/and.txt", "data/caN.txt", "data/deeper/caP.txt"]
                                                + list(links)))

    def test_links_the_kernel_would_not_follow_are_refused(self):
        # In a sticky folder that every user may write, as /tmp is, a link
        # that belongs to another user is not followed: planted there, it
        # would have this run replace a file of its choosing.
        if not is_root():
            self.skipTest("a link of another user needs root")
        self.write("run7.prb", MEASUREMENT)
        os.makedirs(self.path("home"))
        self.write("home/notes.txt", b"notes")
        planted = "daqsplit: and_run7.txt: a link planted by another user in a shared folder; not followed\n"
        cases = [
            # mode of the folder, owner of the link, where it leads, followed
            (0o1777, 65534, self.path("home/notes.txt"), False),
            (0o1777, 65534, self.path("home/new.txt"), False),  # dangling: nothing is made there
            (0o1777, 0, self.path("home/notes.txt"), True),     # the user's own link
            (0o0777, 65534, self.path("home/notes.txt"), True),  # a folder that is not sticky
            (0o1775, 65534, self.path("home/notes.txt"), True),  # nor writable by all
        ]
        for mode, owner, to, followed in cases:
            with self.subTest(mode=oct(mode), owner=owner, to=to):
                for name in ("and_run7.txt", "caN_run7.txt", "caP_run7.txt"):
                    if os.path.lexists(self.path(name)):
                        os.unlink(self.path(name))
                self.write("home/notes.txt", b"notes")
                if os.path.exists(self.path("home/new.txt")):
                    os.unlink(self.path("home/new.txt"))
                os.chmod(self.dir, 0o755)
                os.symlink(to, self.path("and_run7.txt"))
                os.lchown(self.path("and_run7.txt"), owner, owner)
                os.chmod(self.dir, mode)
                status, _, err = self.run_tool("run7")
                os.chmod(self.dir, 0o755)
                if followed:
                    self.assertEqual((status, err), (1, b""))
                    self.assertEqual(self.read(os.path.relpath(to, self.dir)), SECTIONS["and_"])
                    continue
                self.assertEqual((status, err.decode()), (2, planted))
                self.assertEqual(self.read("home/notes.txt"), b"notes")
                self.assertFalse(os.path.exists(self.path("home/new.txt")))
                self.assertEqual(self.listing(), ["and_run7.txt", "home/notes.txt", "run7.prb"])

    def test_section_files_that_would_lose_data_are_refused(self):
        # A section file that is no regular file, that is the measurement
        # file, or that is another section file: refused before anything is
        # made, by a link or a hard link alike.
        os.mkfifo(self.path("fifo"))
        # A device node of the test's own: a build with the fault would
        # replace it, not the system's.
        devices = ["device"] if is_root() else []
        if devices:
            os.mknod(self.path("device"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
        cases = [
            ({"and_run7.txt": "device"}, {}, "and_run7.txt: is not a regular file"),
            ({"caN_run7.txt": "fifo"}, {}, "caN_run7.txt: is not a regular file"),
            ({"and_run7.txt": "run7.prb"}, {}, "and_run7.txt is the measurement file run7.prb"),
            ({}, {"caP_run7.txt": "run7.prb"}, "caP_run7.txt is the measurement file run7.prb"),
            ({"caN_run7.txt": "and_run7.txt"}, {}, "caN_run7.txt and and_run7.txt are the same file"),
            ({}, {"caP_run7.txt": "and_run7.txt"}, "caP_run7.txt and and_run7.txt are the same file"),
            # Whether or not the file they lead to is there yet.
            ({"caN_run7.txt": "out.txt", "caP_run7.txt": "out.txt"}, {},
             "caP_run7.txt and caN_run7.txt are the same file"),
        ]
        for links, hard_links, message in cases:
            if "device" in links.values() and not devices:
                continue
            with self.subTest(message):
                for name in os.listdir(self.dir):
                    if name not in ["fifo"] + devices:
                        os.unlink(self.path(name))
                self.lay_out()
                for name, to in links.items():
                    os.unlink(self.path(name))
                    os.symlink(to, self.path(name))
                for name, to in hard_links.items():
                    os.unlink(self.path(name))
                    os.link(self.path(to), self.path(name))
                status, _, err = self.run_tool("run7")
                self.assertEqual((status, err.decode()), (2, "daqsplit: " + message + "\n"))
                self.assertEqual(self.read("run7.prb"), MEASUREMENT)
                for prefix, content in EARLIER.items():
                    if prefix + "run7.txt" not in links and prefix + "run7.txt" not in hard_links:
                        self.assertEqual(self.read(prefix + "run7.txt"), content)
                self.assertEqual(len(os.listdir(self.dir)), 5 + len(devices), "something was left")

    def test_a_measurement_file_that_is_a_device_is_refused_before_anything_is_made(self):
        # Read, it would give zeros without end, or nothing at all.
        for device in ("/dev/zero", "/dev/null"):
            if not os.path.exists(device):
                continue
            with self.subTest(device):
                for prefix, content in EARLIER.items():
                    self.write(prefix + "run7.txt", content)
                if os.path.lexists(self.path("run7.prb")):
                    os.unlink(self.path("run7.prb"))
                os.symlink(device, self.path("run7.prb"))
                status, _, err = self.run_tool("run7")
                self.assertEqual((status, err), (2, b"daqsplit: run7.prb: is a device, not a file\n"))
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(["run7.prb"] + [p + "run7.txt" for p in EARLIER]))
                for prefix, content in EARLIER.items():
                    self.assertEqual(self.read(prefix + "run7.txt"), content)

    def test_turns_never_hang_in_silence_and_never_spin(self):
        waiting = b"daqsplit: waiting for another conversion of %s to finish (Ctrl-C to stop)\n"
        # Whatever else holds the lock file's name is named, at once.
        for kind in ("dangling link", "folder", "link to a lock file"):
            with self.subTest(kind):
                self.lay_out()
                lock = self.path("daqsplit-and_run7.txt.lock")
                if kind == "dangling link":
                    os.symlink("nowhere", lock)
                elif kind == "folder":
                    os.mkdir(lock)
                else:
                    self.write("other.lock", b"")
                    os.symlink("other.lock", lock)
                status, _, err = self.run_tool("run7")
                self.assertEqual((status, err), (2, b"daqsplit: daqsplit-and_run7.txt.lock: not a lock file; remove "
                                                    b"it\n"))
                others = {"dangling link": [], "folder": [], "link to a lock file": ["other.lock"]}[kind]
                self.assert_unchanged(extra=others + ([] if kind == "folder" else [os.path.basename(lock)]))
                if kind == "folder":
                    os.rmdir(lock)
                else:
                    os.unlink(lock)
                for name in others:
                    os.unlink(self.path(name))

        # A turn held by another (a stopped conversion, another user's run)
        # is waited for, and said so after a moment; also where the base
        # name is too long for a lock name of the usual form.
        for base in ("run7", "r" * 240):
            with self.subTest(base=len(base)):
                self.write(base + ".prb", MEASUREMENT)
                name = "daqsplit-and_" + base + ".txt.lock"
                if len(name) > 255:
                    name = "daqsplit-" + fnv1a(("and_" + base + ".txt").encode()) + ".lock"
                with open(self.path(name), "w") as held:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    process = subprocess.Popen(TOOL + [base], cwd=self.dir, stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    time.sleep(2)
                    self.assertIsNone(process.poll(), "it did not wait for the turn")
                    fcntl.flock(held, fcntl.LOCK_UN)
                _, err = process.communicate(timeout=60)
                self.assertEqual((process.returncode, err), (1, waiting % (base + ".prb").encode()))
                self.assertEqual(self.read("and_" + base + ".txt"), SECTIONS["and_"])
                self.assertFalse(os.path.exists(self.path(name)), "the turn's lock file is left")

    def test_a_file_dated_ahead_of_the_clock_on_whole_seconds_converts(self):
        # ext4 with 128-byte inodes keeps whole seconds, as FAT and many
        # network shares do; a lab PC's clock behind a share's dates the
        # file ahead. With a lease (root's run) the lease decides; without
        # one (another user's, who may take none on root's file) only a
        # time from the second of the read up to its end counts, which the
        # unit tests try: an hour ahead converts either way.
        if not is_root() or shutil.which("unshare") is None or shutil.which("mkfs.ext4") is None:
            self.skipTest("a loop-mounted file system needs root, unshare and mkfs.ext4")
        # Large enough for the workers.
        self.write("run7.prb", b"header " * (PARALLEL_FROM // 7 + 1) + b"\r\n" + MEASUREMENT)
        with open(self.path("image"), "wb") as image:
            image.truncate(32 << 20)
        script = ('mkfs.ext4 -q -F -I 128 "$1/image" >/dev/null 2>&1 || exit 99; mkdir "$1/mnt"; '
                  'mount -o loop "$1/image" "$1/mnt" 2>/dev/null || exit 99; chmod 777 "$1/mnt"; cd "$1/mnt"; '
                  'cp "$1/run7.prb" .; touch -d "1 hour" run7.prb; shift; '
                  '"$@" run7 </dev/null >/dev/null; echo "status $?" >&2; rm -f *_run7.txt; '
                  + " ".join(NOBODY) + ' "$@" run7 </dev/null >/dev/null; echo "status $?" >&2')
        done = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", self.dir] + TOOL,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if done.returncode == 99:
            self.skipTest("no loop device could be mounted here")
        self.assertEqual(done.stderr, b"status 1\nstatus 1\n")

    def test_read_only_file_system(self):
        if not is_root() or shutil.which("unshare") is None:
            self.skipTest("a read-only bind mount needs root and unshare")
        self.lay_out()
        script = ('mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" || exit 99; cd "$1"; shift; '
                  'exec "$@" run7')
        done = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", self.dir] + TOOL,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if done.returncode == 99:
            self.skipTest("could not bind-mount read-only: " + done.stderr.decode())
        self.assert_failed((done.returncode, done.stdout, done.stderr),
                           r"^daqsplit: and_run7\.txt: Read-only file system\n$")
        self.assert_unchanged()

    def test_closed_standard_output(self):
        self.lay_out()
        done = subprocess.run(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=False,
                              stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1), timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, b"daqsplit: standard output: Bad file descriptor\n")


class Interruptions(Workspace):
    def feed_slowly(self, fifo, head, stop):
        """Writes `head`, then pairs until `stop` is set."""
        with open_for_writing(fifo) as f:
            f.write(head)
            try:
                while not stop.is_set():
                    f.write(b"1.5 2.5\r\n" * 1000)
                    f.flush()
                    time.sleep(0.01)
            except BrokenPipeError:
                pass

    def test_signal_in_the_middle_of_a_conversion(self):
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum):
                for prefix, content in EARLIER.items():
                    self.write(prefix + "run7.txt", content)
                fifo = self.path("run7.prb")
                os.mkfifo(fifo)
                stop = threading.Event()
                writer = threading.Thread(target=self.feed_slowly, args=(fifo, b"ANODE ", stop))
                writer.start()
                process = subprocess.Popen(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                self.wait_for_temporaries()
                time.sleep(0.1)
                process.send_signal(signum)
                process.wait(timeout=30)
                stop.set()
                writer.join()
                self.assertEqual(process.returncode, -signum)
                os.remove(fifo)
                self.assertEqual(self.listing(), sorted(p + "run7.txt" for p in EARLIER))
                for prefix, content in EARLIER.items():
                    self.assertEqual(self.read(prefix + "run7.txt"), content)

    def test_every_ending_signal_at_each_moment_of_a_run(self):
        # A regular file large enough for the workers; each signal whose
        # default ends the process arrives with the temporaries there, with
        # the read done and the first finished, and as the replacing
        # begins and the backups are made (where the signals wait until the
        # section files are all new): the run ends
        # by it with the earlier section files as they were, or all new;
        # never is a temporary left.
        if not strace_works():
            self.skipTest("strace cannot trace here")
        block = b"".join(b"%d.5E-01\t-%d.25E-09\r\n" % (i, i) for i in range(1000))
        body = block * 200
        data = b"head \r\nANODE \r\n" + body + b": \r\nCathodeN \r\n" + body + b": \r\nCathodeP \r\n1 2\r\n:\r\n"
        self.write("run7.prb", data)
        self.assertEqual(self.run_tool("run7")[0], 1)
        converted = {prefix: self.read(prefix + "run7.txt") for prefix in EARLIER}
        signals = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGABRT, signal.SIGPIPE, signal.SIGALRM,
                   signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF,
                   signal.SIGPOLL, signal.SIGPWR, signal.SIGRTMIN + 2, signal.SIGRTMAX]
        moments = {("pwrite64", 1): EARLIER, ("pwrite64", 4): EARLIER, ("fchmod", 1): EARLIER,
                   ("pwrite64", 7): converted, ("link", 1): converted}
        no_core = lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for signum in signals:
            for (syscall, when), expected in moments.items():
                with self.subTest(signal=signum, syscall=syscall, when=when):
                    for prefix, content in EARLIER.items():
                        self.write(prefix + "run7.txt", content)
                    done = subprocess.run(strace_at(syscall, when, signum) + TOOL + ["run7"], cwd=self.dir,
                                          stdin=subprocess.DEVNULL, capture_output=True, preexec_fn=no_core,
                                          timeout=60)
                    self.assertEqual(self.listing(), sorted(["run7.prb"] + [p + "run7.txt" for p in EARLIER]))
                    self.assertEqual({prefix: self.read(prefix + "run7.txt") for prefix in EARLIER}, expected)
                    # strace ends as its command did, by the same signal.
                    self.assertIn(done.returncode, (-signum, 128 + signum), done.stderr)

    def test_a_conversion_waits_for_the_turn_of_another(self):
        # Another conversion of the same base holds the turn: this one
        # waits with the section files as they were, then goes on.
        self.write("run7.prb", MEASUREMENT)
        for prefix, content in EARLIER.items():
            self.write(prefix + "run7.txt", content)
        with open(self.path("daqsplit-and_run7.txt.lock"), "wb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            process = subprocess.Popen(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(0.5)
            self.assertIsNone(process.poll(), "the conversion did not wait")
            for prefix, content in EARLIER.items():
                self.assertEqual(self.read(prefix + "run7.txt"), content)
            # Removed while held, as a conversion ends its turn.
            os.remove(self.path("daqsplit-and_run7.txt.lock"))
        _, err = process.communicate(timeout=30)
        self.assertEqual((process.returncode, err), (1, b""))
        self.assert_sections("run7")
        self.assertEqual(len(self.listing()), 4)

    def test_signals_ignored_from_the_start_stay_ignored(self):
        # As under nohup, or in a background job of a shell that is not
        # interactive: the conversion goes on through the signal.
        for signum in (signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=signum):
                fifo = self.path("run7.prb")
                os.mkfifo(fifo)
                process = subprocess.Popen(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           preexec_fn=lambda: signal.signal(signum, signal.SIG_IGN))
                with open_for_writing(fifo) as f:
                    f.write(b"head ")
                    f.flush()
                    self.wait_for_temporaries()
                    process.send_signal(signum)
                    time.sleep(0.2)
                    self.assertIsNone(process.poll(), "the ignored signal ended the conversion")
                    f.write(MEASUREMENT)
                _, err = process.communicate(timeout=30)
                os.remove(fifo)
                self.assertEqual((process.returncode, err), (1, b""))
                self.assert_sections("run7")

    def test_two_conversions_of_one_base_at_once(self):
        data = measurement(20000)
        self.write("run7.prb", data)
        self.assertEqual(self.run_tool("run7")[0], 1)
        expected = {name: self.read(name) for name in self.listing() if name.endswith(".txt")}
        for _ in range(3):
            processes = [subprocess.Popen(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                         for _ in range(2)]
            for process in processes:
                self.assertEqual(process.wait(timeout=60), 1, process.stderr.read())
            self.assertEqual(self.listing(), sorted(["run7.prb"] + list(expected)))
            for name, content in expected.items():
                self.assertEqual(hashlib.sha256(self.read(name)).digest(), hashlib.sha256(content).digest())


def strace_at(syscall, when, signum):
    """A prefix that runs a command with `signum` sent to it at its
    `when`-th call of `syscall`: a moment the test chooses from what the
    run has done, on a machine of any speed."""
    return ["strace", "-f", "-o", os.devnull, "-e", "trace=" + syscall,
            "-e", "inject=%s:signal=%d:when=%d" % (syscall, signum, when)]


def strace_works():
    if shutil.which("strace") is None:
        return False
    return subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True).returncode == 0


# The moments of a run, as the calls it makes there on its own files: the
# temporaries named in the first copy of the record (the second write of a
# record), each temporary made (openat), which file each is in none or one
# of the three copies (the fourth and fifth), the read done with the
# replacing in none or one of them (the seventh and eighth), each backup
# made (link), each section file replaced (rename), each backup removed
# (unlink). Which call of its kind each is, a traced run tells: a
# sanitizer's runtime makes calls of its own.
MOMENTS = ([("pwrite64", "daqsplit run record", k) for k in (2, 4, 5, 7, 8)]
           + [("openat", r"\.tmp", k) for k in (1, 2, 3)]
           + [(call, r"\.bak", k) for call in ("link", "unlink") for k in (1, 2, 3)]
           + [("rename", r"\.tmp", k) for k in (1, 2, 3)])


def first_difference(a, b):
    """Where the texts `a` and `b` first differ, as a line of each and its
    number; None where they are the same. A diff of megabytes would take
    the test's whole time."""
    if a == b:
        return None
    for number, (line_a, line_b) in enumerate(itertools.zip_longest(a.split(b"\n"), b.split(b"\n")), 1):
        if line_a != line_b:
            return number, line_a, line_b
    return None


def traced(command, cwd, calls, options=()):
    """Runs `command` in `cwd` under strace, tracing `calls` (with
    strace's `options` too, such as faults to inject): the finished run, and
    the trace of its first thread, the one that replaces."""
    with tempfile.TemporaryDirectory() as traces:
        done = subprocess.run(["strace", "-ff", "-o", os.path.join(traces, "t"), "-e", "trace=" + calls]
                              + list(options) + command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120)
        first = min(os.listdir(traces), key=lambda name: int(name.split(".")[1]))
        with open(os.path.join(traces, first)) as f:
            return done, f.read()


def call_number(trace, syscall, pattern, k):
    """Which call of `syscall` in `trace` (one thread's strace output) is the
    `k`-th whose line matches `pattern`."""
    count = found = 0
    for call in trace.splitlines():
        if not call.startswith(syscall + "("):
            continue
        count += 1
        if re.search(pattern, call):
            found += 1
            if found == k:
                return count
    raise AssertionError("no call %d of %s matching %s" % (k, syscall, pattern))


RECORDED = re.compile(r"^daqsplit: (removed daqsplit-(and|caN|caP)_run7\.txt-\d+-\d+\.(tmp|bak)|"
                      r"finished replacing (and|caN|caP)_run7\.txt by daqsplit-(and|caN|caP)_run7\.txt-\d+-\d+\.tmp)"
                      r", left by an earlier conversion that was ended$")


class Recovery(Workspace):
    def sections(self):
        return {prefix: self.read(prefix + "run7.txt") for prefix in EARLIER}

    def test_a_run_killed_at_any_moment_leaves_a_whole_set_for_the_next_even_a_failing_one(self):
        # One thread, and the workers with a file of more than 4 MiB.
        if not strace_works():
            self.skipTest("strace cannot trace here")
        self.assertGreaterEqual(len(measurement(80_000)), PARALLEL_FROM)
        for pairs in (3, 80_000):
            with self.subTest(pairs=pairs):
                self.killed_at_every_moment(measurement(pairs))

    def killed_at_every_moment(self, new):
        self.write("run7.prb", new)
        self.assertEqual(self.run_tool("run7")[0], 1)
        converted = self.sections()
        done, trace = traced(TOOL + ["run7"], self.dir, "pwrite64,openat,link,rename,unlink")
        self.assertEqual(done.returncode, 1, done.stderr)
        for syscall, pattern, k in MOMENTS:
            with self.subTest(syscall=syscall, which=k):
                when = call_number(trace, syscall, pattern, k)
                for prefix, content in EARLIER.items():
                    self.write(prefix + "run7.txt", content)
                self.write("run7.prb", new)
                killed = subprocess.run(strace_at(syscall, when, signal.SIGKILL) + TOOL + ["run7"], cwd=self.dir,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertNotEqual(killed.returncode, 1, "the run was not killed")
                # The next run fails: what it found is whole all the same.
                self.write("run7.prb", b"no sections here\r\n")
                status, _, err = self.run_tool("run7")
                self.assertEqual(status, 2, err)
                lines = err.decode().splitlines()
                self.assertEqual(lines[-1], "daqsplit: run7.prb: at end of input: expected a token beginning with "
                                            "\"ANODE\"")
                for line in lines[:-1]:
                    self.assertRegex(line, RECORDED)
                # Once every copy of the record said so, the killed run had
                # decided for the new set: it is finished.
                self.assertEqual(self.sections(), EARLIER if syscall in ("pwrite64", "openat") else converted)
                self.assertEqual(self.listing(), sorted(["run7.prb"] + [p + "run7.txt" for p in EARLIER]))

    def test_a_record_that_cannot_be_read_is_left_as_it_is(self):
        # Damaged, or another version's: nothing it names is touched, the
        # record stays for whoever can read it, and the run says so.
        self.write("run7.prb", MEASUREMENT)
        record = b"daqsplit run record 9\nrun 77-1\nphase replacing\n"
        name = "daqsplit-and_run7.txt.%d.record" % os.geteuid()
        self.write(name, record)
        os.chmod(self.path(name), 0o600)
        self.write("daqsplit-and_run7.txt-77-0.tmp", b"a temporary it may name\r\n")
        status, _, err = self.run_tool("run7")
        self.assertEqual((status, err), (1, b"daqsplit: " + name.encode() + b": holds a record of a conversion "
                                            b"that cannot be read; nothing it names was touched (remove it once the "
                                            b"files beside it are seen to)\n"))
        self.assertEqual(self.read(name), record)
        self.assertEqual(self.listing(), sorted(["run7.prb", name, "daqsplit-and_run7.txt-77-0.tmp"]
                                                + [p + "run7.txt" for p in EARLIER]))
        self.assert_sections("run7")

    def test_section_files_of_two_bases_that_lead_to_one_file_take_one_turn(self):
        # caN_A.txt is a link to caN_Bb.txt: a run of A waits for the run
        # of Bb, and leaves its temporaries alone.
        os.symlink("caN_Bb.txt", self.path("caN_A.txt"))
        self.write("A.prb", MEASUREMENT)
        fifo = self.path("Bb.prb")
        os.mkfifo(fifo)
        slow = subprocess.Popen(TOOL + ["Bb"], cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        with open_for_writing(fifo) as f:
            f.write(b"head ")
            f.flush()
            self.wait_for_temporaries(count=3)
            temporaries = [name for name in self.listing() if name.endswith(".tmp")]
            other = subprocess.Popen(TOOL + ["A"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(1.5)
            self.assertIsNone(other.poll(), "the run of A did not wait")
            for name in temporaries:
                self.assertTrue(os.path.exists(self.path(name)), name)
            f.write(MEASUREMENT)
        self.assertEqual(slow.communicate(timeout=60), (None, b""))
        self.assertEqual(slow.returncode, 1)
        _, err = other.communicate(timeout=60)
        self.assertEqual((other.returncode, err),
                         (1, b"daqsplit: waiting for another conversion of A.prb to finish (Ctrl-C to stop)\n"))
        self.assertEqual(self.read("caN_Bb.txt"), SECTIONS["caN_"])
        self.assertEqual(self.listing(), sorted(["A.prb", "Bb.prb", "and_A.txt", "caN_A.txt", "caP_A.txt",
                                                 "and_Bb.txt", "caN_Bb.txt", "caP_Bb.txt"]))

    def test_a_section_file_that_leads_to_a_lock_file_is_refused(self):
        self.write("run7.prb", MEASUREMENT)
        for prefix, content in EARLIER.items():
            self.write(prefix + "run7.txt", content)
        os.remove(self.path("caN_run7.txt"))
        os.symlink("daqsplit-and_run7.txt.lock", self.path("caN_run7.txt"))
        status, out, err = self.run_tool("run7")
        self.assertEqual((status, err), (2, b"daqsplit: caN_run7.txt: leads to the lock file "
                                            b"daqsplit-and_run7.txt.lock, which gives conversions their turns; "
                                            b"not replaced\n"))
        self.assertEqual(self.listing(), ["and_run7.txt", "caN_run7.txt", "caP_run7.txt", "run7.prb"])

    def test_members_of_a_group_take_turns_in_a_shared_folder(self):
        # A folder of the group, set-group-ID, and umask 002: the second
        # member waits for the first instead of going on without a turn.
        if not is_root():
            self.skipTest("two users need root")
        shared = group_folder(self)
        if not runs_as(member(65534)):
            self.skipTest("another user cannot run the tool where it was built")
        fifo = os.path.join(shared, "run7.prb")
        os.mkfifo(fifo)
        os.chmod(fifo, 0o666)
        first = subprocess.Popen(member(65534) + TOOL + ["run7"], cwd=shared, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(first.kill)
        with open_for_writing(fifo) as f:
            f.write(b"head ")
            f.flush()
            deadline = time.monotonic() + 60
            while not any(n.endswith(".tmp") for n in os.listdir(shared)):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
            second = subprocess.Popen(member(65533) + TOOL + ["run7"], cwd=shared, stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(1.5)
            self.assertIsNone(second.poll(), "the second member did not wait for its turn")
            f.write(MEASUREMENT)
        self.assertEqual(first.wait(timeout=60), 1, first.stderr.read())
        # The second finds the FIFO drained; only its wait matters here.
        _, err = second.communicate(timeout=60)
        self.assertIn(b"waiting for another conversion of run7.prb", err)
        self.assertEqual(sorted(n for n in os.listdir(shared) if n.startswith("daqsplit-")), [])

    def test_temporaries_are_no_more_open_than_their_section_files(self):
        # While the run writes, another user may not open the temporary of
        # a section file that only its owner may read.
        for prefix, content in EARLIER.items():
            self.write(prefix + "run7.txt", content)
        os.chmod(self.path("caN_run7.txt"), 0o600)
        fifo = self.path("run7.prb")
        os.mkfifo(fifo)
        process = subprocess.Popen(TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open_for_writing(fifo) as f:
            f.write(b"head ")
            f.flush()
            self.wait_for_temporaries(count=3)
            modes = {name.split("_")[0][-3:]: stat.S_IMODE(os.stat(self.path(name)).st_mode)
                     for name in os.listdir(self.dir) if name.endswith(".tmp")}
            f.write(MEASUREMENT)
        self.assertEqual(process.wait(timeout=60), 1)
        process.stderr.close()
        self.assertEqual(modes, {"and": 0o600, "caN": 0o600, "caP": 0o600})
        self.assertEqual(stat.S_IMODE(os.stat(self.path("caN_run7.txt")).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("and_run7.txt")).st_mode), 0o644 & ~self.umask())

    def umask(self):
        mask = os.umask(0)
        os.umask(mask)
        return mask

    def test_a_replaced_file_gains_no_access_from_the_folders_default_acl(self):
        if shutil.which("setfacl") is None:
            self.skipTest("setfacl is not installed")
        for prefix, content in EARLIER.items():
            self.write(prefix + "run7.txt", content)
        os.chmod(self.path("caN_run7.txt"), 0o640)
        if subprocess.run(["setfacl", "-d", "-m", "u:65534:rw", self.dir], capture_output=True).returncode != 0:
            self.skipTest("this file system takes no access control lists")
        self.write("run7.prb", MEASUREMENT)
        self.assertEqual(self.run_tool("run7")[0], 1)
        self.assertNotIn("system.posix_acl_access", os.listxattr(self.path("caN_run7.txt")))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("caN_run7.txt")).st_mode), 0o640)

    def test_a_threaded_driver_that_writes_each_file_before_converting_it(self):
        # Eight threads, each writing its measurement file, closing it and
        # converting it: another thread's fork may hold a copy of a closed
        # file's descriptor for a moment, which is no writer.
        def drive(k, failures):
            for i in range(40):
                base = "t%d_%d" % (k, i)
                with open(self.path(base + ".prb"), "wb") as f:
                    f.write(MEASUREMENT)
                done = subprocess.run(TOOL + [base], cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=120)
                if done.returncode != 1:
                    failures.append((base, done.stderr))
        failures = []
        threads = [threading.Thread(target=drive, args=(k, failures)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])


class Records(Workspace):
    """What a killed run's record may make the next run do, and who may
    have written it."""

    def on_each_path(self, check):
        """`check`, which kills runs through strace, with a measurement file
        of each path a conversion takes, one thread and the workers, each in
        an empty folder."""
        if not strace_works():
            self.skipTest("strace cannot trace here")
        self.assertGreaterEqual(len(measurement(80_000)), PARALLEL_FROM)
        for pairs in (3, 80_000):
            with self.subTest(pairs=pairs):
                for name in os.listdir(self.dir):
                    path = self.path(name)
                    if os.path.isdir(path) and not os.path.islink(path):
                        shutil.rmtree(path)
                    else:
                        os.unlink(path)
                check(measurement(pairs))

    def killed_at(self, syscall, pattern, k, command, cwd):
        """Runs `command` in `cwd` to the end once, traced, then again,
        killed at the `k`-th call of `syscall` matching `pattern`."""
        done, trace = traced(command, cwd, syscall)
        self.assertEqual(done.returncode, 1, done.stderr)
        when = call_number(trace, syscall, pattern, k)
        return subprocess.run(strace_at(syscall, when, signal.SIGKILL) + command, cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def test_the_next_run_from_another_folder_finishes_the_set(self):
        # The names a record holds are its folder's, not the working
        # folder's of the run that wrote it.
        self.on_each_path(self.next_run_from_another_folder)

    def next_run_from_another_folder(self, new):
        data = self.path("data")
        os.mkdir(data)
        self.write("data/run7.prb", new)
        for prefix, content in EARLIER.items():
            self.write("data/" + prefix + "run7.txt", content)
        killed = self.killed_at("rename", r"\.tmp", 2, TOOL + ["run7"], data)
        self.assertNotEqual(killed.returncode, 1, "the run was not killed")
        self.write("data/run7.prb", b"no sections here\r\n")
        status, _, err = self.run_tool("data/run7")
        self.assertEqual(status, 2, err)
        lines = err.decode().splitlines()
        self.assertRegex(lines[0], r"^daqsplit: finished replacing data/caN_run7\.txt by "
                                   r"data/daqsplit-caN_run7\.txt-\d+-\d+\.tmp, left by an earlier conversion that "
                                   r"was ended$")
        self.assertEqual(len(lines), 6, err)
        self.assertEqual(self.listing(), sorted("data/" + name for name in ["run7.prb", "and_run7.txt", "caN_run7.txt",
                                                                             "caP_run7.txt"]))
        self.write("run7.prb", new)
        self.assertEqual(self.run_tool("run7")[0], 1)
        for prefix in EARLIER:
            self.assertEqual(self.read("data/" + prefix + "run7.txt"), self.read(prefix + "run7.txt"), prefix)

    def test_a_run_killed_while_it_restores_is_restored_by_the_next(self):
        # The second replacement fails, and the run is killed once it has
        # put the first section file back: the next run restores the rest
        # and removes the temporaries, also where the first section file
        # was new to the run and goes again.
        self.on_each_path(self.killed_while_it_restores)

    def killed_while_it_restores(self, new):
        run = lambda *options: traced(TOOL + ["run7"], self.dir, "rename,unlink", options)
        for and_was_there in (True, False):
            with self.subTest(and_was_there=and_was_there):
                expected = {p: c for p, c in EARLIER.items() if and_was_there or p != "and_"}

                def lay_out():
                    for name in os.listdir(self.dir):
                        os.unlink(self.path(name))
                    self.write("run7.prb", new)
                    for prefix, content in expected.items():
                        self.write(prefix + "run7.txt", content)

                lay_out()
                done, trace = run()
                self.assertEqual(done.returncode, 1, done.stderr)
                fails = "inject=rename:error=EIO:when=%d" % call_number(trace, "rename", r"\.tmp", 2)
                lay_out()
                done, trace = run("-e", fails)
                # Its status a sanitizer's leak check may change under ptrace.
                self.assertIn(b"daqsplit: caN_run7.txt: Input/output error\n", done.stderr)
                # The backup of caN_ goes once and_ is back; where and_ was
                # new, it goes itself.
                restored = call_number(trace, "unlink", r"\.bak" if and_was_there else r'"and_run7\.txt"', 1)
                lay_out()
                killed, _ = run("-e", fails, "-e", "inject=unlink:signal=KILL:when=%d" % restored)
                self.assertNotIn(killed.returncode, (1, 2), "the run was not killed")
                self.write("run7.prb", b"no sections here\r\n")
                status, _, err = self.run_tool("run7")
                self.assertEqual(status, 2, err)
                self.assertEqual({prefix: self.read(prefix + "run7.txt") for prefix in expected}, expected)
                self.assertEqual(self.listing(), sorted(["run7.prb"] + [p + "run7.txt" for p in expected]), err)

    def test_a_signal_during_the_recovery_waits_until_the_set_is_whole(self):
        # A run killed as it replaces; the next is sent SIGTERM as it puts
        # the first temporary in its place: it finishes the set, then ends.
        self.on_each_path(self.signal_during_the_recovery)

    def signal_during_the_recovery(self, new):
        self.write("run7.prb", new)
        self.assertEqual(self.run_tool("run7")[0], 1)
        converted = {prefix: self.read(prefix + "run7.txt") for prefix in EARLIER}
        for prefix, content in EARLIER.items():
            self.write(prefix + "run7.txt", content)
        killed = self.killed_at("rename", r"\.tmp", 1, TOOL + ["run7"], self.dir)
        self.assertNotEqual(killed.returncode, 1, "the run was not killed")
        ended = subprocess.run(strace_at("renameat", 1, signal.SIGTERM) + TOOL + ["run7"], cwd=self.dir,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertIn(ended.returncode, (-signal.SIGTERM, 128 + signal.SIGTERM), ended.stderr)
        self.assertEqual({prefix: self.read(prefix + "run7.txt") for prefix in EARLIER}, converted)
        self.assertEqual(self.listing(), sorted(["run7.prb"] + [p + "run7.txt" for p in EARLIER]))

    def test_a_record_is_acted_on_only_once_every_turn_it_names_can_be_had(self):
        # A's caN_ leads to x.txt, and B's and_ to A's caP_. A is killed as
        # it replaces; B finds A's record beside caP_A.txt, but another
        # conversion holds the turn of x.txt: nothing of A's is touched
        # until A's next run, which finishes A's set.
        self.on_each_path(self.record_beyond_a_busy_turn)

    def record_beyond_a_busy_turn(self, new):
        self.write("A.prb", new)
        for name in ("and_A.txt", "x.txt", "caP_A.txt"):
            self.write(name, b"earlier\r\n")
        os.symlink("x.txt", self.path("caN_A.txt"))
        killed = self.killed_at("rename", r"\.tmp", 2, TOOL + ["A"], self.dir)
        self.assertNotEqual(killed.returncode, 1, "the run was not killed")
        left = [name for name in self.listing() if name.endswith((".tmp", ".bak"))]
        self.assertEqual(len(left), 5, left)
        os.symlink("caP_A.txt", self.path("and_B.txt"))
        self.write("B.prb", MEASUREMENT)
        with open(self.path("daqsplit-x.txt.lock"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            status, _, err = self.run_tool("B")
        self.assertEqual((status, err), (1, b""))
        for name in left:
            self.assertTrue(os.path.exists(self.path(name)), name)
        self.write("A.prb", b"no sections here\r\n")
        status, _, err = self.run_tool("A")
        self.assertEqual(status, 2, err)
        self.assertIn(b"finished replacing x.txt by daqsplit-x.txt-", err)
        self.assertEqual(self.read("x.txt"), self.read("and_A.txt"))

    def test_a_record_that_another_user_could_have_written_is_never_acted_on(self):
        # A member of the group plants a record in the victim's name that
        # names a temporary linked to the victim's thesis (as anyone may
        # where hard links are not protected): in every form that another
        # could have written, nothing it names is touched.
        if not is_root() or shutil.which("setpriv") is None:
            self.skipTest("two users need root and setpriv")
        shared = group_folder(self)
        victim = member(65534)
        if not runs_as(victim):
            self.skipTest("another user cannot run the tool where it was built")
        at = lambda name: os.path.join(shared, name)
        record = "daqsplit-and_run7.txt.65534.record"
        temporary = "daqsplit-and_run7.txt-4242-0.tmp"
        planted = {"made by another member": (65533, 0o644, None),
                   "the victim's, but the group may write it": (65534, 0o660, None),
                   "the victim's, with a second name": (65534, 0o600, "link"),
                   "the victim's, but a member named in its access list may write it": (65534, 0o600, "acl"),
                   # Where the record once stood: a lock file, which every
                   # member may write, is never read.
                   "in the victim's lock file": (65534, 0o664, "lock"),
                   "the victim's own": (65534, 0o600, None)}
        for why, (owner, mode, extra) in planted.items():
            with self.subTest(why):
                if extra == "acl" and shutil.which("setfacl") is None:
                    continue
                for name in os.listdir(shared):
                    os.unlink(at(name))
                with open(at("run7.prb"), "wb") as f:
                    f.write(MEASUREMENT)
                with open(at("thesis.txt"), "wb") as f:
                    f.write(b"the thesis\n")
                os.chown(at("thesis.txt"), 65534, 4242)
                if why == "the victim's own":
                    # The control: a temporary the victim's killed run left.
                    with open(at(temporary), "wb") as f:
                        f.write(b"1,2\r\n")
                    os.chown(at(temporary), 65534, 4242)
                else:
                    os.link(at("thesis.txt"), at(temporary))
                entry = {"folder": shared.encode() + b"/", "folder_is": identity(shared), "target": b"and_run7.txt",
                         "temporary": temporary.encode(), "temporary_is": identity(at(temporary))}
                text = record_state(b"writing", 65534, identity(shared), [entry])
                planted_at = at("daqsplit-and_run7.txt.lock" if extra == "lock" else record)
                with open(planted_at, "wb") as f:
                    f.write(text)
                os.chown(planted_at, owner, 4242)
                os.chmod(planted_at, mode)
                if extra == "link":
                    os.link(at(record), at("another name"))
                if extra == "acl":
                    if subprocess.run(["setfacl", "-m", "u:65533:rw", at(record)], capture_output=True).returncode:
                        continue
                done = subprocess.run(victim + TOOL + ["run7"], cwd=shared, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=60)
                if why == "the victim's own":
                    self.assertEqual((done.returncode, done.stderr),
                                     (1, b"daqsplit: removed " + temporary.encode() + b", left by an earlier "
                                         b"conversion that was ended\n"))
                    self.assertFalse(os.path.exists(at(record)), "the record acted on stays")
                    continue
                told = b"" if extra == "lock" else (b"daqsplit: " + record.encode() + b": another user could have "
                                                    b"written it, so it is not taken as the record of a conversion; "
                                                    b"nothing it names was touched\n")
                self.assertEqual((done.returncode, done.stderr), (1, told))
                with open(at(temporary), "rb") as f:
                    self.assertEqual(f.read(), b"the thesis\n")
                if extra != "lock":
                    with open(planted_at, "rb") as f:
                        self.assertEqual(f.read(), text)

    def test_another_users_lock_file_that_may_not_be_removed_stays_without_a_word(self):
        # In a sticky folder another user's lock file gives this run its
        # turn all the same; only its owner may remove it.
        if not is_root() or shutil.which("setpriv") is None:
            self.skipTest("two users need root and setpriv")
        if not runs_as(NOBODY):
            self.skipTest("another user cannot run the tool where it was built")
        os.chmod(self.dir, 0o1777)
        self.write("run7.prb", MEASUREMENT)
        lock = self.path("daqsplit-and_run7.txt.lock")
        self.write("daqsplit-and_run7.txt.lock", b"")
        os.chown(lock, 65533, 65533)
        os.chmod(lock, 0o644)
        done = subprocess.run(NOBODY + TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60)
        self.assertEqual((done.returncode, done.stderr), (1, b""))
        self.assertIn(b"Conversion successful!", done.stdout)
        self.assertEqual(os.stat(lock).st_uid, 65533)
        self.assert_sections("run7")

    def test_runs_whose_section_files_lead_into_each_others_folders_never_wait_on_each_other(self):
        # A's caN_ leads to B's caN_, B's and_ to A's caP_: each run holds a
        # turn in one folder and needs one in the other. Taken in one order
        # by every run, whichever folder it started in.
        w, v = self.path("w"), self.path("v")
        os.mkdir(w)
        os.mkdir(v)
        os.symlink("../v/caN_B.txt", os.path.join(w, "caN_A.txt"))
        os.symlink("../w/caP_A.txt", os.path.join(v, "and_B.txt"))
        for folder, base in ((w, "A"), (v, "B")):
            os.mkfifo(os.path.join(folder, base + ".prb"))
        for attempt in range(20):
            runs = [subprocess.Popen(TOOL + [base], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
                    for folder, base in ((w, "A"), (v, "B"))]
            for run in runs:
                self.addCleanup(run.kill)
            fifos = [open_for_writing(os.path.join(folder, base + ".prb")) for folder, base in ((w, "A"), (v, "B"))]
            for f in fifos:
                f.write(MEASUREMENT)
                f.close()
            for run in runs:
                try:
                    self.assertEqual(run.wait(timeout=20), 1)
                except subprocess.TimeoutExpired:
                    self.fail("the two runs of pair %d wait on each other" % attempt)
            self.assertEqual(self.read("v/caN_B.txt"), SECTIONS["caN_"])


class BadInput(Workspace):
    VALID = b"head \nANODE \n1 2\n-3.5 4e2\n: \nCathodeN \n5 6\n: CathodeP 7 8 :\nend"
    OUTPUT = {"and_": b"1,2\r\n-3.5,400\r\n", "caN_": b"5,6\r\n", "caP_": b"7,8\r\n"}
    ERROR = re.compile(rb"^daqsplit: run7\.prb(:\d+|: at end of input)?: (expected [^\n]+|a zero byte stands in the "
                       rb"\w+ section; the file may be damaged|the file [^\n]+)\n$")

    def check(self, data):
        """A clear error with nothing written, or a well-formed conversion."""
        for name in self.listing():
            os.remove(self.path(name))
        self.write("run7.prb", data)
        status, _, err = self.run_tool("run7")
        if status == 2:
            self.assertRegex(err, self.ERROR)
            self.assertEqual(self.listing(), ["run7.prb"])
            return None
        self.assertEqual((status, err), (1, b""))
        return {prefix: self.read(prefix + "run7.txt") for prefix in SECTIONS}

    def test_odd_bytes_in_every_position(self):
        for byte in (b"\x00", b"\xb5", b"\x1a"):
            for at in range(len(self.VALID) + 1):
                with self.subTest(byte=byte, at=at):
                    data = self.VALID[:at] + byte + self.VALID[at:]
                    output = self.check(data)
                    if output is None:
                        continue
                    if byte == b"\x1a":
                        # Only after the last ':' does the end change nothing.
                        self.assertGreater(at, self.VALID.rindex(b":"))
                    if byte == b"\x00":
                        # Between a marker token and its ':' it would part
                        # a number or join two.
                        self.assertFalse(any(start <= at <= end for start, end in self.section_spans()))
                    for prefix, lines in output.items():
                        self.assertRegex(lines, rb"^([-+.0-9e]+,[-+.0-9e]+\r\n)+$")

    def section_spans(self):
        """Where each section's data begins and ends in VALID: after its
        marker token's blank, up to its ':'."""
        spans = []
        for marker in (b"ANODE", b"CathodeN", b"CathodeP"):
            start = self.VALID.index(marker + b" ") + len(marker) + 1
            spans.append((start, self.VALID.index(b":", start)))
        return spans

    def test_a_zero_byte_in_a_section_is_named(self):
        for (start, end), marker in zip(self.section_spans(), ("ANODE", "CathodeN", "CathodeP")):
            for at in range(start, end + 1):
                with self.subTest(at=at):
                    self.write("run7.prb", self.VALID[:at] + b"\x00" + self.VALID[at:])
                    status, _, err = self.run_tool("run7")
                    line = self.VALID[:at].count(b"\n") + 1
                    self.assertEqual((status, err), (2, b"daqsplit: run7.prb:%d: a zero byte stands in the %s "
                                                        b"section; the file may be damaged\n" % (line, marker.encode())))

    def test_separators_between_pairs_change_nothing(self):
        # Bytes above 127 right before a number may belong to it: those are
        # refused (see the hand-made cases); before a line end they pass.
        for separators in (b"\x01\x01\x01", b"\xb5\xb5\xb5\n", b"\xff\xff\xff\t", b"\n\xb5\n"):
            with self.subTest(separators=separators):
                data = self.VALID.replace(b"2\n-3.5", b"2" + separators + b"-3.5")
                self.assertEqual(self.check(data), self.OUTPUT)

    def test_a_gigabyte_without_a_blank_in_bounded_memory(self):
        fifo = self.path("run7.prb")
        os.mkfifo(fifo)

        def feed():
            with open_for_writing(fifo) as f:
                chunk = b"x" * (1 << 20)
                for _ in range(1024):
                    f.write(chunk)
                f.write(b" ANODE 1 2 : CathodeN 3 4 : CathodeP 5 6 :")

        def peak_kib(base):
            done = subprocess.run(["/usr/bin/time", "-f", "%M"] + TOOL + [base], cwd=self.dir,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
            self.assertEqual(done.returncode, 1, done.stderr)
            return int(done.stderr.split()[-1])

        if not os.path.exists("/usr/bin/time"):
            self.skipTest("measuring peak memory needs GNU time (Debian's package time)")
        self.write("small.prb", self.VALID)
        small = peak_kib("small")
        writer = threading.Thread(target=feed)
        writer.start()
        large = peak_kib("run7")
        writer.join()
        self.assertLess(large, small + 8 * 1024, "memory grew with the input")
        self.assertEqual(self.read("and_run7.txt"), b"1,2\r\n")

    def test_millions_of_pairs(self):
        pairs = 2_000_000
        self.write("run7.prb", b"ANODE " + b"1 2\n" * pairs + b": CathodeN 3 4 : CathodeP 5 6 :")
        self.assertEqual(self.run_tool("run7")[0], 1)
        self.assertEqual(self.read("and_run7.txt"), b"1,2\r\n" * pairs)

    @unittest.skipIf(shutil.which("taskset") is None or len(os.sched_getaffinity(0)) < 2,
                     "needs taskset and two CPUs")
    def test_large_files_on_every_core_as_on_one(self):
        # Large enough for the workers; on one CPU the conversion uses none.
        # Faults far into the file and near its end must be reported alike.
        body = b"".join(b"%d.5E-01\t-%d.25E-09\r\n" % (i, i) for i in range(200_000))
        good = b"head \r\nANODE \r\n" + body + b": \r\nCathodeN \r\n1 2\r\n: \r\nCathodeP \r\n" + body + b":\r\n"
        # As other programs write numbers: numpy's %.18e, %.9f, an
        # instrument's %+.6E, two pairs a line.
        forms = b"".join(b"%.18e\t%.9f\r\n%+.6E %+.6E %.3f %g\r\n" % (i / 7, -i * 1e-9, i * 3e-9, -i / 3, i / 8, i * 1e-12)
                         for i in range(60_000))
        other = b"head \r\nANODE \r\n" + forms + b": \r\nCathodeN \r\n" + forms + b": \r\nCathodeP \r\n1 2\r\n:\r\n"
        # The measurement file and the status that both runs must end with.
        cases = {
            "valid": (good, 1),
            "numbers as other programs write them": (other, 1),
            "junk far into a section": (good[:len(good) // 4] + b" 1.2e+x " + good[len(good) // 4:], 2),
            "a missing ':' at the end": (good[:-3], 2),
        }
        for why, (data, status) in cases.items():
            with self.subTest(why):
                results = []
                for pin in ([], ["taskset", "-c", "0"]):
                    self.write("run7.prb", data)
                    done = subprocess.run(pin + TOOL + ["run7"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                          capture_output=True, timeout=300)
                    names = sorted(n for n in os.listdir(self.dir) if n.endswith(".txt"))
                    results.append((done.returncode, done.stdout, done.stderr,
                                    {n: self.read(n) for n in names}))
                    for name in names:
                        os.remove(self.path(name))
                self.assertEqual(results[0][:3], results[1][:3])
                self.assertEqual(sorted(results[0][3]), sorted(results[1][3]))
                for name, content in results[0][3].items():
                    self.assertEqual(first_difference(content, results[1][3][name]), None, name)
                self.assertEqual(results[0][0], status)

    def test_base_names_of_hundreds_of_characters(self):
        deep = "/".join(["d" * 200] * 3)
        os.makedirs(self.path(deep))
        base = deep + "/" + "r" * 240
        self.write(base + ".prb", self.VALID)
        status, _, err = self.run_tool(base)
        self.assertEqual((status, err), (1, b""))
        self.assertEqual(self.read(deep + "/and_" + "r" * 240 + ".txt"), self.OUTPUT["and_"])
        # A file name longer than the file system allows is a clear error.
        status, _, err = self.run_tool("r" * 300)
        self.assertEqual(status, 2)
        self.assertEqual(err, b"daqsplit: " + b"r" * 300 + b".prb: File name too long\n")


if __name__ == "__main__":
    unittest.main()
