#!/usr/bin/env python3
"""Writes assets/font-rules.json, the layout rules of the form's text cells, from the cell sizes
of the two built-in templates (assets/templates/v3 and v4, word/document.xml).

For every heading the generator fills with a rule, the rules hold 21 steps from 14.0 pt down to
4.0 pt in steps of 0.5 pt; the generator takes the first step at which the text fits and never
goes below 7.0 pt. A step is computed from the text box of the heading's cell:

    box width W   = the grid columns the cell spans, less its left and right cell margins
    box height H  = the rows the cell spans (vertical merges included), less its top and
                    bottom cell margins
    (of the two templates, the smaller box, so that one step fits both forms; the templates
    give centred value cells narrow margins, so that a name of four characters fits at 14 pt,
    and left-aligned text cells wider ones)

    font f        = 14.0, 13.5, ... 4.0 pt
    spacing s     = the exact line pitch: f * 1.15 rounded to half points, the single line
                    height of a Song face; a few tested steps use other pitches
                    (TESTED_PITCHES)
    chars         = floor((W - I(f)) / f)        a Chinese character is one em wide
    lines         = floor(H / s)           (one tested step differs: TESTED_LINES)

where I(f) is the room a cell's text does not get: 0, except for the resume, whose text starts
behind the period column at the generator's hanging indent of 49/6 em (rounded to twentieths
of a point, as the generator writes it) and keeps two characters in reserve at the line end,
because the line breaker does not start a line with closing punctuation and keeps a number
together, so a resume line of mixed text often breaks one or two characters early.

Run it after changing a template's cell sizes or margins; "--check" only compares the committed
file with what the script would write (the test suite runs it).
"""

import json
import math
import pathlib
import sys
import xml.etree.ElementTree as ElementTree
from fractions import Fraction

ASSETS = pathlib.Path(__file__).resolve().parent
OUTPUT = ASSETS / "font-rules.json"
TEMPLATES = [ASSETS / "templates" / form / "word" / "document.xml" for form in ("v3", "v4")]

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"

# Heading of the rules -> the cell it lays out: the cell holding that placeholder, or for the
# resume, which has none, the cell behind the label.
HEADINGS = [
    ("姓名", "《姓名》"),
    ("籍贯", "《籍贯》"),
    ("出生地", "《出生地》"),
    ("专业技术职务", "《专业技术职务》"),
    ("熟悉专业有何专长", "《熟悉专业有何专长》"),
    ("全日制教育", "《全日制学历》"),
    ("毕业院校系及专业", "《全日制学历院校系及专业》"),
    ("现任职务", "《现任职务》"),
    ("简历", None),
    ("奖惩情况", "《奖惩情况》"),
    ("年度考核结果", "《年度考核结果》"),
    ("任免理由", "《任免理由》"),
    ("家庭成员姓名", "《姓名1》"),
    ("工作单位及职务", "《工作单位及职务1》"),
    ("家庭成员称谓", "《称谓1》"),
]
RESUME = "简历"

FONTS = [Fraction(28 - step, 2) for step in range(21)]  # 14.0 ... 4.0
PITCH_FACTOR = Fraction(23, 20)
HANGING_PER_POINT = Fraction(49, 6)  # em of the resume's hanging indent
RESUME_RESERVE = 2  # characters

# The tested steps the rules keep, where their pitch is not the default, by (heading, font):
# a fifth line for a long name at 7 pt and a third at 11.5 pt, one line per point for the
# resume at 7 pt, three spread lines at 7 pt and eight packed ones at 4 pt for the degrees.
TESTED_PITCHES = {
    ("姓名", Fraction(23, 2)): Fraction(11),
    ("姓名", Fraction(7)): Fraction(13, 2),
    ("简历", Fraction(7)): Fraction(7),
    ("全日制教育", Fraction(7)): Fraction(10),
    ("全日制教育", Fraction(4)): Fraction(4),
}

# The relation column keeps three lines at 7 pt, which is how its step was tested, although a
# fourth line of 8 pt pitch would fit: the pitch that gives two lines at 14 pt gives four at
# 7 pt in any cell, so no box height yields both.
TESTED_LINES = {
    ("家庭成员称谓", Fraction(7)): 3,
}

# Word's cell margins when a table sets none (twentieths of a point).
DEFAULT_MARGINS = {"top": 0, "left": 108, "bottom": 0, "right": 108}


def twips(element, name):
    child = element.find(W + name) if element is not None else None
    return int(child.get(W + "w")) if child is not None else None


def margins(properties, inherited):
    """The cell margins a tblCellMar or tcMar element sets over the inherited ones."""
    result = dict(inherited)
    for side in result:
        value = twips(properties, side)
        if value is not None:
            result[side] = value
    return result


