#!/usr/bin/python3
"""The include graph points down: no library includes a header of a library
above it, and a component includes no other component's headers beyond the
shared libraries named below.

    include_graph.py SOURCE_DIR

Every #include of every source and header is resolved as the compiler would
find it: beside the including file, from the source root, else by the path's
ending among the tree's files (the include folders of the targets). A name
that several files carry counts as allowed when any of them is allowed, so
the check never blames a header the compiler may not have taken. Exits 1 and
lists each include that points the wrong way.
"""

import collections
import os
import re
import sys

PLATFORM = ["platform/com", "platform/storage", "platform/win", "platform/gdi", "platform/xml", "platform/office"]
COMMON = ["common", "common/files", "idl", "platform/com", "platform/storage"]
# What every component may include: the platform, the interfaces and common/.
BASE = PLATFORM + ["idl", "common", "common/files", "common/ui"]

# Each library (a folder; the longest prefix names it) and the libraries it may include.
ALLOWED = {
    **{p: PLATFORM + ["common/files"] for p in PLATFORM},
    # The XML DOM component (XmlDom.so) serves its interface of idl/.
    "platform/xml/dom": PLATFORM + ["common/files", "idl", "platform/xml/dom"],
    "idl": ["idl", "platform/com", "platform/win"],
    "common/files": ["common/files"],
    "common": COMMON,
    "common/testing": COMMON + ["common/testing"],
    "common/ui": COMMON + ["common/ui", "platform/win", "platform/gdi"],
    # The host's objects (kvhost), its view host and the command-line host.
    "host": BASE + ["host"],
    "host/calendar": BASE + ["host/calendar"],
    "host/resources": BASE + ["host/resources"],
    "host/view": BASE + ["host/view", "host"],
    "host/cli": BASE + ["host/cli", "host/view", "host"],
    "math": BASE + ["math"],
    "line": BASE + ["line"],
    "gui": BASE + ["gui"],
    "document": BASE + ["document"],
    # The job line's share of the line library.
    "jobline": BASE + ["jobline", "line", "planobjects/helpers"],
    "planobjects/helpers": BASE + ["planobjects/helpers"],
    "planobjects": BASE + ["planobjects", "planobjects/helpers"],
    # The form view kit (viewkit) that the three views link.
    "tableview/kit": BASE + ["tableview/kit"],
    "tableview": BASE + ["tableview", "tableview/kit", "tableview/model"],
    # The table view's model: no windows, no COM interface, no plan; its plan
    # source (source/) and the view fill it, store it and keep its undo.
    "tableview/model": PLATFORM + ["common", "common/files", "tableview/model"],
    "calendarview": BASE + ["calendarview", "tableview/kit"],
    "netview": BASE + ["netview", "netview/model", "tableview/kit"],
    # The network view's model: no windows, no COM interfaces, no plan.
    "netview/model": ["platform/com", "netview/model"],
    "controls": BASE + ["controls"],
    "dbfilters": BASE + ["dbfilters"],
    "estimate": BASE + ["estimate"],
    "registrar": BASE + ["registrar"],
}

# Single headers a library may include beside its libraries, with the reason.
EXCEPTIONS = {
    # Civil-day arithmetic with no include of its own, shared by OLE dates and plan dates.
    ("platform/com", "common/CivilDays.h"),
}

# Within gui/: profile/ builds the elements, so the elements never include it
# nor the root object above it. Within netview/: paint/ draws the model it is
# handed and reads nothing of the plan, so it includes neither the view nor
# the plan's interfaces nor the view's cell access.
FORBIDDEN = [
    (source, target, "gui's elements never include profile/ or Fennix, which build them")
    for source in ("gui/bands/", "gui/menus/", "gui/pictures/", "gui/status/", "gui/hooks/", "gui/ElementBase.h",
                   "gui/ElementHelpers", "gui/ElementParameters")
    for target in ("gui/profile/", "gui/Fennix")
] + [
    ("netview/paint/", target, "netview's paint/ draws the model and reads no plan")
    for target in ("netview/NetCellAccess", "netview/NetViewLines", "netview/NetFormView", "idl/Host.h",
                   "idl/QMDataSetLibrary.h", "idl/Data.h", "idl/CellValues.h")
]

# Test code of the platform, the interfaces and common/ keeps its library's
# rules with the shared test helpers; tests of components, benchmarks and the
# folders left out of the build drive the whole system and are not checked.
TEST_DIRS = {"tests", "fuzz", "testing"}
UNCHECKED = ("bench/", "dbfilters-server/")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
EXTENSIONS = (".h", ".hpp", ".inc", ".c", ".cpp", ".cxx")


def source_files(root):
    for folder, subfolders, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        subfolders[:] = sorted(
            d for d in subfolders if not d.startswith(".") and not (rel == "." and d.startswith("build")))
        for name in names:
            if name.endswith(EXTENSIONS):
                yield os.path.normpath(os.path.join(rel, name))


def library_of(path):
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        prefix = "/".join(parts[:n])
        if prefix in ALLOWED:
            return prefix
    return None


def main(root):
    files = sorted(source_files(root))
    present = set(files)
    by_ending = collections.defaultdict(list)
    for path in files:
        parts = path.split("/")
        for n in range(len(parts)):
            by_ending["/".join(parts[n:])].append(path)

    def candidates(path, name, quoted):
        if quoted:
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if beside in present:
                return [beside]
            if name in present:
                return [name]
        return by_ending.get(name, [])

    faults = []
    for path in files:
        if path.startswith(UNCHECKED):
            continue
        library = library_of(path)
        is_test = bool(TEST_DIRS.intersection(path.split("/")[:-1]))
        if library is None:
            continue
        allowed = set(ALLOWED[library])
        if is_test:
            if not library.startswith(("platform/", "idl", "common")):
                continue
            allowed |= {"common/testing", library}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                found = candidates(path, match.group(2), match.group(1) == '"')
                if not found:
                    continue  # a system or package header

                def forbidden(target):
                    return next((why for s, t, why in FORBIDDEN if path.startswith(s) and target.startswith(t)),
                                None)

                def fits(target):
                    return not forbidden(target) and (library_of(target) in allowed or
                                                      (library, target) in EXCEPTIONS)

                if not any(fits(target) for target in found):
                    why = forbidden(found[0]) or f"{library} may include {', '.join(sorted(allowed))}"
                    faults.append(f"{path}:{number}: includes {found[0]} ({why})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes point the wrong way (a library includes only the libraries below it)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
