# Lists a plan file with an independent compound-file reader: every element
# with its path, streams under "DocData"/"FormManagerData" with their bytes in
# hex, storages below "FormManager" with their class IDs.
import sys
import olefile

ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted(ole.listdir(streams=True, storages=True)):
    path = "/".join(entry)
    line = path
    if entry[-1] in ("DocData", "FormManagerData"):
        line += " " + ole.openstream(entry).read().hex()
    elif len(entry) == 2 and entry[0] == "FormManager" and ole.get_type(entry) == olefile.STGTY_STORAGE:
        line += " {" + ole.getclsid(entry).upper() + "}"
    elif len(entry) > 1:
        continue
    print(line)
