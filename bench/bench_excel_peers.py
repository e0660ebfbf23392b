"""The Excel list written by the Python libraries a user would otherwise script with.

Usage: bench_excel_peers.py DATA.json OUTDIR ROUNDS. DATA.json holds what bench_excel writes:
the headers, the column widths, the footer and the rows of cells (numbers for the number cells,
texts for the others). Each writer builds the same sheet as buildExcelList (header style, text
and number styles, widths, row heights, frozen header, auto filter, footer) into a file in
OUTDIR; only the writing is timed, not the loading of the JSON. Prints one JSON object:
writer name -> list of seconds, one per round.
"""

import json
import os
import sys
import time

import xlsxwriter
from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Alignment, Border, Font, NamedStyle, PatternFill, Side
from openpyxl.utils import get_column_letter

SHEET = "干部清单"


def xlsxwriter_book(data, path, constant_memory):
    book = xlsxwriter.Workbook(path, {"constant_memory": constant_memory})
    sheet = book.add_worksheet(SHEET)
    common = {"font_name": "宋体", "font_size": 11, "border": 1, "border_color": "#D9E2EE",
              "valign": "vcenter"}
    header = book.add_format(dict(common, bold=True, font_color="#18325B", bg_color="#E7F1FF",
                                  align="center", text_wrap=True))
    text = book.add_format(dict(common, num_format="@", text_wrap=True))
    number = book.add_format(dict(common, align="center"))
    for column, width in enumerate(data["widths"]):
        sheet.set_column(column, column, width)
    sheet.set_default_row(30)
    sheet.set_row(0, 34)
    sheet.freeze_panes(1, 0)
    sheet.set_footer(data["footer"])
    for column, title in enumerate(data["headers"]):
        sheet.write_string(0, column, title, header)
    for r, row in enumerate(data["rows"], 1):
        for column, value in enumerate(row):
            if isinstance(value, str):
                sheet.write_string(r, column, value, text)
            else:
                sheet.write_number(r, column, value, number)
    sheet.autofilter(0, 0, len(data["rows"]), len(data["headers"]) - 1)
    book.close()


def openpyxl_styles():
    thin = Side(style="thin", color="FFD9E2EE")
    border = Border(left=thin, right=thin, top=thin, bottom=thin)
    font = Font(name="宋体", size=11)
    header = NamedStyle("header", font=Font(name="宋体", size=11, bold=True, color="FF18325B"),
                        fill=PatternFill("solid", fgColor="FFE7F1FF"), border=border,
                        alignment=Alignment(horizontal="center", vertical="center",
                                            wrap_text=True))
    text = NamedStyle("text", font=font, border=border, number_format="@",
                      alignment=Alignment(vertical="center", wrap_text=True))
    number = NamedStyle("number", font=font, border=border,
                        alignment=Alignment(horizontal="center", vertical="center"))
    return header, text, number


def openpyxl_write_only_book(data, path):
    book = Workbook(write_only=True)
    header, text, number = openpyxl_styles()
    for style in (header, text, number):
        book.add_named_style(style)
    sheet = book.create_sheet(SHEET)
    for column, width in enumerate(data["widths"], 1):
        sheet.column_dimensions[get_column_letter(column)].width = width
    sheet.sheet_format.defaultRowHeight = 30
    sheet.freeze_panes = "A2"
    left, right = data["footer"][2:].split("&R")
    sheet.oddFooter.left.text = left
    sheet.oddFooter.right.text = right
    last = get_column_letter(len(data["headers"])) + str(len(data["rows"]) + 1)
    sheet.auto_filter.ref = "A1:" + last

    def cell(value, style):
        c = WriteOnlyCell(sheet, value=value)
        c.style = style
        return c

    sheet.append([cell(title, "header") for title in data["headers"]])
    for row in data["rows"]:
        sheet.append([cell(v, "text" if isinstance(v, str) else "number") for v in row])
    book.save(path)


WRITERS = {
    "xlsxwriter": lambda data, path: xlsxwriter_book(data, path, False),
    "xlsxwriter constant_memory": lambda data, path: xlsxwriter_book(data, path, True),
    "openpyxl write_only": openpyxl_write_only_book,
}


def main(data_path, out_dir, rounds):
    with open(data_path, encoding="utf-8") as f:
        data = json.load(f)
    seconds = {name: [] for name in WRITERS}
    for _ in range(rounds):
        for name, write in WRITERS.items():
            path = os.path.join(out_dir, name.replace(" ", "_") + ".xlsx")
            start = time.perf_counter()
            write(data, path)
            seconds[name].append(time.perf_counter() - start)
            os.remove(path)
    json.dump(seconds, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
