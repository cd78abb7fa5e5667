#!/usr/bin/env python3
"""Stamps the page's own files with their version, for starts without a network.

The version is a digest of every file the page needs to start (the page, its scripts, the program, its data
file, the manifest and the icons). Written into the site folder:

  version.js  window.pitchwalkApp = {version, sizes}: the version and each file's size (the page's loading
              bar says from them how much is left)
  sw.js       the service worker (app/web/sw.js) with the version and the file list in place of its
              placeholder: a new version is a new sw.js, which the browser sees as an update

  python3 tools/web_app_files.py --site build/web [--template app/web/sw.js]
"""
import argparse
import hashlib
import json
import os
import sys

# The files the page needs to start, beside the site's icons/*.png. version.js is written here, and sw.js is
# the service worker itself, not one of its files.
APP_FILES = ["index.html", "page.js", "pitchwalk.js", "pitchwalk.wasm", "pitchwalk.data",
             "manifest.webmanifest"]
PLACEHOLDER = "/*PITCHWALK_APP*/null"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True, help="the page's folder (build/web)")
    parser.add_argument("--template", default=os.path.join(here, "..", "app", "web", "sw.js"),
                        help="the service worker's source")
    args = parser.parse_args()

    files = list(APP_FILES)
    icons = os.path.join(args.site, "icons")
    if os.path.isdir(icons):
        files += sorted("icons/" + name for name in os.listdir(icons) if name.endswith(".png"))
    digest = hashlib.sha256()
    sizes = {}
    for name in files:
        path = os.path.join(args.site, name)
        if not os.path.isfile(path):
            sys.exit(f"web_app_files: {path} is missing")
        with open(path, "rb") as f:
            data = f.read()
        digest.update(name.encode() + b"\0" + hashlib.sha256(data).digest())
        sizes[name] = len(data)
    version = digest.hexdigest()[:16]

    with open(os.path.join(args.site, "version.js"), "w", encoding="utf-8") as f:
        f.write("// Written by tools/web_app_files.py: this build's version and its files' sizes.\n")
        f.write("window.pitchwalkApp = " + json.dumps({"version": version, "sizes": sizes}, sort_keys=True) + ";\n")
    with open(args.template, encoding="utf-8") as f:
        worker = f.read()
    if PLACEHOLDER not in worker:
        sys.exit(f"web_app_files: {args.template} has no {PLACEHOLDER}")
    app = {"version": version, "files": files + ["version.js"]}
    with open(os.path.join(args.site, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker.replace(PLACEHOLDER, json.dumps(app)))
    print(f"web: version {version} ({len(files) + 1} files kept for starts without a network)")


if __name__ == "__main__":
    main()
