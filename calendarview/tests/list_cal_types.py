#!/usr/bin/python3
# Lists the calendar view types of a compound file written by the host's type
# manager: each stream named "FormViews" as olefile sees it, then its count
# and, per record, the version byte, the type ID and the name, decoded
# independently of the library's reader.
import struct
import sys
import uuid

import olefile


def guid(data, at):
    return "{%s}" % str(uuid.UUID(bytes_le=data[at:at + 16])).upper(), at + 16


def main(path):
    ole = olefile.OleFileIO(path)
    for entry in ole.listdir():
        if entry[-1] != "FormViews":
            continue
        name = "/".join(entry)
        data = ole.openstream(entry).read()
        print("stream", name)
        (count,) = struct.unpack_from("<i", data, 0)
        print("count", count)
        at = 4
        for _ in range(max(count, 0)):
            version = data[at]
            type_id, at = guid(data, at + 1)
            (length,) = struct.unpack_from("<I", data, at)
            at += 4
            text = data[at:at + length].decode("utf-16-le").rstrip("\0")
            at += length + 4 * 16
            print("type version %d %s %s" % (version, type_id, text))


if __name__ == "__main__":
    main(sys.argv[1])
