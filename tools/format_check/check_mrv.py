#!/usr/bin/env python3
"""Checks the ".mrv" project file from outside, both ways:

  check_mrv.py read FILE.mrv           holds a file the program wrote against the format
  check_mrv.py variants FILE.mrv DRIVER writes every legitimate variation of that file and has
                                       the program (DRIVER dump) open each; compares what it
                                       found with what was written

MORVANE_PROJECT_KEY must hold the key the program uses (see mrv_format.py).
"""

import json
import os
import subprocess
import sys
import tempfile
import zipfile

import mrv_format as mrv


def report(problems):
    for problem in problems:
        print("  PROBLEM:", problem)
    return not problems


def command_read(path):
    problems, manifest, chapters, content, history = mrv.read_project(path, mrv.project_key())
    print("%s: %d content entries, %d history entries, %d chapters" %
          (path, len(content), len(history), len(chapters)))
    for name, data in content:
        print("  content %-40s %7d bytes" % (name, len(data)))
    print("  title %r, author %r" % (manifest.get("title"), manifest.get("author")))
    return report(problems)


def dump(driver, path):
    result = subprocess.run([driver, "dump", path], capture_output=True, text=True, timeout=180)
    if result.returncode != 0:
        return None, result.stderr.strip()
    return json.loads(result.stdout), None


def plain(chapter):
    """A chapter as the read rules make it: only what must survive any reader."""
    blocks = []
    for block in chapter.get("blocks", []):
        if not isinstance(block, dict):
            continue
        runs = [r for r in block.get("content", []) if isinstance(r, dict)] or [{}]
        kind = block.get("type")
        blocks.append({
            "id": block["id"],
            "type": kind if kind in mrv.BLOCK_TYPES else "paragraph",
            "metadata": block.get("metadata") if isinstance(block.get("metadata"), dict) else {},
            "content": [{"text": r.get("text") if isinstance(r.get("text"), str) else "",
                         "marks": sorted(dict.fromkeys(m for m in r.get("marks", [])
                                                       if isinstance(m, str)), key=mrv.utf16_key)
                         if isinstance(r.get("marks"), list) else [],
                         "metadata": r.get("metadata") if isinstance(r.get("metadata"), dict)
                         else {}} for r in runs]})
    title = chapter.get("title")
    return {"id": chapter["id"], "title": title if isinstance(title, str) else "",
            "blocks": blocks}


def expected_of(content):
    files = dict(content)
    manifest = json.loads(files["manifest.json"])
    order = [c for c in json.loads(files["content/order.json"])["documents"]
             if isinstance(c, str)]
    chapters = [plain(json.loads(files["content/documents/%s.json" % c])) for c in order]
    return manifest, chapters


def compare(label, found, manifest, chapters, expect_history):
    problems = []
    if found["title"] != manifest.get("title") or found["author"] != manifest.get("author", ""):
        problems.append("title/author %r/%r, wrote %r/%r" % (found["title"], found["author"],
                        manifest.get("title"), manifest.get("author")))
    got = [plain(c) for c in found["chapters"]]
    if got != chapters:
        for g, c in zip(got, chapters):
            if g != c:
                problems.append("chapter %s read back as %s, wrote %s"
                                % (c["id"], json.dumps(g, ensure_ascii=False)[:400],
                                   json.dumps(c, ensure_ascii=False)[:400]))
        if len(got) != len(chapters):
            problems.append("%d chapters read back, %d written" % (len(got), len(chapters)))
    if expect_history and not found["history"]:
        problems.append("no history read back")
    print("%-52s %s" % (label, "ok" if not problems else "FAILED"))
    return report(problems)


