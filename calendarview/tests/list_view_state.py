#!/usr/bin/python3
# Lists the calendar view's stored settings in a plan file: each stream named
# "FormViewData" as olefile sees it, then its fields, decoded independently
# of the view's reader: the version bytes, the IDs and title of the base
# block, the three property IDs, and from the stream's end (the print
# engine's block before them has a length of its own) the scroll position,
# the colours, the font, the layout, the year and the header mode.
import struct
import sys
import uuid

import olefile


def guid(data, at):
    return "{%s}" % str(uuid.UUID(bytes_le=data[at:at + 16])).upper()


def main(path):
    ole = olefile.OleFileIO(path)
    for entry in ole.listdir():
        if entry[-1] != "FormViewData":
            continue
        data = ole.openstream(entry).read()
        print("stream", "/".join(entry))
        print("versions", data[0], data[1])
        at = 2
        for name in ("manager", "type", "instance", "form"):
            print(name, guid(data, at))
            at += 16
        (title,) = struct.unpack_from("<i", data, at)
        at += 4
        print("title", data[at:at + title - 2].decode("utf-16-le") if title else "")
        at += title
        (profile,) = struct.unpack_from("<i", data, at)
        at += 4 + 2 * profile
        for name in ("calendar", "start", "finish"):
            print(name, guid(data, at))
            at += 16
        end = len(data)
        layout, year, header = struct.unpack_from("<iii", data, end - 12)
        font = data[end - 72:end - 12]
        (points,) = struct.unpack_from("<i", font, 0)
        face = font[28:60].split(b"\0")[0].decode("cp1251")
        colours = struct.unpack_from("<7I", data, end - 100)
        scroll = struct.unpack_from("<ii", data, end - 108)
        print("engine block", end - 108 - at)
        print("scroll", *scroll)
        print("colours", " ".join("%06X" % c for c in colours))
        print("font", points, face)
        print("layout", layout)
        print("year", year)
        print("header", header)


if __name__ == "__main__":
    main(sys.argv[1])
