#!/usr/bin/env python3
"""Checks an exported PDF from outside with poppler's pdfinfo, pdffonts and pdftotext:

  check_pdf.py BOOK.pdf [WIDTH_MM HEIGHT_MM]

The file is made with `morvane_format_driver export-pdf BOOK.mrv BOOK.pdf` from the book of
`morvane_format_driver make-book` (148 × 210 mm pages, title "Тихий сад", author
"Анна Ключевская").
"""

import re
import subprocess
import sys

MM = 72 / 25.4


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def page_texts(path, pages):
    return [run("pdftotext", "-layout", "-f", str(n), "-l", str(n), path, "-") for n in
            range(1, pages + 1)]


def main(argv):
    if len(argv) not in (2, 4):
        print(__doc__)
        return 2
    path = argv[1]
    width, height = (float(argv[2]), float(argv[3])) if len(argv) == 4 else (148.0, 210.0)
    problems = []
    info = run("pdfinfo", path)
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    for n in range(1, pages + 1):
        sizes = run("pdfinfo", "-f", str(n), "-l", str(n), path)
        match = re.search(r"Page\s+%d size:\s+([\d.]+) x ([\d.]+) pts" % n, sizes)
        w, h = float(match.group(1)), float(match.group(2))
        if abs(w - width * MM) > 1 or abs(h - height * MM) > 1:
            problems.append("page %d is %.1f × %.1f pt, want %.1f × %.1f"
                            % (n, w, h, width * MM, height * MM))
    match = re.search(r"^Title:\s+(.*)$", info, re.M)
    if not match or match.group(1).strip() != "Тихий сад":
        problems.append("Title is %r" % (match and match.group(1)))
    # Qt's writer has no author field in the document information; the XMP packet carries it.
    xmp = run("pdfinfo", "-meta", path)
    if "<rdf:li>Анна Ключевская</rdf:li>" not in xmp:
        problems.append("the XMP metadata names no author")
    if not re.search(r"^Author:", info, re.M):
        print("  note: no Author in the document information dictionary (XMP only)")
    fonts = run("pdffonts", path).splitlines()[2:]
    if not fonts:
        problems.append("no fonts")
    for line in fonts:
        columns = line.split()
        # name type [encoding…] emb sub uni object-id: the three yes/no columns sit before the id
        emb, sub, uni = columns[-5], columns[-4], columns[-3]
        if emb != "yes":
            problems.append("font not embedded: %s" % line)
        if uni != "yes":
            problems.append("font without a Unicode map (text not extractable): %s" % line)
    with open(path, "rb") as f:
        links = re.findall(rb"/URI\s*\(([^)]*)\)", f.read())
    if b"https://example.org/%D1%81%D0%B0%D0%B4" not in links:
        problems.append("no link annotation to https://example.org/сад (links: %s)" % links)
    texts = page_texts(path, pages)
    whole = "\n".join(texts)
    if texts and texts[0].split() != "Тихий сад Анна Ключевская".split():
        problems.append("title page reads %r" % texts[0].strip())
    expected_order = ["ГЛАВА I", "Тихий сад у реки", "Утром Анна вышла в сад.", "Ёжик",
                      "Подчёркнуто", "Сад помнит всех", "Первый пункт", "Вложенный пункт", "Раз",
                      "Два", "Справа, после разрыва страницы.", "ГЛАВА II", "Дождь",
                      "Абзац 1:", "Абзац 12:"]
    position = -1
    flat = re.sub(r"\s+", " ", whole)
    for needed in expected_order:
        found = flat.find(needed, position + 1)
        if found < 0:
            problems.append("text %r missing or out of order" % needed)
        else:
            position = found
    for n, text in enumerate(texts[1:], start=1):
        lines = [l.strip() for l in text.splitlines() if l.strip()]
        if not lines or lines[-1] != str(n):
            problems.append("page %d footer reads %r, want %d" % (n + 1, lines[-1:] or None, n))
        if not lines or lines[0] != "Тихий сад":
            problems.append("page %d header reads %r" % (n + 1, lines[:1]))
    for problem in problems:
        print("  PROBLEM:", problem)
    print("%s: %d pages, %d fonts, %s" % (path, pages, len(fonts),
                                         "ok" if not problems else "FAILED"))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