def check_edited(driver, path, label, key, twice=None):
    """The program saves the opened variant again: the file it writes must hold to the format
    and keep the history and the text. A path the variant held twice (`twice`: path -> the
    later copy, which the program shows) is held once after the save, with that copy."""
    result = subprocess.run([driver, "edit", path], capture_output=True, text=True, timeout=180)
    problems = []
    if result.returncode != 0:
        problems.append("the program could not save it: " + result.stderr.strip()[-300:])
    else:
        problems, manifest, chapters, content, history = mrv.read_project(path, key)
        order = [c for c in json.loads(dict(content)["content/order.json"])["documents"]
                 if isinstance(c, str)]
        entry_id = manifest.get("entryDocumentId")
        entry_id = entry_id if entry_id in order else order[0]
        entry_path = "content/documents/%s.json" % entry_id
        # An unchanged history section is carried over sealed as it was, and files the save did
        # not touch keep their text: only what the save wrote is held to the written form.
        problems = [p for p in problems if not p.startswith("history section:")
                    and (not p.startswith(("manifest.json", "content/", "meta/"))
                         or p.startswith(entry_path))]
        entry = chapters.get(entry_id) or {}
        texts = ["".join(r["text"] for r in b["content"]) for b in entry.get("blocks", [])]
        if "Правка снаружи." not in texts:
            problems.append("the edit is not in the saved file")
        if not any(name == ".git/HEAD" for name, _ in history) and \
                not label.startswith("empty history"):
            problems.append("the saved file lost its history")
        for name, later in (twice or {}).items():
            copies = [data for entry, data in content if entry == name]
            if copies != [later]:
                problems.append("%s is not held once with its later copy after the save" % name)
    if problems:
        print("%-52s FAILED after a save" % label)
    return report(problems)


def edit_json(content, path, change):
    out = []
    for name, data in content:
        if name == path:
            value = json.loads(data)
            change(value)
            data = mrv.canonical_text(value)
        out.append((name, data))
    return out


def lenient_chapter(chapter):
    """Optional keys left out, unknown keys added, wrong types where the read rules give
    defaults."""
    chapter.pop("schemaVersion", None)
    chapter.pop("type", None)
    chapter.pop("annotations", None)
    chapter["unknownTopLevel"] = {"x": [1, 2]}
    blocks = chapter["blocks"]
    first = blocks[0]
    first.pop("metadata", None)
    first["extra"] = True
    for run in first["content"]:
        run.pop("marks", None)
        run.pop("metadata", None)
        run["futureKey"] = "значение"
    blocks.append({"id": "only-id"})
    blocks.append(42)
    blocks.append({"id": "odd-types", "type": "Heading", "metadata": [], "content": [
        {"text": 5, "marks": ["italic", 3, "bold", "italic"], "metadata": "x"}, "skip"]})


