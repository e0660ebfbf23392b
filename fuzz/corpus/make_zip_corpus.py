#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_zipreader into fuzz/corpus/zipreader/.

Every seed is made here, byte by byte, with the standard library only: small well-formed
packages (so the fuzzer starts from inputs that reach inflate, the CRC check and the writer
round trip) and small hostile ones, one fault each, named after it: "ok-" seeds are read,
"bad-" seeds refused. Each seed's outcome (empty when read, else the reader's message) goes
into zipreader.expected beside the corpus, one "name<TAB>message" line per seed, which the
test tst_zipcorpus replays. The output is the same on every run. Run it again after changing
it:  python3 fuzz/corpus/make_zip_corpus.py
"""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zipreader")
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zipreader.expected")

# The reader's messages.
NOT_A_PACKAGE = "不是有效的 DOCX 文件，或文件过大"
NO_END_RECORD = "未找到 DOCX 压缩包目录；不支持加密文档"
MULTI_DISK = "不支持分卷 DOCX"
BAD_COUNT = "DOCX 内部文件数量或目录长度异常"
INCOMPLETE = "DOCX 压缩包不完整"
BAD_DIRECTORY = "DOCX 压缩目录损坏"
UNSAFE_NAME = "DOCX 含有不安全的内部路径"
UNSUPPORTED = "不支持加密或特殊压缩的 DOCX"
TOO_LARGE = "DOCX 解压内容超出限制"
DUPLICATE = "DOCX 内部文件名称重复"
BAD_LOCAL = "DOCX 内部文件头损坏"
CROSSES = "DOCX 文件数据越过目录边界"
STORED_SIZES = "DOCX 内部长度不一致"
INFLATE = "DOCX 解压失败或长度校验失败"
BAD_CRC = "DOCX 内容校验失败"
DIRECTORY_LENGTH = "DOCX 压缩目录长度不一致"
OUTSIDE = "DOCX 压缩包含有目录之外的数据"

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


def extra_record(ident, data):
    return struct.pack("<HH", ident, len(data)) + data


def unicode_path(path, header_name):
    return extra_record(0x7075, b"\x01" + struct.pack("<I", zlib.crc32(header_name)) + path)


def zip64_trailer(archive, tweak=None):
    """The archive with a ZIP64 end record and locator before its end record."""
    end_at = len(archive) - 22
    on_disk, count, size, offset = struct.unpack("<HHII", archive[end_at + 8:end_at + 20])
    record = bytearray(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, on_disk, count,
                                   size, offset))
    if tweak is not None:
        record[tweak] ^= 1
    locator = struct.pack("<IIQI", 0x07064B50, 0, end_at, 1)
    return archive[:end_at] + bytes(record) + locator + archive[end_at:]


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
    local_name, local_method, local_flags, local_crc, local_csize, local_usize, local_extra,
    central_extra."""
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
            body += local_header(e.get("local_name", e["name"]), e.get("local_method", method),
                                 e.get("local_crc", crc),
                                 e.get("local_csize", csize), e.get("local_usize", usize),
                                 e.get("local_flags", flags), e.get("local_extra", b""))
            body += compressed + e.get("after", b"")
        directory += central_header(e["name"], method, crc, csize, usize, offset, flags,
                                    e.get("central_extra", b""))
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


def descriptor(data, signature=True, crc_flip=0, wide=False):
    head = struct.pack("<I", 0x08074B50) if signature else b""
    sizes = "<QQ" if wide else "<II"
    return (head + struct.pack("<I", zlib.crc32(data) ^ crc_flip) +
            struct.pack(sizes, len(raw_deflate(data)), len(data)))


def streamed(name, data, after):
    """An entry as streaming writers write it: flag bit 3, zeros locally, then the descriptor."""
    return entry(name, data, flags=0x0008, local_crc=0, local_csize=0, local_usize=0, after=after)


