"""Prints what openpyxl reads from a workbook, as one JSON object on standard output.

Usage: dump_workbook.py BOOK.xlsx. Exits with 77 when openpyxl is not installed, so that the
calling test can skip; any warning openpyxl gives while loading is an error.
"""

import json
import sys
import warnings

try:
    import openpyxl
except ImportError:
    sys.exit(77)


def colour(c):
    if c is None:
        return None
    if c.type == "rgb":
        return c.rgb
    return "%s:%s" % (c.type, c.value)


def style(cell):
    side = lambda s: "%s %s" % (s.style, colour(s.color))
    return {
        "font": "%s %s bold=%s colour=%s"
        % (cell.font.name, cell.font.sz, bool(cell.font.b), colour(cell.font.color)),
        "fill": "%s %s %s"
        % (cell.fill.fill_type, colour(cell.fill.fgColor), colour(cell.fill.bgColor))
        if cell.fill.fill_type
        else None,
        "border": [side(cell.border.left), side(cell.border.right),
                   side(cell.border.top), side(cell.border.bottom)],
        "alignment": "%s %s wrap=%s"
        % (cell.alignment.horizontal, cell.alignment.vertical, bool(cell.alignment.wrap_text)),
        "format": cell.number_format,
    }


def dump(path):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        book = openpyxl.load_workbook(path)
    sheet = book.active
    footer = sheet.oddFooter
    return {
        "sheets": book.sheetnames,
        "freeze": sheet.freeze_panes,
        "filter": sheet.auto_filter.ref,
        "defaultRowHeight": sheet.sheet_format.defaultRowHeight,
        "headerHeight": sheet.row_dimensions[1].height,
        "widths": {letter: [d.width, bool(d.customWidth)]
                   for letter, d in sheet.column_dimensions.items()},
        "footer": [footer.left.text, footer.center.text, footer.right.text],
        "rows": [[{"value": c.value, "type": c.data_type, "style": style(c)} for c in row]
                 for row in sheet.iter_rows()],
    }


if __name__ == "__main__":
    json.dump(dump(sys.argv[1]), sys.stdout, ensure_ascii=False)