def command_variants(path, driver):
    key = mrv.project_key()
    problems, manifest, chapters, content, history = mrv.read_project(path, key)
    if problems:
        print("the program's own file has problems; see `read`")
    written_manifest, written_chapters = expected_of(content)
    unicode_title = "Сад 🌿 «Ё» — e\u0301 ﬁ"

    def with_title(entries):
        def change(chapter):
            chapter["title"] = unicode_title
        first = json.loads(dict(entries)["content/order.json"])["documents"][0]
        return edit_json(entries, "content/documents/%s.json" % first, change)

    def book_title(value):
        value["title"] = unicode_title

    variants = [
        ("as read, rewritten (deflate, same order)",
         lambda: mrv.write_container(mrv.write_archive(content), mrv.write_archive(history), key)),
        ("entries in reverse order",
         lambda: mrv.write_container(mrv.write_archive(content[::-1]),
                                     mrv.write_archive(history[::-1]), key)),
        ("stored entries (no compression)",
         lambda: mrv.write_container(mrv.write_archive(content, zipfile.ZIP_STORED),
                                     mrv.write_archive(history, zipfile.ZIP_STORED), key)),
        ("directory entries present",
         lambda: mrv.write_container(
             mrv.write_archive(content, directories=["content", "content/documents", "assets"]),
             mrv.write_archive(history, directories=[".git", ".git/objects"]), key)),
        ("data descriptors (streamed ZIP)",
         lambda: mrv.write_container(mrv.write_archive(content, streamed=True),
                                     mrv.write_archive(history, streamed=True), key)),
        ("ZIP64 records",
         lambda: mrv.write_container(mrv.write_archive(content, zip64=True),
                                     mrv.write_archive(history, zip64=True), key)),
        ("empty history section",
         lambda: mrv.write_container(mrv.write_archive(content), mrv.write_archive([]), key)),
        ("reserved header byte 7 (authenticated)",
         lambda: mrv.write_container(mrv.write_archive(content), mrv.write_archive(history), key,
                                     head=mrv.header(reserved=7))),
        ("version 1: one section with everything",
         lambda: mrv.write_container_v1(mrv.write_archive(content + history), key)),
        ("duplicate entry: the later one holds",
         lambda: mrv.write_container(
             mrv.write_archive([("manifest.json", b"{}\n")] + content), mrv.write_archive(history),
             key)),
        ("Unicode chapter and book titles",
         lambda: mrv.write_container(
             mrv.write_archive(edit_json(with_title(content), "manifest.json", book_title)),
             mrv.write_archive(history), key)),
        ("Cyrillic file names in the archive",
         lambda: mrv.write_container(
             mrv.write_archive(content + [("assets/characters/портрет Анны.png", b"\x89PNG")]),
             mrv.write_archive(history), key)),
        ("compact JSON text (no indentation)",
         lambda: mrv.write_container(mrv.write_archive(
             [(n, json.dumps(json.loads(d), ensure_ascii=True, separators=(",", ":")).encode())
              if n.endswith(".json") else (n, d) for n, d in content]),
             mrv.write_archive(history), key)),
    ]
    def minimal_manifest(value):
        for key in list(value):
            if key not in ("format", "schemaVersion", "title"):
                del value[key]
        value["entryDocumentId"] = "no-such-chapter"
        value["futureSetting"] = {"ключ": [1, 2.5, None]}

    def sparse_order(value):
        value["documents"] = value["documents"][:1] + [17, None] + value["documents"][1:]

    sparse = edit_json(edit_json(content, "manifest.json", minimal_manifest),
                       "content/order.json", sparse_order)
    variants.append(("minimal manifest, odd elements in the order",
                     lambda: mrv.write_container(mrv.write_archive(sparse),
                                                 mrv.write_archive(history), key)))
    lenient_content = content
    order = json.loads(dict(content)["content/order.json"])["documents"]
    for chapter_id in order:
        lenient_content = edit_json(lenient_content, "content/documents/%s.json" % chapter_id,
                                    lenient_chapter)
    variants.append(("chapters with optional keys absent, unknown keys added",
                     lambda: mrv.write_container(mrv.write_archive(lenient_content),
                                                 mrv.write_archive(history), key)))

    ok = True
    with tempfile.TemporaryDirectory() as folder:
        for label, make in variants:
            target = os.path.join(folder, "вариант.mrv")
            data = make()
            with open(target, "wb") as f:
                f.write(data)
            entries = dict(content)
            if label.startswith("Unicode"):
                entries = dict(edit_json(with_title(content), "manifest.json", book_title))
            elif label.startswith("chapters with"):
                entries = dict(lenient_content)
            elif label.startswith("minimal manifest"):
                entries = dict(sparse)
            want_manifest, want_chapters = expected_of(list(entries.items()))
            found, error = dump(driver, target)
            if found is None:
                print("%-52s FAILED" % label)
                report(["the program did not open it: " + error])
                ok = False
                continue
            ok &= compare(label, found, want_manifest, want_chapters,
                          expect_history=not label.startswith("empty history"))
            twice = {"manifest.json": entries["manifest.json"]} \
                if label.startswith("duplicate entry") else None
            ok &= check_edited(driver, target, label, key, twice)
    return ok


def main(argv):
    if len(argv) == 3 and argv[1] == "read":
        return 0 if command_read(argv[2]) else 1
    if len(argv) == 4 and argv[1] == "variants":
        return 0 if command_variants(argv[2], argv[3]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
