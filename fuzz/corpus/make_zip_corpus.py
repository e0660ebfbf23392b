#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_zipreader into fuzz/corpus/zipreader/.

Every seed is made here, byte by byte, with the standard library only: small well-formed
packages (so the fuzzer starts from inputs that reach inflate, the CRC check and the writer
round trip) and small hostile ones, one fault each, named after it: "ok-" seeds are read,
"bad-" seeds refused, "odd-" seeds are hostile-looking but read (the directory governs, not
the local header; names are decoded as UTF-8 with replacement). The output is the same on
every run. Run it again after changing it:  python3 fuzz/corpus/make_zip_corpus.py
"""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zipreader")

CONTENT_TYPES = (
    b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    b'<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    b'<Default Extension="xml" ContentType="application/xml"/>'
    b'<Override PartName="/word/document.xml" ContentType="application/'
    b'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'
)
RELS = (
    b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    b'<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    b'relationships/officeDocument" Target="word/document.xml"/></Relationships>'
)
DOCUMENT = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
    "<w:body><w:tbl><w:tr><w:tc><w:p><w:r><w:t>姓名</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p><w:r><w:t>张三</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>"
).encode("utf-8")


def raw_deflate(data, level=9):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def local_header(name, method, crc, csize, usize, flags=0, extra=b""):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc, csize,
                       usize, len(name), len(extra)) + name + extra


def central_header(name, method, crc, csize, usize, offset, flags=0, extra=b"", comment=b""):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x21, crc,
                       csize, usize, len(name), len(extra), len(comment), 0, 0, 0,
                       offset) + name + extra + comment


def end_record(count, size, offset, comment=b"", count_on_disk=None, disk=0, directory_disk=0,
               comment_length=None):
    return struct.pack("<IHHHHIIH", 0x06054B50, disk, directory_disk,
                       count if count_on_disk is None else count_on_disk, count, size, offset,
                       len(comment) if comment_length is None else comment_length) + comment


def entry(name, data=b"", method=8, **overrides):
    """One entry; any field may be overridden to make it lie (see build)."""
    result = dict(name=name, data=data, method=method)
    result.update(overrides)
    return result


def build(entries, comment=b"", prefix=b"", suffix=b"", **end):
    """Entries may override: compressed, crc, csize, usize, offset, flags, no_local, after,
    local_name, local_flags, local_crc, local_csize, local_usize, local_extra."""
    body = bytearray(prefix)
    directory = b""
    for e in entries:
        data, method = e["data"], e["method"]
        compressed = e.get("compressed", raw_deflate(data) if method == 8 else data)
        crc = e.get("crc", zlib.crc32(data))
        csize = e.get("csize", len(compressed))
        usize = e.get("usize", len(data))
        offset = e.get("offset", len(body))
        flags = e.get("flags", 0)
        if not e.get("no_local"):
            body += local_header(e.get("local_name", e["name"]), method, e.get("local_crc", crc),
                                 e.get("local_csize", csize), e.get("local_usize", usize),
                                 e.get("local_flags", flags), e.get("local_extra", b""))
            body += compressed + e.get("after", b"")
        directory += central_header(e["name"], method, crc, csize, usize, offset, flags)
    count = end.pop("count", len(entries))
    size = end.pop("size", len(directory))
    offset = end.pop("offset", len(body))
    return bytes(body) + directory + end_record(count, size, offset, comment, **end) + suffix


def docx():
    return [entry(b"[Content_Types].xml", CONTENT_TYPES), entry(b"_rels/.rels", RELS),
            entry(b"word/document.xml", DOCUMENT)]


def quoted_overlap(files=3, kernel=b"B" * 4096):
    """Each entry's stream quotes the next entry's local header in a stored block."""
    plain, stream = kernel, raw_deflate(kernel)
    names = [b"f%d" % i for i in range(files)]
    headers, fields = [None] * files, [None] * files
    for i in reversed(range(files)):
        if i < files - 1:
            quoted = headers[i + 1]
            stream = struct.pack("<BHH", 0, len(quoted), len(quoted) ^ 0xFFFF) + quoted + stream
            plain = quoted + plain
        fields[i] = (zlib.crc32(plain), len(stream), len(plain))
        headers[i] = local_header(names[i], 8, *fields[i])
    blob = headers[0] + stream
    offsets = [0]
    for i in range(1, files):
        offsets.append(blob.find(headers[i], offsets[-1] + 1))
    directory = b"".join(central_header(names[i], 8, *fields[i], offsets[i]) for i in range(files))
    return blob + directory + end_record(files, len(directory), len(blob))


def descriptor(data, signature=True):
    head = struct.pack("<I", 0x08074B50) if signature else b""
    return head + struct.pack("<III", zlib.crc32(data), len(raw_deflate(data)), len(data))


def seeds():
    ok = docx()
    plain = build(ok)
    benign, malicious = b"# benign\n", b"print('malicious')\n# 12323013111123311000\n"
    zeros = b"\0" * (1 << 20)
    yield "ok-docx.docx", plain
    yield "ok-empty.zip", build([])
    yield "ok-comment.zip", build(ok, comment=b"saved by hand")
    yield "ok-stored.zip", build([entry(b"word/media/image1.png", b"\x89PNG\r\n\x1a\n" + bytes(range(256)), 0),
                                  entry(b"word/", b"", 0)])
    yield "ok-utf8-name.zip", build([entry("附件/照片.xml".encode(), DOCUMENT, flags=0x0800)])
    yield "ok-data-descriptor.zip", build([
        entry(b"word/document.xml", DOCUMENT, flags=0x0808, local_crc=0, local_csize=0,
              local_usize=0, after=descriptor(DOCUMENT)),
        entry(b"_rels/.rels", RELS, flags=0x0008, local_crc=0, local_csize=0, local_usize=0,
              after=descriptor(RELS, signature=False))])
    yield "ok-many-entries.zip", build([entry(b"p%03d" % i, b"", 0) for i in range(100)])
    yield "ok-extra-fields.zip", build([entry(b"a.xml", RELS, local_extra=b"\x55\x54\x05\x00\x01\0\0\0\0")])
    yield "bad-crc.zip", build([entry(b"word/document.xml", DOCUMENT, crc=zlib.crc32(DOCUMENT) ^ 1)])
    yield "bad-crc-zero.zip", build([entry(b"word/document.xml", DOCUMENT, crc=0)])
    yield "bad-stored-sizes.zip", build([entry(b"a", RELS, 0, usize=len(RELS) + 5)])
    yield "bad-stream-ends-early.zip", build([entry(b"a", DOCUMENT, usize=len(DOCUMENT) + 100)])
    yield "bad-stream-runs-on.zip", build([entry(b"a", DOCUMENT, usize=len(DOCUMENT) - 3,
                                                 crc=zlib.crc32(DOCUMENT[:-3]))])
    yield "bad-short-size-crc-collision.zip", build([entry(b"a", benign + malicious,
                                                           usize=len(benign), crc=zlib.crc32(benign))])
    yield "bad-garbage-after-stream.zip", build([entry(b"a", RELS, compressed=raw_deflate(RELS) + b"GARBAGE")])
    yield "bad-stream-cut.zip", build([entry(b"a", RELS, compressed=raw_deflate(RELS)[:-4])])
    yield "bad-lying-size-bomb.zip", build([entry(b"a", zeros[:1000], compressed=raw_deflate(zeros))])
    yield "bad-declared-over-limit.zip", build([entry(b"a", b"x", usize=32 * 2**20 + 1)])
    yield "bad-zip64-sizes.zip", build([entry(b"a", b"hi", 0, csize=0xFFFFFFFF, usize=0xFFFFFFFF)])
    yield "bad-zip64-count.zip", build(ok, count=0xFFFF)
    yield "bad-directory-offset.zip", build(ok, offset=0xFFFFFFFF)
    yield "bad-count-high.zip", build(ok, count=4, count_on_disk=4)
    yield "bad-count-low.zip", build(ok, count=2, count_on_disk=2)
    yield "bad-directory-size.zip", build(ok, size=struct.unpack("<I", plain[-10:-6])[0] - 1)
    yield "bad-multidisk.zip", build(ok, disk=1, directory_disk=1)
    yield "bad-full-overlap.zip", build([entry(b"a", DOCUMENT)] + [
        entry(b"f%d" % i, DOCUMENT, no_local=True, offset=0) for i in range(8)])
    yield "bad-same-name-overlap.zip", build([entry(b"a", DOCUMENT), entry(b"a", DOCUMENT, no_local=True, offset=0)])
    yield "bad-quoted-overlap.zip", quoted_overlap()
    yield "bad-data-into-directory.zip", build([entry(b"a", b"hello", 0, csize=25, usize=25)])
    yield "bad-local-signature.zip", plain.replace(b"PK\x03\x04", b"PK\x03\x05", 1)
    yield "odd-local-name.zip", build([entry(b"word/document.xml", DOCUMENT, local_name=b"word/evil.xml")])
    yield "odd-local-fields.zip", build([entry(b"a", DOCUMENT, local_flags=1, local_crc=7, local_csize=3)])
    yield "bad-encrypted.zip", build([entry(b"a", DOCUMENT, flags=1)])
    yield "bad-method-bzip2.zip", build([entry(b"a", b"BZh9", 12)])
    yield "bad-method-ffff.zip", build([entry(b"a", b"data", 0xFFFF)])
    yield "bad-duplicate-name.zip", build([entry(b"a", DOCUMENT), entry(b"a", RELS)])
    yield "bad-garbage-after-end.zip", plain + b"    "
    yield "odd-end-record-in-comment.zip", build(ok, comment=b"PK\x05\x06\0\0\0\xff\xff" + b"\0" * 40)
    inner = build([entry(b"word/document.xml", b"<evil/>")])
    yield "bad-archive-in-comment.zip", plain[:-2] + struct.pack("<H", len(inner)) + inner
    yield "bad-concatenated.zip", plain + inner
    yield "bad-truncated.zip", plain[: len(plain) // 2]
    yield "bad-signatures-only.zip", b"PK\x05\x06" * 64
    for label, name in [("parent", b"../evil.xml"), ("dot", b"./word/document.xml"),
                        ("slash", b"/etc/passwd"), ("backslash", b"word\\document.xml"),
                        ("colon", b"C:evil.xml"), ("nul", b"word/document.xml\0.exe"),
                        ("empty", b"")]:
        yield "bad-name-%s.zip" % label, build([entry(name, RELS)])
    yield "odd-name-overlong-slash.zip", build([entry(b"word\xc0\xafdocument.xml", RELS)])
    yield "odd-name-invalid-utf8.zip", build([entry(b"word/\xff\xfe.xml", RELS, flags=0x0800)])


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
