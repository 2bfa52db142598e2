#!/usr/bin/env python3
"""Independent reader of the store's on-disk and host-store formats, for the C++ tests.

  store_reader.py file xxtea|rc4 KEY PATH     prints the document as sorted JSON
  store_reader.py host NAME_KEY VALUE_KEY ENCODED_NAME ENCODED_VALUE
                                              prints the decoded name and value, one a line

Exits 1 with a message when the checksum, cipher text or document is wrong.
"""
import base64
import hashlib
import json
import struct
import sys

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def xxtea_key(text):
    raw = text.encode()[:16]
    raw = raw.split(b"\0", 1)[0]
    return struct.unpack("<4I", raw.ljust(16, b"\0"))


def xxtea_decrypt(data, key_text):
    """Corrected block TEA (Wheeler and Needham), with the plain length as the last word."""
    if len(data) < 8 or len(data) % 4:
        fail("cipher text of %d bytes" % len(data))
    k = xxtea_key(key_text)
    v = list(struct.unpack("<%dI" % (len(data) // 4), data))
    n = len(v)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = v[0]
    while total:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[p - 1]  # v[-1] is the last word, as the cipher wraps around
            mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (k[(p & 3) ^ e] ^ z))
            v[p] = (v[p] - mx) & MASK
            y = v[p]
        total = (total - DELTA) & MASK
    length = v[-1]
    room = 4 * (n - 1)
    if not room - 3 <= length <= room:
        fail("length word %d does not fit %d bytes" % (length, room))
    return struct.pack("<%dI" % (n - 1), *v[:-1])[:length]


def rc4(data, key_text):
    key = key_text.encode()
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def read_file(mode, key_text, path):
    with open(path, "rb") as handle:
        content = handle.read()
    if len(content) <= 32:
        fail("file of %d bytes" % len(content))
    checksum, cipher = content[:32], content[32:]
    if checksum.decode("ascii", "replace") != hashlib.md5(cipher).hexdigest():
        fail("checksum mismatch")
    plain = xxtea_decrypt(cipher, key_text) if mode == "xxtea" else rc4(cipher, key_text)
    document = json.loads(plain.decode("utf-8"))
    if not isinstance(document, dict):
        fail("document is not an object")
    print(json.dumps(document, sort_keys=True))


def read_host(name_key, value_key, encoded_name, encoded_value):
    print(xxtea_decrypt(base64.b64decode(encoded_name), name_key).decode("utf-8"))
    print(xxtea_decrypt(base64.b64decode(encoded_value), value_key).decode("utf-8"))


def main(argv):
    if len(argv) == 5 and argv[1] == "file" and argv[2] in ("xxtea", "rc4"):
        read_file(argv[2], argv[3], argv[4])
    elif len(argv) == 6 and argv[1] == "host":
        read_host(*argv[2:])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
