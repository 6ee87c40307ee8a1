#!/usr/bin/python3
# Lists the table view types of a compound file written by the host's type
# manager: the streams under "FormViewTypes<n>" as olefile sees them, then
# each master, line and form view type's ID and name decoded from
# "TblViewMst" and "TblViewFrm" independently of the library's reader.
import struct
import sys
import uuid

import olefile


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        chunk = self.data[self.at:self.at + n]
        if len(chunk) != n:
            raise ValueError("cut short")
        self.at += n
        return chunk

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def guid(self):
        return "{%s}" % str(uuid.UUID(bytes_le=self.take(16))).upper()

    def text(self):
        n = struct.unpack("<I", self.take(4))[0]
        return self.take(n).decode("utf-16-le").split("\0")[0]


def cell(r):
    r.take(1 + 4 + 4)
    r.text()
    r.take(16 + 60 + 16)


def line(r, out):
    r.take(1)
    out.append("line %s %s" % (r.guid(), r.text()))
    r.take(16 + 16 + 4)
    for _ in range(r.i32()):
        cell(r)


def main(path):
    ole = olefile.OleFileIO(path)
    for entry in sorted("/".join(e) for e in ole.listdir()):
        print("stream", entry)
    storage = next(e[0] for e in ole.listdir() if e[-1] == "TblViewMst")
    out = []
    r = Reader(ole.openstream([storage, "TblViewMst"]).read())
    for _ in range(r.i32()):
        r.take(1)
        out.append("master %s %s" % (r.guid(), r.text()))
        r.take(16 + 16 + 4)
        for _ in range(r.i32()):
            line(r, out)
    r = Reader(ole.openstream([storage, "TblViewFrm"]).read())
    for _ in range(r.i32()):
        if r.take(1) != b"\x03":
            raise ValueError("form record version")
        out.append("form %s %s" % (r.guid(), r.text()))
        r.take(16)
        r.take(16 * r.i32())
        r.take(1 + 4 + 16)
        r.text()
    print("\n".join(out))


main(sys.argv[1])
