#!/usr/bin/env python3
"""Makes the captured requests of RequestDecoderTest without the library's or the server's code:
hashlib (MD5, SHA-1, SM3), zipfile, OpenSSL's command line for SM4-ECB, XXTEA written out here.
Prints, per scheme, the query string and the body as hex. Usage: make_captured_requests.py"""
import hashlib
import io
import struct
import subprocess
import urllib.parse
import zipfile

APP_KEY = b"demo-app-key"


def field(number, wire, data):
    key = bytes([number << 3 | wire])
    if wire == 0:
        return key + varint(data)
    return key + varint(len(data)) + data


def varint(value):
    out = b""
    while True:
        byte = value & 0x7F
        value >>= 7
        out += bytes([byte | (0x80 if value else 0)])
        if not value:
            return out


def envelope():
    entry = field(1, 2, b"K451") + field(2, 2, b"1797938996054")
    entries = field(1, 2, entry) + field(1, 2, field(1, 2, b"user_channel") + field(2, 2, b"demo"))
    header = field(1, 2, b"v7_6_3r_6b0034a9") + field(4, 2, APP_KEY) + field(9, 2, b"com.qv.risk.testapp")
    return field(1, 2, header) + field(2, 0, 1002) + field(3, 2, entries)


def container(payload):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        info = zipfile.ZipInfo("data", date_time=(2027, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, payload)
    return out.getvalue()


def xxtea_encrypt(data, key_text):
    key = struct.unpack("<4I", key_text[:16].ljust(16, b"\0"))
    words = (len(data) + 3) // 4
    v = list(struct.unpack("<%dI" % words, data.ljust(words * 4, b"\0"))) + [len(data)]
    n = len(v)
    rounds, total, z = 6 + 52 // n, 0, v[-1]
    for _ in range(rounds):
        total = (total + 0x9E3779B9) & 0xFFFFFFFF
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (key[(p & 3) ^ e] ^ z))) & 0xFFFFFFFF
            v[p] = (v[p] + mx) & 0xFFFFFFFF
            z = v[p]
    return struct.pack("<%dI" % n, *v)


def sm4_ecb(data, key):
    return subprocess.run(["openssl", "enc", "-sm4-ecb", "-K", key.hex()], input=data, capture_output=True,
                          check=True).stdout


def main():
    payload = envelope()
    archive = container(payload)
    tripled = APP_KEY * 3
    legacy_key = hashlib.sha1(tripled).hexdigest()[:16].encode()
    gm_key = hashlib.new("sm3", tripled).digest()[:16]
    schemes = {
        "legacy": (hashlib.md5(APP_KEY + payload + APP_KEY).hexdigest(), xxtea_encrypt(archive, legacy_key), ""),
        "gm": (hashlib.new("sm3", APP_KEY + payload + APP_KEY).hexdigest(), sm4_ecb(archive, gm_key), "&alg=gm"),
    }
    print("payload", payload.hex())
    print("legacy key", legacy_key.decode(), "gm key", gm_key.hex())
    print("xxtea of 'hello' under the legacy key", xxtea_encrypt(b"hello", legacy_key).hex())
    for name, (sign, body, alg) in schemes.items():
        query = "sign=%s&appKey=%s&app=com.qv.risk.testapp&version=v7_6_3r_6b0034a9%s" % (
            sign, urllib.parse.quote(APP_KEY), alg)
        print(name, "query", query)
        print(name, "body", body.hex())


if __name__ == "__main__":
    main()
