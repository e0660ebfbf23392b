#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_wordgenerator into fuzz/corpus/wordgenerator/.

Form templates of our own as stored ZIP packages, made with the standard library only: the two
built-in templates packed from their sources in assets/templates/ (with a small picture in the
frame), two small templates with
just what the generator needs, and "bad-" templates that each fail with one message or carry
one trap (controls with our tags, a photo that is a JPEG part). The fuzzer's custom mutator
unpacks a seed, mutates one part and packs it again. The output is the same on every run:
    python3 fuzz/corpus/make_wordgenerator_corpus.py
"""

import base64
import os
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "wordgenerator")
TEMPLATES = os.path.join(HERE, "..", "..", "assets", "templates")

R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
IMAGE = R_NS + "/image"

# A 30 x 40 pixel PNG, two colours.
PHOTO = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAB4AAAAoCAIAAABmcd1FAAAAM0lEQVR42u3MMQ0AMAgAMHSiZBIRwY2OqeAgadK7ka+W"
    "hFqtVqvVJ+vpWqJWq9Vq9cn6A8AXtOixZlMeAAAAAElFTkSuQmCC")

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
    'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
    '<Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+'
    'xml"/></Types>')

PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="%s/officeDocument" Target="word/document.xml"/>'
    "</Relationships>" % R_NS)


def paragraph(text):
    return '<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % escape(text)


def cell(content):
    return "<w:tc>%s</w:tc>" % (content if content.startswith("<") else paragraph(content))


def row(*cells):
    return '<w:tr><w:trPr><w:trHeight w:val="567" w:hRule="exact"/></w:trPr>%s</w:tr>' % "".join(
        cell(c) for c in cells)


def photo(rid="rIdPhoto"):
    return ('<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1303020" cy="1760220"/>'
            '<wp:docPr id="1" name="photo"/><a:graphic><a:graphicData uri="http://schemas.'
            'openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill>'
            '<a:blip r:embed="%s"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>'
            "</wp:inline></w:drawing></w:r></w:p>" % rid)


def control(tag, text):
    return ('<w:sdt><w:sdtPr><w:tag w:val="%s"/></w:sdtPr><w:sdtContent>%s</w:sdtContent>'
            "</w:sdt>" % (escape(tag), paragraph(text)))


def minimal_body(extended, picture=None, resume="简历", seventh=True, before=""):
    """The form down to what the generator needs: the name and birth labels, a photo cell,
    placeholders enough, a family table of seven rows, the resume and reporting unit rows, the
    date row and the filler line."""
    picture = photo() if picture is None else picture
    rows = [row("姓名", "《姓名》", "出生年月", "《出生年月》", picture),
            row("民族", "《民族》", "籍贯", "《籍贯》", "")]
    if extended:
        rows.append(row("到龄时间", "《到龄时间》", "健康状况", "《健康状况》", ""))
    rows += [row("学历学位", "全日制教育", "《全日制学历》", "毕业院校系及专业", "《全日制学历院校系及专业》"),
             row("现任职务", "《现任职务》"),
             row(resume, "")]
    family = [row("家庭主要成员", "称谓", "姓名", "年龄" if extended else "出生日期", "政治面貌",
                  "工作单位及职务")]
    for n in range(1, 8 if seventh else 7):
        family.append(row("", *("《%s%d》" % (word, n) for word in
                                ("称谓", "姓名", "出生日期", "政治面貌", "工作单位及职务"))))
    family += [row("呈报单位", ""), row("", "年  月  日")]
    return (before + "<w:tbl>%s</w:tbl><w:tbl>%s</w:tbl>" % ("".join(rows), "".join(family)) +
            paragraph("填表人："))


def document(body):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
            'xmlns:r="%s" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/'
            'wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/'
            'main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            "<w:body>%s</w:body></w:document>" % (R_NS, body))


def relationships(target="media/image1.png", external=False):
    mode = ' TargetMode="External"' if external else ""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rIdPhoto" Type="%s" Target="%s"%s/></Relationships>'
            % (IMAGE, escape(target), mode))


def package(body, rels=None, media=None):
    return {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": PACKAGE_RELS,
        "word/_rels/document.xml.rels": rels or relationships(),
        "word/document.xml": document(body),
        media or "word/media/image1.png": PHOTO,
    }


def built_in(form):
    folder = os.path.join(TEMPLATES, form)
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as source:
                files[os.path.relpath(path, folder).replace(os.sep, "/")] = source.read()
    # The build draws the frame's blank picture; a small one stands in for it here.
    files["word/media/image1.png"] = PHOTO
    return files


def write(name, files):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for part in sorted(files):
            data = files[part]
            info = zipfile.ZipInfo(part, date_time=(1980, 1, 1, 0, 0, 0))
            archive.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        os.remove(os.path.join(OUT, old))
    write("ok-built-in-3.0.docx", built_in("v3"))
    write("ok-built-in-4.0.docx", built_in("v4"))
    write("ok-minimal-3.0.docx", package(minimal_body(False)))
    write("ok-minimal-4.0.docx", package(minimal_body(True)))
    write("ok-controls-with-our-tags.docx", package(minimal_body(
        False, before=control("cv:field:XingMing", "旧名") + control("cv:family:150:XingMing", "x"))))
    write("bad-unknown-placeholder.docx",
          package(minimal_body(False).replace("《民族》", "《备注》")))
    write("bad-no-photo-cell.docx", package(minimal_body(False, picture="")))
    write("bad-two-pictures.docx", package(minimal_body(False, picture=photo() + photo("rIdOther"))))
    write("bad-external-photo.docx",
          package(minimal_body(False), rels=relationships("http://127.0.0.1:9/x.png", True)))
    write("bad-photo-not-png.docx", package(minimal_body(False),
                                            rels=relationships("media/image1.jpeg"),
                                            media="word/media/image1.jpeg"))
    write("bad-no-resume-row.docx", package(minimal_body(False, resume="简介")))
    write("bad-no-seventh-row.docx", package(minimal_body(False, seventh=False)))


if __name__ == "__main__":
    main()
