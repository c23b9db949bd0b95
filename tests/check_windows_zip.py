"""Checks an unpacked Windows zip: daqsplit.exe without debugging sections,
with a version resource of the zip's version that names its bits, and with
its manifest,
README.txt (the one written for Windows), LICENSE.txt and plot_sections.gp
with CR LF line ends only, and the sample beside them.

    python3 tests/check_windows_zip.py DIR
"""

import os
import struct
import sys


def section_names(exe):
    """The names of a PE file's sections; long names stand in the string
    table, "/N", and are looked up there."""
    with open(exe, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(exe + ": not a PE file")
    count = struct.unpack_from("<H", data, pe + 6)[0]
    symbols, symbol_count = struct.unpack_from("<II", data, pe + 12)
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    names = []
    for i in range(count):
        raw = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0")
        if raw.startswith(b"/") and symbols:
            start = symbols + 18 * symbol_count + int(raw[1:])
            raw = data[start:data.index(b"\0", start)]
        names.append(raw.decode())
    return names


def version_string(data, key):
    """The value of `key` in a PE file's version resource, where both are
    UTF-16 and the value stands at the next 4-byte boundary."""
    name = (key + "\0").encode("utf-16-le")
    at = data.find(name)
    if at < 0:
        sys.exit("daqsplit.exe: no " + key + " in its version resource")
    at += len(name)
    at += -at % 4
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def main(folder):
    exe = os.path.join(folder, "daqsplit.exe")
    names = section_names(exe)
    debug = [name for name in names if name.startswith(".debug")]
    if debug:
        sys.exit("daqsplit.exe is not stripped: " + ", ".join(debug))
    with open(exe, "rb") as f:
        data = f.read()
    version = os.path.basename(os.path.normpath(folder)).split("-")[1]
    expected = {"ProductName": "daqsplit", "FileVersion": version, "ProductVersion": version,
                "OriginalFilename": "daqsplit.exe"}
    for key, value in expected.items():
        if version_string(data, key) != value:
            sys.exit("daqsplit.exe: %s is %r, not %r" % (key, version_string(data, key), value))
    for key in ("FileDescription", "LegalCopyright"):
        if not version_string(data, key):
            sys.exit("daqsplit.exe: an empty " + key)
    # The description tells the two exes apart.
    bits = "64" if folder.rstrip("/\\").endswith("win64") else "32"
    if not version_string(data, "FileDescription").endswith("(%s-bit)" % bits):
        sys.exit("daqsplit.exe: the description does not say %s-bit" % bits)
    # The manifest: run as the user who starts it (no virtualized files),
    # the supported Windows versions, and long paths.
    for part in (b'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>',
                 b'<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>',
                 b'<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>',
                 b'>true</longPathAware>'):
        if part not in data:
            sys.exit("daqsplit.exe: its manifest lacks " + part.decode())
    for text in ("README.txt", "LICENSE.txt", "plot_sections.gp"):
        with open(os.path.join(folder, text), "rb") as f:
            data = f.read()
        if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
            sys.exit(text + ": not CR LF line ends throughout")
    with open(os.path.join(folder, "README.txt"), "rb") as f:
        if not f.read().startswith(b"daqsplit for Windows\r\n"):
            sys.exit("README.txt: not the README written for Windows")
    if not os.path.isfile(os.path.join(folder, "sample.prb")):
        sys.exit("sample.prb: missing")
    print("windows zip: a stripped daqsplit.exe with its version and manifest, README.txt, LICENSE.txt, the script and the sample")


if __name__ == "__main__":
    main(sys.argv[1])
