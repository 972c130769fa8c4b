#!/usr/bin/env python3
"""Writes a gzip-compressed tar from a JSON list of entries, for the tests of
archives that must be refused (absolute paths, "..", links, devices, fifos).

  make_tar.py OUT.tar.gz ENTRIES.json
Each entry: {"name": …, "type": "file" | "dir" | "symlink" | "hardlink" |
"fifo" | "chardev", "data": text, "size": bytes of zeros, "target": …,
"mode": 0o644 as a number}.
"""
import io
import json
import sys
import tarfile


def main():
    out, spec = sys.argv[1], sys.argv[2]
    with open(spec, encoding="utf-8") as f:
        entries = json.load(f)
    with tarfile.open(out, "w:gz", format=tarfile.GNU_FORMAT) as tar:
        for entry in entries:
            info = tarfile.TarInfo(entry["name"])
            info.mode = entry.get("mode", 0o644)
            kind = entry.get("type", "file")
            data = None
            if kind == "file":
                if "size" in entry:
                    data = b"\0" * entry["size"]
                else:
                    data = entry.get("data", "").encode("utf-8")
                info.size = len(data)
            elif kind == "dir":
                info.type = tarfile.DIRTYPE
                info.mode = entry.get("mode", 0o755)
            elif kind == "symlink":
                info.type = tarfile.SYMTYPE
                info.linkname = entry["target"]
            elif kind == "hardlink":
                info.type = tarfile.LNKTYPE
                info.linkname = entry["target"]
            elif kind == "fifo":
                info.type = tarfile.FIFOTYPE
            elif kind == "chardev":
                info.type = tarfile.CHRTYPE
                info.devmajor, info.devminor = 1, 3
            tar.addfile(info, io.BytesIO(data) if data is not None else None)


if __name__ == "__main__":
    main()
