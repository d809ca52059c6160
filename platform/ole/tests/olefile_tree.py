#!/usr/bin/python3
# Prints what olefile reads from a compound file, one line per element:
#   root <clsid>
#   storage <path> <clsid>
#   stream <path> <size> <hex of the bytes>
# and exits 2 when the file is no compound file olefile can read.
import sys
import olefile

def main(path):
    try:
        ole = olefile.OleFileIO(path)
    except Exception as error:
        print("unreadable", error)
        return 2
    print("root", ole.root.clsid)
    entries = ole.listdir(streams=True, storages=True)
    for entry in sorted(entries):
        name = "/".join(entry)
        kind = ole.get_type(name)
        if kind == olefile.STGTY_STORAGE:
            print("storage", name, ole.getclsid(name))
        else:
            data = ole.openstream(name).read()
            print("stream", name, len(data), data.hex())
    ole.close()
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
