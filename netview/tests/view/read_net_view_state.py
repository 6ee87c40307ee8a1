#!/usr/bin/python3
# Reads the network view's state stream "FormNetViewData" of a compound file
# independently of the library: the header from the front, then from the end
# the settings block, the scroll position, the three type IDs and the job
# records with their count (the print engine's part in the middle is the
# host's own).
import struct
import sys
import uuid

import olefile

BLOCK = 187
RECORD = 37


def guid(b):
    return "{%s}" % str(uuid.UUID(bytes_le=bytes(b))).upper()


def main(path):
    ole = olefile.OleFileIO(path)
    print("streams", " ".join(sorted("/".join(e) for e in ole.listdir())))
    data = ole.openstream("FormNetViewData").read()
    print("version", data[0])
    at = 2 + 4 * 16
    title_bytes = struct.unpack_from("<I", data, at)[0]
    title = data[at + 4:at + 4 + title_bytes].decode("utf-16-le").rstrip("\0")
    print("title", title)
    block = data[-BLOCK:]
    font = block[1:61]
    face = font[28:60].split(b"\0")[0].decode("ascii")
    height, = struct.unpack_from("<i", font, 0)
    grid = block[61]
    width, height_list, _, zoom = struct.unpack_from("<iiii", block, 62)
    colours = struct.unpack_from("<8I", block, 78)
    print("block", block[0], "zoom", zoom, "font", face, height, font[23], "grid", grid, "list", width, height_list)
    print("colours", " ".join("%06X" % c for c in colours))
    end = len(data) - BLOCK - 8 - 48
    scroll = struct.unpack_from("<ii", data, len(data) - BLOCK - 8)
    print("scroll", scroll[0], scroll[1])
    # The count stands before the records: try counts until one fits.
    for count in list(range(1, 1000)) + [0]:
        start = end - count * RECORD
        if start - 4 < 0:
            break
        if struct.unpack_from("<i", data, start - 4)[0] == count:
            ids = [guid(data[start + i * RECORD:start + i * RECORD + 16]) for i in range(count)]
            print("jobs", count, " ".join(ids))
            print("automatic", data[start - 5])
            break


main(sys.argv[1])
