#!/usr/bin/env python3
"""Builds a wheel that puts corvella-sqlfmt on a Python environment's path.

    make-wheel.py [--platform linux|win32] TOOL MANPAGE NOTICES OUTDIR

The wheel carries the tool as a script of the environment (its .data/scripts
entry, which pip installs into bin/ or Scripts\\ with its mode), the manual
page under share/man/man1, the licence and the third-party notices of the
run-times linked into the tool. Nothing in it is Python: the tag says so
(py3-none) and names the platform the binary runs on, the static Linux tool
(manylinux_2_17_x86_64, the default) or the 32-bit Windows one
(corvella-sqlfmt.exe, win32). Its description is the manual page's
DESCRIPTION. The version, home page and contact are the project's, read from
the top CMakeLists.txt; the archive's dates are fixed, so the same tool
always makes the same wheel.

NOTICES is packaging/THIRD-PARTY-NOTICES.txt as the Windows build fills it
in (win32: the whole file), or its source (linux: its GCC section, the
versions those of this machine's compiler, with the C library's own).
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import zipfile

NAME = "corvella_sqlfmt"
DIST_NAME = "corvella-sqlfmt"
PLATFORMS = {
    # tag, the tool's name in the environment, the classifier of its system
    "linux": ("py3-none-manylinux_2_17_x86_64", "corvella-sqlfmt", "Operating System :: POSIX :: Linux"),
    "win32": ("py3-none-win32", "corvella-sqlfmt.exe", "Operating System :: Microsoft :: Windows"),
}
RULE = "-" * 72
# Zip dates start in 1980; SOURCE_DATE_EPOCH wins where it is set.
EPOCH = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))


def project_value(root, pattern, what):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(pattern, f.read())
    if not m:
        sys.exit(f"make-wheel: no {what} in CMakeLists.txt")
    return m.group(1)


def manual_description(manpage):
    """The manual page's DESCRIPTION section as plain text, one paragraph a
    block, the roff requests and font changes taken out."""
    with open(manpage, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(".SH DESCRIPTION") + 1
    paragraphs, words = [], []
    for line in lines[start:]:
        if line.startswith(".SH"):
            break
        if line in (".PP", ".P", ".LP"):
            if words:
                paragraphs.append(" ".join(words))
            words = []
            continue
        if line.startswith((".B ", ".I ")):
            line = line[3:]
        elif line.startswith("."):
            continue
        line = re.sub(r"\\f[BIRP]", "", line)
        line = line.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\")
        words.extend(line.split())
    if words:
        paragraphs.append(" ".join(words))
    return "\n\n".join(textwrap.fill(p, 76) for p in paragraphs) + "\n"


def sections(text):
    """The notices' sections: each a title between two rules, and its body."""
    parts = text.split("\n" + RULE + "\n")
    return {parts[i]: parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def linux_notices(source, version):
    """The notices of the static Linux tool: the GCC run-time libraries, with
    this machine's compiler's version, and the GNU C Library."""
    with open(source, encoding="utf-8") as f:
        found = sections(f.read())
    title = next((t for t in found if t.startswith("GCC run-time libraries")), None)
    if title is None:
        sys.exit(f"make-wheel: no GCC section in {source}")
    gcc = subprocess.run(["g++", "-dumpfullversion"], capture_output=True, text=True, check=True).stdout.strip()
    libc = subprocess.run(["getconf", "GNU_LIBC_VERSION"], capture_output=True, text=True, check=True).stdout.split()[-1]
    body = found[title].replace("@CORVELLA_GCC_VERSION@", gcc)
    body = re.sub(r"^Carried:  .*$", "Carried:  by corvella-sqlfmt", body, flags=re.M)
    return (
        f"corvella-sqlfmt {version} - third-party notices\n"
        "\n"
        "corvella-sqlfmt is distributed under the MIT License (LICENSE). It is\n"
        "linked statically, and so carries code of the components below, each in\n"
        "a section of its own between two lines of dashes.\n"
        f"\n{RULE}\n{title}\n{RULE}\n{body.rstrip()}\n"
        f"\n{RULE}\nGNU C Library\n{RULE}\n"
        f"Version:  {libc}\n"
        "Source:   https://www.gnu.org/software/libc/\n"
        "Carried:  by corvella-sqlfmt\n"
        "Licence:  GNU Lesser General Public License, version 2.1 or later\n"
        "\n"
        "The text of the licence is at\n"
        "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html. The library's\n"
        "source is at https://sourceware.org/glibc/; corvella-sqlfmt's own\n"
        "source, from which it can be linked again with a changed library, is\n"
        "published where the metadata's home page says.\n"
    )


def record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "sha256=" + digest


def main():
    args = sys.argv[1:]
    platform = "linux"
    if args[:1] == ["--platform"] and len(args) > 1:
        platform = args[1]
        args = args[2:]
    if len(args) != 4 or platform not in PLATFORMS:
        sys.exit(__doc__)
    tool, manpage, notices, outdir = args
    tag, script, system = PLATFORMS[platform]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    version = project_value(root, r"project\(\s*\w+\s+VERSION\s+([0-9][0-9.]*)", "project VERSION")
    publisher = project_value(root, r'set\(CORVELLA_PUBLISHER "([^"]+)"\)', "CORVELLA_PUBLISHER")
    homepage = project_value(root, r'set\(CORVELLA_HOMEPAGE "([^"]+)"\)', "CORVELLA_HOMEPAGE")
    contact = project_value(root, r'set\(CORVELLA_CONTACT "([^"]+)"\)', "CORVELLA_CONTACT")
    with open(os.path.join(root, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    if platform == "linux":
        third_party = linux_notices(notices, version).encode()
    else:
        with open(notices, "rb") as f:
            third_party = f.read()

    # The tool stripped, as the .deb ships it (the Windows one is already).
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, script)
        shutil.copyfile(tool, stripped)
        if platform == "linux" and shutil.which("strip"):
            subprocess.run(["strip", stripped], check=True)
        with open(stripped, "rb") as f:
            binary = f.read()
    with open(manpage, "rb") as f:
        manual = f.read()

    info = f"{NAME}-{version}.dist-info"
    data = f"{NAME}-{version}.data"
    metadata = (
        "Metadata-Version: 2.1\n"
        f"Name: {DIST_NAME}\n"
        f"Version: {version}\n"
        "Summary: Lays out Oracle SQL, PL/SQL and SQL*Plus scripts: one clause per line\n"
        f"Home-page: {homepage}\n"
        f"Author: {publisher}\n"
        f"Author-email: {publisher} <{contact}>\n"
        "License: MIT\n"
        f"Project-URL: Homepage, {homepage}\n"
        f"Project-URL: Source, {homepage}\n"
        "Keywords: sql,oracle,plsql,sqlplus,formatter,pre-commit\n"
        f"Platform: {'Linux' if platform == 'linux' else 'Windows'}\n"
        "Classifier: Development Status :: 4 - Beta\n"
        "Classifier: Environment :: Console\n"
        "Classifier: Intended Audience :: Developers\n"
        "Classifier: License :: OSI Approved :: MIT License\n"
        f"Classifier: {system}\n"
        "Classifier: Programming Language :: SQL\n"
        "Classifier: Topic :: Database\n"
        "Classifier: Topic :: Software Development :: Quality Assurance\n"
        "Description-Content-Type: text/plain\n"
        "\n" + manual_description(manpage)
    ).encode()
    wheel = (
        "Wheel-Version: 1.0\n"
        "Generator: corvella make-wheel.py\n"
        "Root-Is-Purelib: false\n"
        f"Tag: {tag}\n"
    ).encode()
    entries = [
        (f"{data}/scripts/{script}", binary, 0o755),
        (f"{data}/data/share/man/man1/corvella-sqlfmt.1", manual, 0o644),
        (f"{info}/METADATA", metadata, 0o644),
        (f"{info}/WHEEL", wheel, 0o644),
        (f"{info}/LICENSE", licence.encode(), 0o644),
        (f"{info}/THIRD-PARTY-NOTICES.txt", third_party, 0o644),
    ]
    record = "".join(f"{path},{record_hash(body)},{len(body)}\n" for path, body, _ in entries)
    record += f"{info}/RECORD,,\n"
    entries.append((f"{info}/RECORD", record.encode(), 0o644))

    os.makedirs(outdir, exist_ok=True)
    target = os.path.join(outdir, f"{NAME}-{version}-{tag}.whl")
    stamp = max(EPOCH, 315532800)
    date = time.gmtime(stamp)[:6]
    partial = target + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for path, body, mode in entries:
            zi = zipfile.ZipInfo(path, date_time=date)
            zi.compress_type = zipfile.ZIP_DEFLATED
            zi.create_system = 3  # Unix: the mode below is read
            zi.external_attr = (0o100000 | mode) << 16
            z.writestr(zi, body)
    os.replace(partial, target)
    print(f"dist: {os.path.basename(target)}")


if __name__ == "__main__":
    main()
