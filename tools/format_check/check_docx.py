#!/usr/bin/env python3
"""Checks the Word exchange from outside (needs LibreOffice's `soffice` on the PATH):

  check_docx.py export OUT.docx      holds an exported file against the package the export must
                                     write, then has LibreOffice read it (to .odt and text) and
                                     looks for what must survive there
  check_docx.py import DRIVER FOLDER has LibreOffice write .docx files from HTML and flat ODT
                                     written here,
                                     imports each through DRIVER import-docx and checks the
                                     chapter; the .docx files are left in FOLDER

  check_docx.py roundtrip DRIVER BOOK.mrv
                                     exports the book, imports it again (as written and after
                                     LibreOffice saved it again) and compares block by block

The exported file is made with `morvane_format_driver export-docx BOOK.mrv OUT.docx` from the
book of `morvane_format_driver make-book`.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PR = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
ODF_TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
ODF_STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0"
ODF_FO = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
ODF_OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
XLINK = "http://www.w3.org/1999/xlink"


def w(name):
    return "{%s}%s" % (W, name)


def attr(element, name):
    return None if element is None else element.get(w(name))


def soffice(source, target_format, folder):
    subprocess.run(["soffice", "--headless", "--convert-to", target_format, "--outdir", folder,
                    source], check=True, capture_output=True, timeout=180)
    base = os.path.splitext(os.path.basename(source))[0]
    extension = target_format.split(":")[0]
    return os.path.join(folder, base + "." + extension)


# ---- export ------------------------------------------------------------------------------------

STYLES = {
    "Normal": ("Normal", None), "Heading1": ("heading 1", "Normal"),
    "Heading2": ("heading 2", "Normal"), "Heading3": ("heading 3", "Normal"),
    "Heading4": ("heading 4", "Normal"), "Subtitle": ("Subtitle", "Normal"),
    "Caption": ("Caption", None), "Quote": ("Quote", "Normal"),
    "CodeBlock": ("Code Block", None), "Footnote": ("Footnote Text", None),
    "ListBullet": ("List Bullet", None), "ListNumber": ("List Number", None),
    "ListDash": ("List Dash", None), "ListNumberAlpha": ("List Number Alpha", None),
    "ListNumberRoman": ("List Number Roman", None),
}
LIST_STYLE_NUMBERING = {"ListBullet": "1", "ListNumber": "2", "ListDash": "3",
                        "ListNumberAlpha": "4", "ListNumberRoman": "5"}
NUMBERING = {"1": ("bullet", "•", "Symbol"), "2": ("decimal", "%{}.", None),
             "3": ("bullet", "-", "Courier New"), "4": ("lowerLetter", "%{})", None),
             "5": ("upperRoman", "%{}.", None)}


# The element sequences of the WordprocessingML schema that the export writes into: Word refuses
# (as "unreadable content") parts whose children stand out of this order, where LibreOffice reads
# them all the same.
SEQUENCES = {
    "rPr": "rStyle rFonts b bCs i iCs caps smallCaps strike dstrike outline shadow emboss imprint "
           "noProof snapToGrid vanish webHidden color spacing w kern position sz szCs highlight u "
           "effect bdr shd fitText vertAlign rtl cs em lang eastAsianLayout specVanish oMath",
    "pPr": "pStyle keepNext keepLines pageBreakBefore framePr widowControl numPr "
           "suppressLineNumbers pBdr shd tabs suppressAutoHyphens kinsoku wordWrap overflowPunct "
           "topLinePunct autoSpaceDE autoSpaceDN bidi adjustRightInd snapToGrid spacing ind "
           "contextualSpacing mirrorIndents suppressOverlap jc textDirection textAlignment "
           "textboxTightWrap outlineLvl divId cnfStyle rPr sectPr pPrChange",
    "style": "name aliases basedOn next link autoRedefine hidden uiPriority semiHidden "
             "unhideWhenUsed qFormat locked personal personalCompose personalReply rsid pPr rPr "
             "tblPr trPr tcPr tblStylePr",
    "lvl": "start numFmt lvlRestart pStyle isLgl suff lvlText lvlPicBulletId legacy lvlJc pPr rPr",
    "abstractNum": "nsid multiLevelType tmpl name styleLink numStyleLink lvl",
    "num": "abstractNumId lvlOverride",
    "numPr": "ilvl numId numberingChange ins",
    "sectPr": "headerReference footerReference footnotePr endnotePr type pgSz pgMar paperSrc "
              "pgBorders lnNumType pgNumType cols formProt vAlign noEndnote titlePg textDirection "
              "bidi rtlGutter docGrid printerSettings sectPrChange",
    "docDefaults": "rPrDefault pPrDefault",
    "styles": "docDefaults latentStyles style",
    "numbering": "numPicBullet abstractNum num numIdMacAtCleanup",
    "r": "rPr",
}


def check_sequences(root, part, problems):
    for element in root.iter():
        local = element.tag.split("}")[-1]
        order = SEQUENCES.get(local)
        if order is None or not element.tag.startswith("{%s}" % W):
            continue
        order = order.split()
        children = [c.tag.split("}")[-1] for c in element if c.tag.startswith("{%s}" % W)]
        if local == "r":  # rPr, when there, comes first
            if "rPr" in children and children.index("rPr") != 0:
                problems.append("%s: rPr is not the run's first child" % part)
            continue
        if local == "numbering" or local == "styles":
            ranks = [order.index(c) for c in children if c in order]
        else:
            unknown = [c for c in children if c not in order]
            if unknown:
                problems.append("%s: %s holds %s, which the schema does not place there"
                                % (part, local, unknown))
            ranks = [order.index(c) for c in children if c in order]
        if ranks != sorted(ranks):
            problems.append("%s: children of %s out of schema order: %s" % (part, local, children))
    body = root.find(w("body"))
    if body is not None and len(body) and body[-1].tag != w("sectPr"):
        problems.append("%s: the body does not end with its section properties" % part)


def check_package(path, problems):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        for name in ("[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                     "word/document.xml", "word/styles.xml", "word/numbering.xml"):
            if name not in names:
                problems.append("part %s is missing" % name)
        if any(n.startswith("docProps/") for n in names):
            problems.append("the export writes document properties: %s"
                            % [n for n in names if n.startswith("docProps/")])
        if z.testzip() is not None:
            problems.append("CRC of %s" % z.testzip())
        parts = {n: ET.fromstring(z.read(n)) for n in names if n.endswith((".xml", ".rels"))}
    for part in ("word/document.xml", "word/styles.xml", "word/numbering.xml"):
        if part in parts:
            check_sequences(parts[part], part, problems)
    types = parts.get("[Content_Types].xml")
    overrides = {o.get("PartName"): o.get("ContentType")
                 for o in types.iter("{%s}Override" % CT)} if types is not None else {}
    for part in ("word/document.xml", "word/styles.xml", "word/numbering.xml"):
        if "/" + part not in overrides:
            problems.append("[Content_Types].xml does not name /%s" % part)
    check_styles(parts.get("word/styles.xml"), problems)
    check_numbering(parts.get("word/numbering.xml"), problems)
    rels = parts.get("word/_rels/document.xml.rels")
    links = {r.get("Id"): r for r in rels.iter("{%s}Relationship" % PR)} if rels is not None else {}
    document = parts.get("word/document.xml")
    return check_document(document, links, problems)


def check_styles(styles, problems):
    if styles is None:
        return
    defaults = styles.find(w("docDefaults"))
    fonts = defaults.find(".//%s" % w("rFonts")) if defaults is not None else None
    size = defaults.find(".//%s" % w("sz")) if defaults is not None else None
    spacing = defaults.find(".//%s" % w("spacing")) if defaults is not None else None
    if fonts is None or (attr(fonts, "ascii"), attr(fonts, "hAnsi")) != \
            ("Times New Roman", "Times New Roman"):
        problems.append("default run font is not Times New Roman")
    if attr(size, "val") != "24":
        problems.append("default size %s" % attr(size, "val"))
    if spacing is None or (attr(spacing, "after"), attr(spacing, "line"),
                           attr(spacing, "lineRule")) != ("0", "240", "auto"):
        problems.append("default paragraph spacing %s"
                        % (None if spacing is None else spacing.attrib))
    found = {attr(s, "styleId"): s for s in styles.iter(w("style"))}
    for style_id, (name, following) in STYLES.items():
        style = found.get(style_id)
        if style is None:
            problems.append("style %s is missing" % style_id)
            continue
        if attr(style, "type") != "paragraph":
            problems.append("style %s is not a paragraph style" % style_id)
        if attr(style.find(w("name")), "val") != name:
            problems.append("style %s is named %s" % (style_id, attr(style.find(w("name")), "val")))
        if style.find(w("qFormat")) is None:
            problems.append("style %s is not a quick style" % style_id)
        if style_id != "Normal" and attr(style.find(w("basedOn")), "val") != "Normal":
            problems.append("style %s is not based on Normal" % style_id)
        if attr(style.find(w("next")), "val") != following:
            problems.append("style %s: next %s" % (style_id, attr(style.find(w("next")), "val")))
        if style_id in LIST_STYLE_NUMBERING:
            num = style.find(".//%s/%s" % (w("numPr"), w("numId")))
            lvl = style.find(".//%s/%s" % (w("numPr"), w("ilvl")))
            if attr(num, "val") != LIST_STYLE_NUMBERING[style_id] or \
                    (lvl is not None and attr(lvl, "val") != "0"):
                problems.append("style %s numbering %s" % (style_id, attr(num, "val")))
    heading1 = found.get("Heading1")
    if heading1 is not None:
        outline = heading1.find(".//%s" % w("outlineLvl"))
        if attr(outline, "val") != "0":
            problems.append("Heading1 outline level %s" % attr(outline, "val"))


def check_numbering(numbering, problems):
    if numbering is None:
        return
    abstracts = {attr(a, "abstractNumId"): a for a in numbering.iter(w("abstractNum"))}
    nums = {attr(n, "numId"): attr(n.find(w("abstractNumId")), "val")
            for n in numbering.iter(w("num"))}
    for num_id, (fmt, text, font) in NUMBERING.items():
        abstract_id = nums.get(num_id)
        if abstract_id != str(int(num_id) - 1):
            problems.append("numbering %s refers to abstract %s" % (num_id, abstract_id))
            continue
        levels = abstracts[abstract_id].findall(w("lvl"))
        if [attr(l, "ilvl") for l in levels] != [str(i) for i in range(9)]:
            problems.append("numbering %s levels %s" % (num_id, [attr(l, "ilvl") for l in levels]))
        for level in levels:
            n = int(attr(level, "ilvl"))
            want_text = text.format(n + 1) if "{}" in text else text
            ind = level.find(".//%s" % w("ind"))
            got = (attr(level.find(w("start")), "val"), attr(level.find(w("numFmt")), "val"),
                   attr(level.find(w("lvlText")), "val"), attr(level.find(w("lvlJc")), "val"),
                   attr(ind, "left"), attr(ind, "hanging"))
            want = ("1", fmt, want_text, "left", str(720 + 360 * n), "360")
            if got != want:
                problems.append("numbering %s level %d: %s, want %s" % (num_id, n, got, want))
            if font:
                fonts = level.find(".//%s" % w("rFonts"))
                if attr(fonts, "ascii") != font:
                    problems.append("numbering %s level %d bullet font %s"
                                    % (num_id, n, attr(fonts, "ascii")))


def check_document(document, links, problems):
    """Answers the paragraphs as (style, alignment, page break before, text, run looks)."""
    if document is None:
        return []
    body = document.find(w("body"))
    section = body.find(w("sectPr"))
    size = section.find(w("pgSz")) if section is not None else None
    margins = section.find(w("pgMar")) if section is not None else None
    if (attr(size, "w"), attr(size, "h")) != ("12240", "15840"):
        problems.append("page size %s" % (None if size is None else size.attrib))
    if margins is None or [attr(margins, k) for k in ("top", "right", "bottom", "left", "header",
                                                      "footer")] != ["1440"] * 4 + ["720"] * 2:
        problems.append("page margins %s" % (None if margins is None else margins.attrib))
    paragraphs = []
    pending_break = False
    for p in body.findall(w("p")):
        runs = p.findall(".//%s" % w("r"))
        if runs and all(r.find(w("br")) is not None and attr(r.find(w("br")), "type") == "page"
                        and r.find(w("t")) is None for r in runs):
            pending_break = True
            continue
        ppr = p.find(w("pPr"))
        style = attr(ppr.find(w("pStyle")), "val") if ppr is not None else None
        jc = attr(ppr.find(w("jc")), "val") if ppr is not None else None
        if ppr is not None and style is None and jc is None and ppr.find(w("numPr")) is None:
            problems.append("paragraph properties written for a plain left paragraph")
        if style == "Normal":
            problems.append("Normal written as an explicit style id")
        looks = []
        for child in p:
            if child.tag == w("hyperlink"):
                rel = links.get(child.get("{%s}id" % R))
                if rel is None or rel.get("TargetMode") != "External":
                    problems.append("hyperlink %s has no external relationship"
                                    % child.get("{%s}id" % R))
                for r in child.findall(w("r")):
                    rpr = r.find(w("rPr"))
                    if rpr is None or rpr.find(w("u")) is None or \
                            rpr.find(w("color")) is None:
                        problems.append("link run is not underlined and coloured")
                    looks.append(("link", rel.get("Target") if rel is not None else None,
                                  "".join(t.text or "" for t in r.iter(w("t")))))
            elif child.tag == w("r"):
                rpr = child.find(w("rPr"))
                flags = []
                if rpr is not None:
                    for tag in ("b", "i", "u", "strike"):
                        if rpr.find(w(tag)) is not None:
                            flags.append(tag)
                    va = attr(rpr.find(w("vertAlign")), "val")
                    if va:
                        flags.append(va)
                    for tag in ("color", "highlight"):
                        if rpr.find(w(tag)) is not None:
                            flags.append("%s=%s" % (tag, attr(rpr.find(w(tag)), "val")))
                looks.append((",".join(flags), "".join(t.text or "" for t in child.iter(w("t")))))
        text = "".join(t.text or "" for t in p.iter(w("t")))
        paragraphs.append({"style": style or "Normal", "jc": jc or "left",
                           "break": pending_break, "text": text, "looks": looks,
                           "ilvl": attr(p.find(".//%s/%s" % (w("numPr"), w("ilvl"))), "val")})
        pending_break = False
    return paragraphs


def check_exported_book(paragraphs, problems):
    """What the book of `make-book` must look like in the package."""
    by_text = {p["text"]: p for p in paragraphs}

    def need(text, **want):
        p = by_text.get(text)
        if p is None:
            problems.append("paragraph %r is missing" % text)
            return
        for key, value in want.items():
            if p[key] != value:
                problems.append("paragraph %r: %s is %r, want %r" % (text, key, p[key], value))

    need("ГЛАВА I", style="Subtitle", jc="center", **{"break": False})
    need("Тихий сад у реки", style="Heading1")
    need("«Сад помнит всех, кто в нём гулял», — говорила бабушка.", style="Quote")
    need("Первый пункт", style="ListBullet", ilvl=None)
    need("Вложенный пункт", style="ListBullet", ilvl="1")
    need("Раз", style="ListNumber")
    need("Справа, после разрыва страницы.", jc="right", **{"break": True})
    need("ГЛАВА II", style="Subtitle", **{"break": True})
    label = by_text.get("ГЛАВА I")
    if label and not all("b" in look[0].split(",") for look in label["looks"]):
        problems.append("chapter label runs are not all bold")
    rich = next((p for p in paragraphs if p["text"].startswith("Подчёркнуто")), None)
    if rich is None:
        problems.append("the formatted paragraph is missing")
        return
    if rich["jc"] != "center":
        problems.append("formatted paragraph alignment %s" % rich["jc"])
    looks = {look[-1]: look for look in rich["looks"]}
    for text, flag in (("Подчёркнуто", "u"), ("зачёркнуто", "strike"), ("красным", "color=C00000"),
                       ("жёлтым", "highlight=yellow")):
        if flag not in looks.get(text, ("",))[0].split(","):
            problems.append("run %r lacks %s: %s" % (text, flag, looks.get(text)))
    subscripts = [l for l in rich["looks"] if "subscript" in l[0]]
    superscripts = [l for l in rich["looks"] if "superscript" in l[0]]
    if len(subscripts) != 1 or len(superscripts) != 1:
        problems.append("sub/superscript runs: %s %s" % (subscripts, superscripts))
    link = [l for l in rich["looks"] if l[0] == "link"]
    if not link or link[0][1] != "https://example.org/сад" or link[0][2] != "ссылка на сайт":
        problems.append("hyperlink: %s" % link)
    body = next((p for p in paragraphs if p["text"].startswith("Утром Анна")), None)
    if body is None or body["jc"] != "both":
        problems.append("justified paragraph: %s" % (body and body["jc"]))


def check_in_libreoffice(path, problems):
    with tempfile.TemporaryDirectory() as folder:
        odt = soffice(path, "odt", folder)
        text_file = soffice(path, "txt:Text (encoded):UTF8", folder)
        with open(text_file, encoding="utf-8-sig") as f:
            text = f.read()
        for needed in ("ГЛАВА I", "Тихий сад у реки", "Ёжик", "ссылка на сайт", "Вложенный пункт",
                       "Абзац 12: дождь"):
            if needed not in text:
                problems.append("LibreOffice's text lacks %r" % needed)
        if text.find("ГЛАВА I") > text.find("ГЛАВА II"):
            problems.append("LibreOffice's text has the chapters out of order")
        with zipfile.ZipFile(odt) as z:
            content = ET.fromstring(z.read("content.xml"))
        check_odt(content, problems)


def odt_styles(content):
    """The automatic styles of an .odt: name → (parent, properties)."""
    styles = {}
    for style in content.iter("{%s}style" % ODF_STYLE):
        props = {}
        for child in style:
            for key, value in child.attrib.items():
                props[key.split("}")[1]] = value
        styles[style.get("{%s}name" % ODF_STYLE)] = (style.get("{%s}parent-style-name" % ODF_STYLE),
                                                     props)
    return styles


def check_odt(content, problems):
    styles = odt_styles(content)

    def props(name):
        return styles.get(name, (None, {}))[1]

    def parent(name):
        return styles.get(name, (name, {}))[0] or name

    text_of = lambda e: "".join(e.itertext())
    headings = [text_of(h) for h in content.iter("{%s}h" % ODF_TEXT)]
    if "Тихий сад у реки" not in headings:
        problems.append("LibreOffice sees no heading 'Тихий сад у реки' (headings: %s)" % headings)
    lists = [text_of(l) for l in content.iter("{%s}list" % ODF_TEXT)]
    if not any("Первый пункт" in l for l in lists) or not any("Раз" in l for l in lists):
        problems.append("LibreOffice sees no lists: %s" % lists)
    spans = {}
    for span in content.iter("{%s}span" % ODF_TEXT):
        spans[text_of(span)] = props(span.get("{%s}style-name" % ODF_TEXT))
    for text, key, value in (("Трава", "font-weight", "bold"), ("яблони", "font-style", "italic"),
                             ("Подчёркнуто", "text-underline-style", "solid"),
                             ("зачёркнуто", "text-line-through-style", "solid")):
        if spans.get(text, {}).get(key) != value:
            problems.append("LibreOffice: %r has %s=%s" % (text, key, spans.get(text, {}).get(key)))
    links = [(a.get("{%s}href" % XLINK), text_of(a)) for a in content.iter("{%s}a" % ODF_TEXT)]
    if not any(text == "ссылка на сайт" and href and "example.org" in href for href, text in links):
        problems.append("LibreOffice sees no link: %s" % links)
    paragraphs = list(content.iter("{%s}p" % ODF_TEXT)) + list(content.iter("{%s}h" % ODF_TEXT))
    breaks = 0
    for p in paragraphs:
        name = p.get("{%s}style-name" % ODF_TEXT)
        if props(name).get("break-before") == "page":
            breaks += 1
        text = text_of(p)
        if text == "Справа, после разрыва страницы." and props(name).get("text-align") not in \
                ("end", "right"):
            problems.append("LibreOffice: right alignment lost (%s)" % props(name))
        if text.startswith("Подчёркнуто") and props(name).get("text-align") != "center":
            problems.append("LibreOffice: centre alignment lost (%s)" % props(name))
    if breaks < 2:
        problems.append("LibreOffice sees %d page breaks, want 2 or more" % breaks)


def command_export(path):
    problems = []
    paragraphs = check_package(path, problems)
    check_exported_book(paragraphs, problems)
    check_in_libreoffice(path, problems)
    for problem in problems:
        print("  PROBLEM:", problem)
    print("%s: %d paragraphs, %s" % (path, len(paragraphs), "ok" if not problems else "FAILED"))
    return not problems


# ---- import ------------------------------------------------------------------------------------

FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<text:outline-style style:name="Outline"><text:outline-level-style text:level="1" style:num-format="1" style:num-suffix="."/></text:outline-style>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:default-outline-level="1"/>
</office:styles>
<office:automatic-styles>
<style:style style:name="Chapter" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="PB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
<style:style style:name="SUP" style:family="text"><style:text-properties style:text-position="super 58%"/></style:style>
<style:style style:name="SUB" style:family="text"><style:text-properties style:text-position="sub 58%"/></style:style>
<style:style style:name="HL" style:family="text"><style:text-properties fo:background-color="#ffff00"/></style:style>
</office:automatic-styles>
<office:body><office:text>BODY</office:text></office:body></office:document>"""

