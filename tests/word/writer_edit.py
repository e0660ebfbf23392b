#!/usr/bin/python3
"""Opens Word documents in LibreOffice Writer through its own API, as an officer would: replaces
texts, saves as .docx with Writer's "MS Word 2007 XML" filter and, when asked, prints to PDF.

    writer_edit.py JOBS.json

JOBS.json is a list of objects {"in": path, "out": path, "pdf": path (optional),
"replace": [[from, to], ...] (optional)}. Writer runs headless with a private profile in a
temporary folder, once for all jobs. Prints one line per job: "ok" and the number of
replacements made, or "error" and the reason. Exits 2 when Writer cannot be started.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def properties(**values):
    result = []
    for name, value in values.items():
        prop = PropertyValue()
        prop.Name = name
        prop.Value = value
        result.append(prop)
    return tuple(result)


def start_writer(folder):
    pipe = "formbridge_writer_%d" % os.getpid()
    profile = uno.systemPathToFileUrl(os.path.join(folder, "profile"))
    process = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
         "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 60
    while True:
        try:
            context = resolver.resolve(
                "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                raise RuntimeError("soffice did not accept a connection")
            time.sleep(0.2)
    desktop = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.frame.Desktop", context)
    return process, desktop


def run_job(desktop, job):
    url = uno.systemPathToFileUrl(os.path.abspath(job["in"]))
    document = desktop.loadComponentFromURL(url, "_blank", 0, properties(Hidden=True))
    if document is None:
        return "error cannot open " + job["in"]
    try:
        replaced = 0
        for old, new in job.get("replace", []):
            descriptor = document.createReplaceDescriptor()
            descriptor.SearchString = old
            descriptor.ReplaceString = new
            replaced += document.replaceAll(descriptor)
        document.storeToURL(uno.systemPathToFileUrl(os.path.abspath(job["out"])),
                            properties(FilterName="MS Word 2007 XML", Overwrite=True))
        if job.get("pdf"):
            document.storeToURL(uno.systemPathToFileUrl(os.path.abspath(job["pdf"])),
                                properties(FilterName="writer_pdf_Export", Overwrite=True))
        return "ok %d" % replaced
    finally:
        document.close(True)


def main():
    with open(sys.argv[1], encoding="utf-8") as jobs_file:
        jobs = json.load(jobs_file)
    folder = tempfile.mkdtemp(prefix="formbridge-writer-")
    try:
        try:
            process, desktop = start_writer(folder)
        except Exception as error:  # the caller reports why Writer is unusable here
            print("error " + str(error))
            return 2
        try:
            for job in jobs:
                try:
                    print(run_job(desktop, job), flush=True)
                except Exception as error:
                    print("error " + str(error).replace("\n", " "), flush=True)
        finally:
            try:
                desktop.terminate()
            except Exception:
                pass
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
