#!/usr/bin/python3
# Lists the network view types of a compound file written by the network
# view type manager: the streams as olefile sees them, then the counts and
# each form, object and link view type's ID and name decoded from
# "NetViewFrm" independently of the library's reader.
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
        if n == 0:
            return "(null)"
        return self.take(n).decode("utf-16-le")[:-1]


def form(r):
    r.take(1)
    type_id, name = r.guid(), r.text()
    r.take(5 * 16 + 3 * 4)
    return type_id, name


def object_view(r):
    name = r.text()
    r.take(32)
    type_id = r.guid()
    r.take(32 + 8)
    cells = r.i32()
    r.take(36 * cells)
    return type_id, "%s cells=%d" % (name, cells)


def link(r):
    name = r.text()
    r.take(48)
    type_id = r.guid()
    r.take(16)
    begin, end = r.text(), r.text()
    r.take(12)
    return type_id, "%s %s %s" % (name, begin, end)


def main(path):
    ole = olefile.OleFileIO(path)
    for entry in ole.listdir():
        print("stream " + "/".join(entry))
    r = Reader(ole.openstream("NetViewFrm").read())
    for kind, read in (("form", form), ("object", object_view), ("link", link)):
        count = r.i32()
        print("%ss %d" % (kind, count))
        for _ in range(count):
            type_id, text = read(r)
            print("%s %s %s" % (kind, type_id, text))
    print("rest %d" % (len(r.data) - r.at))


if __name__ == "__main__":
    main(sys.argv[1])
