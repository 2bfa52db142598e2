#!/usr/bin/env python3
"""Independent zip reader and writer for the container tests (Python's zipfile).

inspect ARCHIVE CONTENT_OUT  prints a JSON description of ARCHIVE and writes the content of
                             its entry "data" to CONTENT_OUT.
make ARCHIVE LAYOUT            writes ARCHIVE from the JSON file LAYOUT:
                             {"comment": str, "streamed": bool, "entries": [{"name": str,
                              "content": path, "method": "deflate"|"store"|"bzip2",
                              "zip64": bool}]}
"""
import io
import json
import sys
import zipfile
import zlib

METHODS = {"deflate": zipfile.ZIP_DEFLATED, "store": zipfile.ZIP_STORED,
           "bzip2": zipfile.ZIP_BZIP2}


def inspect(archive_path, content_path):
    with open(archive_path, "rb") as f:
        raw = f.read()
    with zipfile.ZipFile(io.BytesIO(raw)) as archive:
        entries = []
        for info in archive.infolist():
            # Raw compressed bytes: after the local header, its name and extra field.
            start = info.header_offset
            name_len = int.from_bytes(raw[start + 26:start + 28], "little")
            extra_len = int.from_bytes(raw[start + 28:start + 30], "little")
            body = raw[start + 30 + name_len + extra_len:][:info.compress_size]
            content = archive.read(info)
            entries.append({
                "name": info.filename,
                "compress_type": info.compress_type,
                "file_size": info.file_size,
                "date_time": list(info.date_time),
                "create_version": info.create_version,
                "create_system": info.create_system,
                "extract_version": info.extract_version,
                "flag_bits": info.flag_bits,
                "internal_attr": info.internal_attr,
                "external_attr": info.external_attr,
                "extra": info.extra.hex(),
                "comment": info.comment.hex(),
                "local_extra_len": extra_len,
                # Does an independent deflate with the expected parameters give these bytes?
                "deflate_5_15_8": body == deflate(content, 5, 8),
            })
            if info.filename == "data":
                with open(content_path, "wb") as out:
                    out.write(content)
        print(json.dumps({
            "entries": entries,
            "comment": archive.comment.hex(),
            "bad_crc": archive.testzip(),
        }))


def deflate(content, level, mem_level):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, mem_level, zlib.Z_DEFAULT_STRATEGY)
    return compressor.compress(content) + compressor.flush()


class Unseekable(io.RawIOBase):
    """A write-only stream: zipfile then streams entries with data descriptors."""

    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        return self.target.write(data)


def make(archive_path, spec_path):
    with open(spec_path) as f:
        layout = json.load(f)
    buffer = io.BytesIO()
    target = Unseekable(buffer) if layout.get("streamed") else buffer
    with zipfile.ZipFile(target, "w") as archive:
        archive.comment = layout.get("comment", "").encode()
        for entry in layout["entries"]:
            with open(entry["content"], "rb") as f:
                content = f.read()
            info = zipfile.ZipInfo(entry["name"], date_time=(2024, 5, 6, 7, 8, 10))
            info.compress_type = METHODS[entry.get("method", "deflate")]
            with archive.open(info, "w", force_zip64=entry.get("zip64", False)) as out:
                out.write(content)
    with open(archive_path, "wb") as f:
        f.write(buffer.getvalue())


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "inspect":
        inspect(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