HTML = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title></head><body>%s</body></html>"""

CASES = {
    "headings_and_marks": (
        "",
        """<h1>Глава о саде</h1><h2>Второй уровень</h2><h3>Третий</h3><h4>Четвёртый</h4>
        <p>Обычный <b>жирный</b> <i>курсив</i> <u>подчёркнутый</u> <s>зачёркнутый</s>
        H<sub>2</sub>O м<sup>2</sup> <span style="color:#C00000">красный</span>
        <span style="background:#FFFF00">выделенный</span>
        <a href="https://example.org/путь">ссылка</a>.</p>
        <p style="text-align:center">По центру</p><p style="text-align:right">Справа</p>
        <p style="text-align:justify">По ширине, и достаточно длинный текст, чтобы его было видно.</p>""",
    ),
    "lists": (
        "",
        """<ul><li>Пункт один</li><li>Пункт два<ul><li>Вложенный</li></ul></li></ul>
        <ol><li>Первый</li><li>Второй</li></ol>
        <ol type="a"><li>альфа</li></ol><ol type="I"><li>Римский</li></ol>""",
    ),
    "tables": (
        "",
        """<table border="1"><tr><td>Имя</td><td>Роль</td><td>Возраст</td></tr>
        <tr><td rowspan="2">Анна</td><td>героиня</td><td>30</td></tr>
        <tr><td>сестра</td><td><p>первая</p><p>вторая</p></td></tr>
        <tr><td colspan="2">объединённая</td><td>x</td></tr></table>""",
    ),
    "titled": (
        "Документ с заголовком",
        """<p>ГЛАВА ПЯТАЯ</p><p>Главарь пришёл.</p><h1>Не заголовок книги</h1>""",
    ),
    "empty": ("", ""),
    # HTML loses page breaks and writes sub- and superscripts as raised text on LibreOffice's
    # way to Word; its own documents keep them.
    "breaks_and_scripts.fodt": (
        None,
        """<text:p>Первый абзац, м<text:span text:style-name="SUP">2</text:span> и
        H<text:span text:style-name="SUB">2</text:span>O, <text:span text:style-name="HL">жёлтым</text:span>.</text:p>
        <text:p text:style-name="PB">После разрыва страницы</text:p>
        <text:p>Строка<text:line-break/>вторая строка</text:p>""",
    ),
    # A paragraph style that starts each of its paragraphs on a new page.
    "style_breaks.fodt": (
        None,
        """<text:p>Пролог.</text:p><text:p text:style-name="Chapter">Глава первая</text:p>
        <text:p>Текст первой главы.</text:p><text:p text:style-name="Chapter">Глава вторая</text:p>""",
    ),
    # LibreOffice's chapter numbering on "Heading 1".
    "numbered_headings.fodt": (
        None,
        """<text:h text:style-name="Heading_20_1" text:outline-level="1">Начало</text:h>
        <text:p>Текст.</text:p>
        <text:h text:style-name="Heading_20_1" text:outline-level="1">Продолжение</text:h>""",
    ),
}


def runs_text(block):
    return "".join(run["text"] for run in block["content"])


def marks_of(block, text):
    for run in block["content"]:
        if run["text"].strip() == text:
            return set(run["marks"])
    return None


def check_import(name, chapter, problems):
    blocks = chapter["blocks"]
    by_text = {runs_text(b).strip(): b for b in blocks}

    def need(text, kind=None, metadata=None):
        block = by_text.get(text)
        if block is None:
            problems.append("%s: no block %r (have %s)" % (name, text, list(by_text)[:12]))
            return None
        if kind and block["type"] != kind:
            problems.append("%s: %r is %s, want %s" % (name, text, block["type"], kind))
        for key, value in (metadata or {}).items():
            if block["metadata"].get(key) != value:
                problems.append("%s: %r metadata %s=%r, want %r"
                                % (name, text, key, block["metadata"].get(key), value))
        return block

    for i, block in enumerate(blocks):
        if block["id"] != "chapter-word-test-block-%d" % i:
            problems.append("%s: block %d has id %s" % (name, i, block["id"]))
    if name == "headings_and_marks":
        if chapter["title"] != "Глава о саде":
            problems.append("%s: title %r" % (name, chapter["title"]))
        for text in ("Глава о саде", "Второй уровень", "Третий", "Четвёртый"):
            need(text, "heading")
        need("По центру", "paragraph", {"textAlign": "center"})
        need("Справа", "paragraph", {"textAlign": "right"})
        need("По ширине, и достаточно длинный текст, чтобы его было видно.", "paragraph",
             {"textAlign": "justify"})
        rich = next((b for b in blocks if runs_text(b).startswith("Обычный")), None)
        if rich is None:
            problems.append("%s: the formatted paragraph is missing" % name)
            return
        for text, wanted in (("жирный", {"bold"}), ("курсив", {"italic"}),
                             ("подчёркнутый", {"underline"}), ("зачёркнутый", {"strikethrough"}),
                             ("2", None), ("красный", {"color:C00000"}),
                             ("выделенный", {"highlight:FFFF00"}),
                             ("ссылка", {"hyperlink:https://example.org/путь"})):
            got = marks_of(rich, text)
            if wanted is not None and got != wanted:
                problems.append("%s: %r marks %s, want %s" % (name, text, got, wanted))
        plain = [r for r in rich["content"] if not r["marks"]]
        for first, second in zip(rich["content"], rich["content"][1:]):
            if first["marks"] == second["marks"]:
                problems.append("%s: adjacent runs with the same marks %r + %r"
                                % (name, first["text"], second["text"]))
        if not plain:
            problems.append("%s: no plain runs" % name)
    elif name == "lists":
        need("Пункт один", "unorderedListItem")
        need("Вложенный", "unorderedListItem", {"indent": 1})
        need("Первый", "orderedListItem")
        need("альфа", "orderedListItem")
        need("Римский", "orderedListItem")
        two = by_text.get("Пункт два")
        if two is not None and "indent" in two["metadata"]:
            problems.append("%s: a first-level item has an indent" % name)
    elif name == "tables":
        rows = [runs_text(b) for b in blocks]
        # The cell merged from above leaves its tab, so the others keep their columns.
        want = ["Имя\tРоль\tВозраст", "Анна\tгероиня\t30", "\tсестра\tпервая\nвторая",
                "объединённая\tx"]
        if rows[:4] != want:
            problems.append("%s: rows %r, want %r" % (name, rows, want))
    elif name == "titled":
        if chapter["title"] != "Документ с заголовком":
            problems.append("%s: title %r" % (name, chapter["title"]))
        need("ГЛАВА ПЯТАЯ", "chapterLabel")
        need("Главарь пришёл.", "paragraph")
    elif name == "breaks_and_scripts.fodt":
        first = blocks[0]
        scripts = [set(r["marks"]) for r in first["content"] if r["text"] == "2"]
        if scripts != [{"superscript"}, {"subscript"}]:
            problems.append("%s: script runs %s" % (name, scripts))
        if marks_of(first, "жёлтым") != {"highlight:FFFF00"}:
            problems.append("%s: highlight %s" % (name, marks_of(first, "жёлтым")))
        need("После разрыва страницы", "paragraph", {"pageBreakBefore": True})
        need("Строка\nвторая строка", "paragraph")
    elif name == "style_breaks.fodt":
        need("Пролог.", "paragraph", {})
        need("Глава первая", None, {"pageBreakBefore": True})
        need("Глава вторая", None, {"pageBreakBefore": True})
        if "pageBreakBefore" in (by_text.get("Текст первой главы.") or {"metadata": {}})["metadata"]:
            problems.append("%s: a page break before the chapter's text" % name)
    elif name == "numbered_headings.fodt":
        need("Начало", "heading")
        need("Продолжение", "heading")
        if chapter["title"] != "Начало":
            problems.append("%s: title %r" % (name, chapter["title"]))
    elif name == "empty":
        if [b["id"] for b in blocks] != ["chapter-word-test-block-0"] or runs_text(blocks[0]):
            problems.append("%s: blocks %s" % (name, blocks))


def command_import(driver, folder):
    ok = True
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, (title, body) in CASES.items():
            source = os.path.join(work, name if name.endswith(".fodt") else name + ".html")
            with open(source, "w", encoding="utf-8") as f:
                f.write(FODT.replace("BODY", body) if title is None else HTML % (title, body))
            docx = soffice(source, "docx:MS Word 2007 XML", folder)
            result = subprocess.run([driver, "import-docx", docx], capture_output=True, text=True,
                                    timeout=120)
            problems = []
            if result.returncode != 0:
                problems.append("%s: import failed: %s" % (name, result.stderr.strip()))
            else:
                check_import(name, json.loads(result.stdout), problems)
            for problem in problems:
                print("  PROBLEM:", problem)
            print("%-24s %s" % (name, "ok" if not problems else "FAILED"))
            ok &= not problems
    return ok


HIGHLIGHT_BACK = {"FFFF00": "FFFF00", "FFD700": "FFFF00", "00FF00": "00FF00", "90EE90": "00FF00",
                  "00FFFF": "00FFFF", "E0FFFF": "00FFFF", "FF00FF": "FF00FF", "FF69B4": "FF00FF",
                  "0000FF": "0000FF", "4169E1": "0000FF", "FF0000": "FF0000", "DC143C": "FF0000",
                  "C0C0C0": "C0C0C0", "D3D3D3": "C0C0C0"}


def expected_import(chapters):
    """What exporting the chapters and importing the file again must give, block by block:
    (type, text, marks, metadata)."""
    blocks = []
    for number, chapter in enumerate(c for c in chapters if c["blocks"]):
        for index, block in enumerate(chapter["blocks"]):
            meta = {}
            kind = block["type"]
            align = block["metadata"].get("textAlign")
            align = "justify" if align == "both" else align
            if align in ("center", "right", "justify"):
                meta["textAlign"] = align
            indent = block["metadata"].get("indent")
            if isinstance(indent, int) and indent > 0 and kind.endswith("ListItem"):
                meta["indent"] = indent
            if block["metadata"].get("pageBreakBefore") is True or (index == 0 and number > 0):
                meta["pageBreakBefore"] = True
            text = "".join(r["text"] for r in block["content"])
            runs = []
            for run in block["content"]:
                marks = set()
                for mark in run["marks"]:
                    if mark.startswith(("note:", "edit:")):
                        continue
                    if mark.startswith("highlight:"):
                        mark = "highlight:" + HIGHLIGHT_BACK.get(mark[10:].upper(), "FFFF00")
                    marks.add(mark)
                if "superscript" in marks:
                    marks.discard("subscript")
                if kind == "chapterLabel":
                    marks.add("bold")
                if runs and runs[-1][1] == marks:
                    runs[-1] = (runs[-1][0] + run["text"], marks)
                else:
                    runs.append((run["text"], marks))
            if kind == "chapterLabel":
                meta["textAlign"] = "center"
                if not re.match(r"^\s*ГЛАВА(\s|$)", text, re.I):
                    kind = "paragraph"
            elif kind == "paragraph" and re.match(r"^\s*ГЛАВА(\s|$)", text, re.I):
                kind = "chapterLabel"
            blocks.append((kind, runs, meta))
    return blocks


def found_import(chapter):
    return [(b["type"], [(r["text"], set(r["marks"])) for r in b["content"]], b["metadata"])
            for b in chapter["blocks"]]


def rename_parts(source, target):
    """The same package with its parts under other names, found through the relationships as
    the packaging standard has it."""
    names = {"word/document.xml": "text/main.xml", "word/styles.xml": "shared/st.xml",
             "word/numbering.xml": "text/num.xml"}
    with zipfile.ZipFile(source) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for name, data in parts.items():
            if name == "_rels/.rels":
                data = data.replace(b"word/document.xml", b"/text/main.xml")
            elif name == "[Content_Types].xml":
                for old, new in names.items():
                    data = data.replace(("/" + old).encode(), ("/" + new).encode())
            elif name == "word/_rels/document.xml.rels":
                data = data.replace(b'"styles.xml"', b'"../shared/st.xml"') \
                    .replace(b'"numbering.xml"', b'"num.xml"')
                name = "text/_rels/main.xml.rels"
            out.writestr(names.get(name, name), data)


def command_roundtrip(driver, book):
    """The book exported, passed through LibreOffice (opened and saved as Word again, as an author
    would) and imported: nothing but what the mapping drops may change."""
    found = subprocess.run([driver, "dump", book], capture_output=True, text=True, timeout=180)
    chapters = json.loads(found.stdout)["chapters"]
    want = expected_import(chapters)
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        exported = os.path.join(folder, "книга.docx")
        subprocess.run([driver, "export-docx", book, exported], check=True, capture_output=True)
        resaved_folder = os.path.join(folder, "resaved")
        resaved = soffice(exported, "docx:MS Word 2007 XML", resaved_folder)
        renamed = os.path.join(folder, "renamed.docx")
        rename_parts(exported, renamed)
        for label, path in (("exported", exported), ("saved again by LibreOffice", resaved),
                            ("parts under other names", renamed)):
            result = subprocess.run([driver, "import-docx", path], capture_output=True, text=True,
                                    timeout=120, check=True)
            got = found_import(json.loads(result.stdout))
            problems = []
            if len(got) != len(want):
                problems.append("%d blocks, want %d" % (len(got), len(want)))
            for index, (g, w_) in enumerate(zip(got, want)):
                if g != w_:
                    problems.append("block %d: %s\n      want %s" % (index, g, w_))
            for problem in problems[:8]:
                print("  PROBLEM:", problem)
            print("%-32s %s" % (label, "ok" if not problems else "FAILED"))
            ok &= not problems
    return ok


def main(argv):
    if len(argv) == 4 and argv[1] == "roundtrip":
        return 0 if command_roundtrip(argv[2], argv[3]) else 1
    if len(argv) == 3 and argv[1] == "export":
        return 0 if command_export(argv[2]) else 1
    if len(argv) == 4 and argv[1] == "import":
        return 0 if command_import(argv[2], argv[3]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