def seeds():
    """(file name, bytes, expected message or "" when read)."""
    ok = docx()
    plain = build(ok)
    benign, malicious = b"# benign\n", b"print('malicious')\n# 12323013111123311000\n"
    zeros = b"\0" * (1 << 20)
    name = b"word/document.xml"
    crc, csize, usize = zlib.crc32(DOCUMENT), len(raw_deflate(DOCUMENT)), len(DOCUMENT)
    yield "ok-docx.docx", plain, ""
    yield "ok-empty.zip", build([]), ""
    yield "ok-comment.zip", build(ok, comment=b"saved by hand"), ""
    yield "ok-stored.zip", build([entry(b"word/media/image1.png", b"\x89PNG\r\n\x1a\n" + bytes(range(256)), 0),
                                  entry(b"word/", b"", 0)]), ""
    yield "ok-utf8-name.zip", build([entry("附件/照片.xml".encode(), DOCUMENT, flags=0x0800)]), ""
    yield "ok-data-descriptor.zip", build([
        entry(name, DOCUMENT, flags=0x0808, local_crc=0, local_csize=0,
              local_usize=0, after=descriptor(DOCUMENT)),
        streamed(b"_rels/.rels", RELS, descriptor(RELS, signature=False))]), ""
    yield "ok-data-descriptor-zip64.zip", build([streamed(name, DOCUMENT, descriptor(DOCUMENT, wide=True))]), ""
    yield "ok-zip64-trailer.zip", zip64_trailer(plain), ""
    yield "ok-zip64-local-sizes.zip", build([entry(name, DOCUMENT, local_csize=0xFFFFFFFF, local_usize=0xFFFFFFFF,
                                                   local_extra=extra_record(1, struct.pack("<QQ", usize, csize)))]), ""
    yield "ok-unicode-path-same.zip", build([entry(name, DOCUMENT, central_extra=unicode_path(name, name))]), ""
    yield "ok-many-entries.zip", build([entry(b"p%03d" % i, b"", 0) for i in range(100)]), ""
    yield "ok-extra-fields.zip", build([entry(b"a.xml", RELS, local_extra=b"\x55\x54\x05\x00\x01\0\0\0\0")]), ""
    yield "bad-crc.zip", build([entry(name, DOCUMENT, crc=crc ^ 1)]), BAD_CRC
    yield "bad-crc-zero.zip", build([entry(name, DOCUMENT, crc=0)]), BAD_CRC
    yield "bad-stored-sizes.zip", build([entry(b"a", RELS, 0, usize=len(RELS) + 5)]), STORED_SIZES
    yield "bad-stream-ends-early.zip", build([entry(b"a", DOCUMENT, usize=usize + 100)]), INFLATE
    yield "bad-stream-runs-on.zip", build([entry(b"a", DOCUMENT, usize=usize - 3,
                                                 crc=zlib.crc32(DOCUMENT[:-3]))]), INFLATE
    yield "bad-short-size-crc-collision.zip", build([entry(b"a", benign + malicious,
                                                           usize=len(benign), crc=zlib.crc32(benign))]), INFLATE
    yield "bad-garbage-after-stream.zip", build([entry(b"a", RELS, compressed=raw_deflate(RELS) + b"GARBAGE")]), INFLATE
    yield "bad-stream-cut.zip", build([entry(b"a", RELS, compressed=raw_deflate(RELS)[:-4])]), INFLATE
    yield "bad-lying-size-bomb.zip", build([entry(b"a", zeros[:1000], compressed=raw_deflate(zeros))]), INFLATE
    yield "bad-declared-over-limit.zip", build([entry(b"a", b"x", usize=32 * 2**20 + 1)]), TOO_LARGE
    yield "bad-zip64-sizes.zip", build([entry(b"a", b"hi", 0, csize=0xFFFFFFFF, usize=0xFFFFFFFF)]), TOO_LARGE
    yield "bad-zip64-count.zip", build(ok, count=0xFFFF), BAD_COUNT
    yield "bad-zip64-record-differs.zip", zip64_trailer(plain, tweak=32), BAD_DIRECTORY
    yield "bad-zip64-record-junk.zip", zip64_trailer(plain, tweak=0), OUTSIDE
    yield "bad-directory-offset.zip", build(ok, offset=0xFFFFFFFF), BAD_COUNT
    yield "bad-count-high.zip", build(ok, count=4, count_on_disk=4), BAD_DIRECTORY
    yield "bad-count-low.zip", build(ok, count=2, count_on_disk=2), DIRECTORY_LENGTH
    yield "bad-directory-size.zip", build(ok, size=struct.unpack("<I", plain[-10:-6])[0] - 1), DIRECTORY_LENGTH
    yield "bad-multidisk.zip", build(ok, disk=1, directory_disk=1), MULTI_DISK
    yield "bad-full-overlap.zip", build([entry(b"a", DOCUMENT)] + [
        entry(b"f%d" % i, DOCUMENT, no_local=True, offset=0) for i in range(8)]), BAD_LOCAL
    yield "bad-same-name-overlap.zip", build([entry(b"a", DOCUMENT), entry(b"a", DOCUMENT, no_local=True, offset=0)]), DUPLICATE
    yield "bad-quoted-overlap.zip", quoted_overlap(), CROSSES
    yield "bad-data-into-directory.zip", build([entry(b"a", b"hello", 0, csize=25, usize=25)]), CROSSES
    yield "bad-local-signature.zip", plain.replace(b"PK\x03\x04", b"PK\x03\x05", 1), BAD_LOCAL
    yield "bad-local-name.zip", build([entry(name, DOCUMENT, local_name=b"word/evil.xml")]), BAD_LOCAL
    yield "bad-local-fields.zip", build([entry(b"a", DOCUMENT, local_flags=1, local_crc=7, local_csize=3)]), BAD_LOCAL
    yield "bad-local-method.zip", build([entry(name, DOCUMENT, 0, local_method=8)]), BAD_LOCAL
    yield "bad-local-compressed-size.zip", build([entry(name, DOCUMENT, local_csize=3)]), BAD_LOCAL
    yield "bad-local-crc.zip", build([entry(name, DOCUMENT, local_crc=crc ^ 1)]), BAD_LOCAL
    yield "bad-local-encryption-flag.zip", build([entry(name, DOCUMENT, local_flags=1)]), BAD_LOCAL
    yield "bad-local-extra-stray-bytes.zip", build([entry(name, DOCUMENT, local_extra=b"   ")]), BAD_LOCAL
    yield "bad-prefix.zip", build(ok, prefix=b"MZ" + b"\0" * 98), OUTSIDE
    yield "bad-gap-between-entries.zip", build([entry(b"[Content_Types].xml", CONTENT_TYPES, after=b"j" * 100),
                                               entry(name, DOCUMENT)]), OUTSIDE
    yield "bad-descriptor-crc.zip", build([streamed(name, DOCUMENT, descriptor(DOCUMENT, crc_flip=1))]), BAD_LOCAL
    yield "bad-descriptor-sizes.zip", build([streamed(name, DOCUMENT, descriptor(DOCUMENT + b"x"))]), BAD_LOCAL
    yield "bad-descriptor-missing.zip", build([streamed(name, DOCUMENT, b""), entry(b"_rels/.rels", RELS)]), BAD_LOCAL
    yield "bad-descriptor-unflagged.zip", build([entry(name, DOCUMENT, after=descriptor(DOCUMENT))]), OUTSIDE
    yield "bad-encrypted.zip", build([entry(b"a", DOCUMENT, flags=1)]), UNSUPPORTED
    yield "bad-method-bzip2.zip", build([entry(b"a", b"BZh9", 12)]), UNSUPPORTED
    yield "bad-method-ffff.zip", build([entry(b"a", b"data", 0xFFFF)]), UNSUPPORTED
    yield "bad-duplicate-name.zip", build([entry(b"a", DOCUMENT), entry(b"a", RELS)]), DUPLICATE
    yield "bad-duplicate-case.zip", build([entry(name, DOCUMENT), entry(b"Word/Document.xml", RELS)]), DUPLICATE
    yield "bad-duplicate-normalisation.zip", build([entry("word/café.xml".encode(), DOCUMENT),
                                                   entry("word/cafe\u0301.xml".encode(), RELS)]), DUPLICATE
    yield "bad-folder-beside-file.zip", build([entry(name, DOCUMENT), entry(name + b"/", b"", 0)]), DUPLICATE
    yield "bad-folder-with-data.zip", build([entry(b"word/", b"content", 0)]), UNSAFE_NAME
    yield "bad-garbage-after-end.zip", plain + b"    ", NO_END_RECORD
    yield "bad-end-record-in-comment.zip", build(ok, comment=b"PK\x05\x06\0\0\0\xff\xff" + b"\0" * 40), BAD_DIRECTORY
    inner = build([entry(name, b"<evil/>")])
    yield "bad-archive-in-comment.zip", plain[:-2] + struct.pack("<H", len(inner)) + inner, BAD_DIRECTORY
    yield "bad-concatenated.zip", plain + inner, BAD_DIRECTORY
    yield "bad-truncated.zip", plain[: len(plain) // 2], NO_END_RECORD
    yield "bad-signatures-only.zip", b"PK\x05\x06" * 64, NO_END_RECORD
    for label, bad in [("parent", b"../evil.xml"), ("dot", b"./word/document.xml"),
                       ("slash", b"/etc/passwd"), ("backslash", b"word\\document.xml"),
                       ("colon", b"C:evil.xml"), ("nul", b"word/document.xml\0.exe"),
                       ("empty", b""), ("empty-segment", b"word//document.xml"),
                       ("newline", b"word/docu\nment.xml"), ("65535-bytes", b"n" * 0xFFFF),
                       ("overlong-slash", b"word\xc0\xafdocument.xml")]:
        yield "bad-name-%s.zip" % label, build([entry(bad, RELS)]), UNSAFE_NAME
    yield "bad-name-invalid-utf8.zip", build([entry(b"word/\xff\xfe.xml", RELS, flags=0x0800)]), UNSAFE_NAME
    yield "bad-unicode-path-differs.zip", build([entry(name, DOCUMENT,
                                                       central_extra=unicode_path(b"word/evil.xml", name))]), UNSAFE_NAME
    yield "bad-extra-stray-bytes.zip", build([entry(name, DOCUMENT, central_extra=b"   ")]), BAD_DIRECTORY
    yield "bad-extra-past-its-field.zip", build([entry(name, DOCUMENT, central_extra=b"\x01\x00\x10\x00\x00")]), BAD_DIRECTORY
    zip64 = extra_record(1, struct.pack("<QQ", usize, csize))
    yield "bad-extra-two-zip64.zip", build([entry(name, DOCUMENT, central_extra=zip64 + zip64)]), BAD_DIRECTORY


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))
    expected = []
    for name, data, message in seeds():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(data)
        expected.append("%s\t%s\n" % (name, message))
    with open(EXPECTED, "w", encoding="utf-8") as out:
        out.writelines(sorted(expected))


if __name__ == "__main__":
    main()