def cell_text(cell):
    return "".join(t.text or "" for t in cell.iter(W + "t")).replace(" ", "").replace("\u3000", "")


def span(cell):
    grid_span = cell.find(W + "tcPr/" + W + "gridSpan")
    return int(grid_span.get(W + "val")) if grid_span is not None else 1


def vertical_merge(cell):
    merge = cell.find(W + "tcPr/" + W + "vMerge")
    if merge is None:
        return None
    return merge.get(W + "val", "continue")


class Table:
    """A table as rows of (grid column, cell) with each row's height."""

    def __init__(self, table):
        self.grid = [int(col.get(W + "w")) for col in table.find(W + "tblGrid")]
        self.margins = margins(table.find(W + "tblPr/" + W + "tblCellMar"), DEFAULT_MARGINS)
        self.rows = []
        for row in table.findall(W + "tr"):
            height = row.find(W + "trPr/" + W + "trHeight")
            column = 0
            cells = []
            for cell in row.findall(W + "tc"):
                cells.append((column, cell))
                column += span(cell)
            self.rows.append((int(height.get(W + "val")) if height is not None else 0, cells))

    def height(self, row_index, column):
        """The height of the cell at (row, column), with the rows it is merged down over."""
        height = self.rows[row_index][0]
        for next_height, cells in self.rows[row_index + 1:]:
            below = [cell for col, cell in cells if col == column]
            if not below or vertical_merge(below[0]) != "continue":
                break
            height += next_height
        return height

    def box(self, row_index, column, cell):
        """Width and height of the cell's text box in points."""
        cell_margins = margins(cell.find(W + "tcPr/" + W + "tcMar"), self.margins)
        width = sum(self.grid[column:column + span(cell)]) - cell_margins["left"] - cell_margins["right"]
        height = self.height(row_index, column) - cell_margins["top"] - cell_margins["bottom"]
        return Fraction(width, 20), Fraction(height, 20)

    def find(self, placeholder):
        for row_index, (_, cells) in enumerate(self.rows):
            for position, (column, cell) in enumerate(cells):
                text = cell_text(cell)
                if placeholder is not None and text == placeholder:
                    return self.box(row_index, column, cell)
                if placeholder is None and text == RESUME and position + 1 < len(cells):
                    column, cell = cells[position + 1]
                    return self.box(row_index, column, cell)
        return None


def boxes(path):
    tables = [Table(table) for table in ElementTree.parse(path).getroot().iter(W + "tbl")]
    result = {}
    for heading, placeholder in HEADINGS:
        found = [box for box in (table.find(placeholder) for table in tables) if box]
        if not found:
            sys.exit(f"{path}: no cell for the heading {heading}")
        result[heading] = found[0]
    return result


def smallest_boxes():
    per_template = [boxes(path) for path in TEMPLATES]
    return {heading: (min(b[heading][0] for b in per_template), min(b[heading][1] for b in per_template))
            for heading, _ in HEADINGS}


def half_points(value):
    return Fraction(math.floor(value * 2 + Fraction(1, 2)), 2)


def unused_width(heading, font):
    if heading != RESUME:
        return Fraction(0)
    hanging = Fraction(round(font * 20 * HANGING_PER_POINT), 20)
    return hanging + RESUME_RESERVE * font


def step(heading, font, width, height):
    spacing = TESTED_PITCHES.get((heading, font), half_points(font * PITCH_FACTOR))
    chars = math.floor((width - unused_width(heading, font)) / font)
    lines = TESTED_LINES.get((heading, font), math.floor(height / spacing))
    return {"chars": chars, "lines": lines, "font": float(font), "spacing": float(spacing)}


def rules():
    result = {}
    for heading, (width, height) in smallest_boxes().items():
        result[heading] = [step(heading, font, width, height) for font in FONTS]
    return result


def render(rules_by_heading):
    blocks = []
    for heading, steps in rules_by_heading.items():
        lines = ",\n".join("    " + json.dumps(s, ensure_ascii=False) for s in steps)
        blocks.append(f"  {json.dumps(heading, ensure_ascii=False)}: [\n{lines}\n  ]")
    return "{\n" + ",\n".join(blocks) + "\n}\n"


def main(arguments):
    text = render(rules())
    if arguments == ["--check"]:
        if OUTPUT.read_text(encoding="utf-8") != text:
            sys.exit(f"{OUTPUT} is not what {pathlib.Path(__file__).name} writes; run it again")
        return
    if arguments:
        sys.exit("usage: make_font_rules.py [--check]")
    OUTPUT.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1:])
