#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_wordreader into fuzz/corpus/wordreader/.

Small approval forms of our own, made here with the standard library only, as stored ZIP
packages: "ok-" seeds read as a record (the variants offices draw: spaced and split labels,
merged cells, education blocks, family tables, pictures, content controls, the parts of a
generated document), "bad-" seeds fail with one message each. The fuzzer's custom mutator
unpacks a seed, mutates one part and packs it again, so the seeds are kept small and every
part is plain XML. The output is the same on every run:
    python3 fuzz/corpus/make_wordreader_corpus.py
"""

import base64
import hashlib
import os
import zipfile
from xml.sax.saxutils import escape

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wordreader")

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
IMAGE = R_NS + "/image"
CUSTOM_XML = R_NS + "/customXml"

# A 30 x 40 pixel PNG, two colours.
PHOTO = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAB4AAAAoCAIAAABmcd1FAAAAM0lEQVR42u3MMQ0AMAgAMHSiZBIRwY2OqeAgadK7ka+W"
    "hFqtVqvVJ+vpWqJWq9Vq9cn6A8AXtOixZlMeAAAAAElFTkSuQmCC")


def sha(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def runs(line):
    pieces = line.split("\t")
    out = []
    for i, piece in enumerate(pieces):
        if i:
            out.append("<w:r><w:tab/></w:r>")
        if piece:
            out.append('<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % escape(piece))
    return "".join(out)


def paragraphs(text):
    return "".join("<w:p>%s</w:p>" % runs(line) for line in text.split("\n"))


def control(tag, text):
    return ('<w:sdt><w:sdtPr><w:tag w:val="%s"/></w:sdtPr><w:sdtContent>%s</w:sdtContent>'
            "</w:sdt>" % (escape(tag), paragraphs(text)))


def drawing(rid):
    return ('<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1080000" cy="1440000"/>'
            '<wp:docPr id="1" name="photo"/><a:graphic><a:graphicData uri="http://schemas.'
            'openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill>'
            '<a:blip r:embed="%s"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>'
            "</wp:inline></w:drawing></w:r></w:p>" % rid)


def vml(rid):
    return ('<w:p><w:r><w:pict><v:shape><v:imagedata r:id="%s"/></v:shape></w:pict></w:r>'
            "</w:p>" % rid)


class Cell:
    def __init__(self, text="", span=1, merge=None, xml=None):
        self.text, self.span, self.merge, self.xml = text, span, merge, xml

    def render(self):
        props = ""
        if self.span > 1:
            props += '<w:gridSpan w:val="%d"/>' % self.span
        if self.merge == "restart":
            props += '<w:vMerge w:val="restart"/>'
        elif self.merge == "continue":
            props += "<w:vMerge/>"
        content = self.xml if self.xml is not None else paragraphs(self.text)
        return "<w:tc><w:tcPr>%s</w:tcPr>%s</w:tc>" % (props, content)


def cell(value):
    return value if isinstance(value, Cell) else Cell(value)


def cont():
    return Cell(merge="continue")


def table(rows):
    body = "".join("<w:tr>%s</w:tr>" % "".join(cell(c).render() for c in row) for row in rows)
    return "<w:tbl><w:tblPr/>%s</w:tbl>" % body


def document(body):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<w:document xmlns:w="%s" xmlns:r="%s" '
            'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
            'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
            'xmlns:v="urn:schemas-microsoft-com:vml" '
            'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
            "<w:body>%s<w:sectPr/></w:body></w:document>" % (W_NS, R_NS, body))


def relationships(entries):
    items = "".join('<Relationship Id="%s" Type="%s" Target="%s"%s/>'
                    % (rid, kind, escape(target), ' TargetMode="External"' if external else "")
                    for rid, kind, target, external in entries)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="%s">%s</Relationships>' % (REL_NS, items))


CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Default Extension="png" ContentType="image/png"/>'
    '<Override PartName="/word/document.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
PACKAGE_RELS = relationships([("rId1", R_NS + "/officeDocument", "word/document.xml", False)])


def package(body, rels=(), parts=None, raw_document=None):
    files = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": PACKAGE_RELS,
        "word/_rels/document.xml.rels": relationships(rels),
        "word/document.xml": raw_document if raw_document is not None else document(body),
    }
    files.update(parts or {})
    return files


def write(name, files):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for part in sorted(files):
            data = files[part]
            info = zipfile.ZipInfo(part, date_time=(1980, 1, 1, 0, 0, 0))
            archive.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


PERSON = ["姓　名", "张三", "性　别", "男", "出生年月\n（　岁）", "1975.03\n（49岁）"]
FAMILY_HEADER = [Cell("家庭主要\n成员及重\n要社会关\n系", merge="restart"), "称谓", "姓名",
                 "出生日期", "政治面貌", "工作单位及职务"]
AGE_HEADER = FAMILY_HEADER[:3] + ["年龄"] + FAMILY_HEADER[4:]
RESUME = "1993.09--1997.07\t某大学学习\n2005.03--\t某局副局长"


def filled_form(photo_cell):
    return table([
        PERSON + [photo_cell],
        ["民　族", "汉", "籍　贯", "辽宁省本溪市", "出 生 地", "辽宁本溪", cont()],
        ["入　党\n时　间", "1998.07", "参加工\n作时间", "1997.07", "健康状况", "健康", cont()],
        ["专业技\n术职务", "高级工程师", "熟悉专业\n有何特长", Cell("城市规划", 2), cont()],
        [Cell("学历\n学位", merge="restart"), "全日制\n教育", "大学\n工学学士", "毕业院校\n系及专业",
         Cell("某大学土木工程专业", 2)],
        [cont(), "在职\n教育", "研究生\\\n管理学硕士", "毕业院校\n系及专业", Cell("某党校", 2)],
        ["现任职务", Cell("某局副局长", 5)],
        ["简\n\n历", Cell(RESUME, 5)],
        ["年核\n度结\n考果", Cell("称职", 5)],
        FAMILY_HEADER,
        [cont(), "妻子", "李四", "1977.05", "党员", "某中学教师"],
        [cont(), "", "", "", "", ""],
        [Cell("呈报单位", merge="restart"), Cell("某市委组织部", 5)],
        [cont(), Cell("2024年3月1日", 5)],
    ])


def line_controls(tag, text):
    return "".join('<w:p><w:sdt><w:sdtPr><w:tag w:val="%s"/></w:sdtPr><w:sdtContent>%s'
                   "</w:sdtContent></w:sdt></w:p>" % (escape(tag), runs(line))
                   for line in text.split("\n"))


def generated_form(items=False):
    """Controls in the value cells, the family by controls, and the two metadata parts: as
    documents of earlier versions hold them (a control around the paragraphs of a value, fixed
    part names), or as today's (a control in each line, custom XML data-store items)."""
    def control_of(tag, text):
        return line_controls(tag, text) if items else control(tag, text)

    def field(key, text):
        return Cell(xml=control_of("cv:field:" + key, text))

    def member(index, relation, name, age):
        keys = [("ChengWei", relation), ("XingMing", name), ("ChuShengRiQi", age),
                ("ZhengZhiMianMao", "群众"), ("GongZuoDanWeiJiZhiWu", "某单位")]
        return [cont()] + [Cell(xml=control_of("cv:family:%d:%s" % (index, key), text))
                           for key, text in keys]

    shown_resume = "1993.09--1997.07  某大学学习\n2005.03--         某局副局长"
    body = table([
        ["姓名", field("XingMing", "张三"), "出生年月", field("ChuShengNianYue", "1975.03"),
         Cell(xml=drawing("rIdPhoto"))],
        ["民族", field("MinZu", "汉族"), "到龄时间", field("DaoLingNianYue", "2035.03"), cont()],
        ["全日制教育", field("QuanRiZhiJiaoYu_XueLi", "大学"), "毕业院校",
         field("QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学")],
        ["简历", field("JianLi", shown_resume)],
        AGE_HEADER,
        member(0, "妻子", "李四", "49"),
        member(1, "儿子", "张小明", "21"),
    ]) + ("<w:p><w:r><w:t>填表人：</w:t></w:r><w:sdt><w:sdtPr><w:tag w:val=\"cv:field:TianBiaoRen\"/>"
          "</w:sdtPr><w:sdtContent><w:r><w:t>王五</w:t></w:r></w:sdtContent></w:sdt></w:p>")
    lrmx = ('<?xml version="1.0" encoding="UTF-8"?>\n<Person>\n <XingMing>张三</XingMing>\n'
            " <ShenFenZheng>110101197503071234</ShenFenZheng>\n"
            " <JianLi>1993.09--1997.07 某大学学习\n2005.03-- 某局副局长</JianLi>\n"
            " <JiaTingChengYuan><Item><ChengWei>妻子</ChengWei><XingMing>李四</XingMing>"
            "<ChuShengRiQi>197411</ChuShengRiQi></Item></JiaTingChengYuan>\n"
            " <ZhaoPian>QUJD</ZhaoPian>\n <DaoLingNianYue>203503</DaoLingNianYue>\n</Person>\n")
    state = ('<CorvelaState ResumeVisibleSha256="%s" FormatVersion="4.0" PhotoSha256="%s" '
             'PhotoOmitted="0">\n'
             ' <FamilyVisibleBirth Index="0" Name="李四" Relation="妻子" BirthValue="197411" '
             'VisibleSha256="%s"/>\n'
             ' <FamilyBirthSource Index="1" Name="张小明" Relation="儿子" RawAge="21岁" '
             'Heading="年龄" ReferenceMonth="202405" BirthMonth="200305"/>\n'
             "</CorvelaState>" % (sha(shown_resume), hashlib.sha256(PHOTO).hexdigest(), sha("49")))
    if not items:
        rels = [("rIdPhoto", IMAGE, "media/image1.png", False),
                ("corvelaMetadata", CUSTOM_XML, "../customXml/corvela.xml", False),
                ("corvelaConversionState", CUSTOM_XML, "../customXml/corvela-state.xml", False)]
        return package(body, rels, {"word/media/image1.png": PHOTO,
                                    "customXml/corvela.xml": lrmx,
                                    "customXml/corvela-state.xml": state})
    rels = [("rIdPhoto", IMAGE, "media/image1.png", False),
            ("corvelaMetadata", CUSTOM_XML, "../customXml/item1.xml", False),
            ("corvelaConversionState", CUSTOM_XML, "../customXml/item2.xml", False)]
    parts = {"word/media/image1.png": PHOTO}
    for number, xml in ((1, lrmx), (2, state)):
        parts["customXml/item%d.xml" % number] = xml
        parts["customXml/itemProps%d.xml" % number] = (
            '<ds:datastoreItem ds:itemID="{00000000-0000-0000-0000-00000000000%d}" xmlns:ds='
            '"http://schemas.openxmlformats.org/officeDocument/2006/customXml"><ds:schemaRefs/>'
            "</ds:datastoreItem>" % number)
        parts["customXml/_rels/item%d.xml.rels" % number] = relationships(
            [("rId1", R_NS + "/customXmlProps", "itemProps%d.xml" % number, False)])
    return package(body, rels, parts)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))
    photo_rel = [("rIdPhoto", IMAGE, "media/image1.png", False)]
    photo_part = {"word/media/image1.png": PHOTO}
    filler = paragraphs("填表人：王五")

    write("ok-filled-3.0.docx",
          package(filled_form(Cell(xml=drawing("rIdPhoto"), merge="restart")) + filler,
                  photo_rel, photo_part))
    write("ok-extended-ages.docx", package(table([
        PERSON + [Cell(xml=vml("rIdPhoto"), merge="restart")],
        ["到龄年月", "2035.03", "改革前任职\n年龄界限", "60岁", cont()],
        [Cell("学历", merge="restart"), Cell("全日制\n教育", merge="restart"), "大学",
         Cell("毕业院校", merge="restart"), "某大学"],
        [cont(), cont(), "工学学士", cont(), "某学院"],
        AGE_HEADER,
        [cont(), "妻子", "李四", "49", "党员", "某中学教师"],
        [cont(), "儿子", "张小明", "21岁", "群众", "学生"],
        ["身份证号码", "110101197503071234"],
    ]), photo_rel, photo_part))
    write("ok-generated.docx", generated_form())
    write("ok-generated-items.docx", generated_form(items=True))
    nested = table([["干部任免审批表"], [Cell(xml=table([
        ["姓名", "张三", "出生年月", "1975.03",
         Cell(xml='<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps">'
                  + drawing("rIdPhoto")[10:-12] + "</mc:Choice><mc:Fallback>"
                  + vml("rIdPhoto")[10:-12] + "</mc:Fallback></mc:AlternateContent></w:r></w:p>")],
        ["简历", Cell(RESUME, 3), cont()],
    ]) + "<w:p/>")]])
    write("ok-nested-fallback-picture.docx", package(nested, photo_rel, photo_part))
    write("ok-two-forms-placeholders.docx", package(
        table([PERSON, ["籍贯", "辽宁"]]) + "<w:p/>" +
        table([["姓名", "李四", "出生年月", "《出生年月》"], ["籍贯", "《民族》", "民族", "《民族》"]])))

    write("bad-no-form.docx", package(table([["序号", "姓名", "单位"], ["1", "张三", "某局"]])))
    write("bad-no-name.docx", package(table([["姓名", "《姓名》", "出生年月", "1975.03"]])))
    write("bad-external-photo.docx", package(
        table([PERSON + [Cell(xml=drawing("rId9"))]]),
        [("rId9", IMAGE, "file:///C:/photos/zhang.png", True)]))
    write("bad-escaping-photo.docx", package(
        table([PERSON + [Cell(xml=drawing("rId9"))]]),
        [("rId9", IMAGE, "../customXml/photo.png", False)], {"customXml/photo.png": PHOTO}))
    write("bad-family-number.docx", package(
        table([PERSON]) + control("cv:family:100:XingMing", "某")))
    write("bad-101-members.docx", package(table(
        [PERSON, FAMILY_HEADER] + [[cont(), "子", "成员%d" % i, "2000.01", "群众", "某单位"]
                                   for i in range(101)])))
    write("bad-doctype.docx", package("", raw_document=(
        '<?xml version="1.0"?><!DOCTYPE w:document><w:document xmlns:w="%s"><w:body/>'
        "</w:document>" % W_NS)))
    files = package(table([PERSON]))
    del files["word/document.xml"]
    write("bad-no-document.docx", files)
    write("bad-malformed-state.docx", package(table([PERSON]), parts={
        "customXml/corvela-state.xml": '<CorvelaState PhotoOmitted="1">'}))


if __name__ == "__main__":
    main()
