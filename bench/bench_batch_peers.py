"""What a user would script with python-docx over the batch of bench_batch.

Usage:
  bench_batch_peers.py walk FORMS_DIR
      opens every .docx of the folder and reads the text of every cell of every table;
  bench_batch_peers.py fill TEMPLATE.docx VALUES.json OUT_DIR
      per element of VALUES.json (placeholder -> value), opens the template, replaces each run
      that holds a placeholder with its value and saves the document into OUT_DIR.
Prints the seconds of the loop over the forms (imports and the JSON file not counted).
"""

import json
import os
import sys
import time

import docx


def walk(forms_dir):
    paths = sorted(os.path.join(forms_dir, name) for name in os.listdir(forms_dir)
                   if name.endswith(".docx"))
    start = time.perf_counter()
    characters = 0
    for path in paths:
        document = docx.Document(path)
        for table in document.tables:
            for row in table.rows:
                for cell in row.cells:
                    characters += len(cell.text)
    seconds = time.perf_counter() - start
    if characters == 0:
        sys.exit("no cell text read")
    return seconds


def fill(template, values_path, out_dir):
    with open(values_path, encoding="utf-8") as f:
        forms = json.load(f)
    start = time.perf_counter()
    for index, values in enumerate(forms):
        document = docx.Document(template)
        for table in document.tables:
            for row in table.rows:
                for cell in row.cells:
                    for paragraph in cell.paragraphs:
                        for run in paragraph.runs:
                            if run.text in values:
                                run.text = values[run.text]
        document.save(os.path.join(out_dir, "form-%04d.docx" % index))
    return time.perf_counter() - start


def main(argv):
    if argv[1] == "walk":
        seconds = walk(argv[2])
    else:
        seconds = fill(argv[2], argv[3], argv[4])
    print("%.6f" % seconds)


if __name__ == "__main__":
    main(sys.argv)
