"""An independent reader and writer of the ".mrv" project file, written from the description of
the format alone (container, sections, ZIP archives, the project folder's JSON files), not from
the program's code. Needs python3 and its `cryptography` module.

The project key is the program's own setting: the environment variable MORVANE_PROJECT_KEY
(64 hexadecimal digits). The checker never holds a key of its own.
"""

import io
import json
import os
import re
import struct
import warnings
import zipfile
import zlib

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

MAGIC = b"MRV\x00\x0d\x0a\x1a\x0a"
HEADER_SIZE = 12
TABLE_END = 20
NONCE = 12
TAG = 16
LIMIT = 1 << 30
BLOCK_TYPES = ["chapterLabel", "heading", "paragraph", "blockquote", "unorderedListItem",
               "orderedListItem"]


class FormatProblem(Exception):
    pass


def project_key():
    text = os.environ.get("MORVANE_PROJECT_KEY", "").strip()
    if not re.fullmatch(r"[0-9a-fA-F]{64}", text):
        raise SystemExit("set MORVANE_PROJECT_KEY to the 64 hexadecimal digits the program uses")
    return bytes.fromhex(text)


# ---- container ---------------------------------------------------------------------------------

def header(version=2, algorithm=1, reserved=0):
    return MAGIC + struct.pack("<HBB", version, algorithm, reserved)


def seal(archive, key, aad):
    nonce = os.urandom(NONCE)
    return nonce + AESGCM(key).encrypt(nonce, archive, aad)


def open_section(section, key, aad):
    if len(section) < NONCE + TAG:
        raise FormatProblem("section shorter than 28 bytes")
    return AESGCM(key).decrypt(section[:NONCE], section[NONCE:], aad)


def read_container(data, key):
    """Answers {"version", "reserved", "content": archive bytes, "history": archive bytes or
    None}; raises FormatProblem for anything the format does not allow."""
    if len(data) < 40:
        raise FormatProblem("file shorter than 40 bytes")
    if data[:8] != MAGIC:
        raise FormatProblem("magic is %r" % data[:8])
    version, algorithm, reserved = struct.unpack_from("<HBB", data, 8)
    if version not in (1, 2):
        raise FormatProblem("version %d" % version)
    if algorithm != 1:
        raise FormatProblem("algorithm %d" % algorithm)
    head = data[:HEADER_SIZE]
    if version == 1:
        return {"version": 1, "reserved": reserved,
                "content": open_section(data[HEADER_SIZE:], key, head), "history": None}
    (length,) = struct.unpack_from("<q", data, HEADER_SIZE)
    if length < 0 or TABLE_END + length > len(data):
        raise FormatProblem("content length %d does not fit a file of %d bytes" % (length, len(data)))
    content = data[TABLE_END:TABLE_END + length]
    history = data[TABLE_END + length:]
    return {"version": 2, "reserved": reserved,
            "content": open_section(content, key, head + b"\x00"),
            "history": open_section(history, key, head + b"\x01")}


def write_container(content_zip, history_zip, key, head=None):
    head = head or header()
    content = seal(content_zip, key, head + b"\x00")
    history = seal(history_zip, key, head + b"\x01")
    return head + struct.pack("<q", len(content)) + content + history


def write_container_v1(archive, key):
    head = header(version=1)
    return head + seal(archive, key, head)


# ---- ZIP archives ------------------------------------------------------------------------------

def path_problem(path):
    if not path or path.startswith("/") or "\\" in path:
        return True
    return any(part in ("", "..") for part in path.split("/"))


def is_history(path):
    return path == ".git" or path.startswith(".git/")


def read_archive(archive, problems, where, strict=True):
    """The entries of an archive as an ordered list of (path, bytes); every departure from the
    format is added to `problems`. `strict` holds the archive to what the program writes."""
    entries = []
    total = 0
    with zipfile.ZipFile(io.BytesIO(archive)) as z:
        names = [i.filename for i in z.infolist()]
        if len(set(names)) != len(names) and strict:
            problems.append("%s: duplicate entry names" % where)
        for info in z.infolist():
            if info.is_dir():
                if strict:
                    problems.append("%s: directory entry %s" % (where, info.filename))
                continue
            name = info.filename
            if info.flag_bits & 0x1:
                problems.append("%s: %s is encrypted at ZIP level" % (where, name))
            if strict and info.compress_type != zipfile.ZIP_DEFLATED:
                problems.append("%s: %s uses compression method %d, not deflate"
                                % (where, name, info.compress_type))
            if any(ord(c) > 127 for c in name) and not info.flag_bits & 0x800:
                problems.append("%s: %r has non-ASCII name without the UTF-8 flag" % (where, name))
            if path_problem(name):
                problems.append("%s: path %r breaks the path rules" % (where, name))
            total += info.file_size
            if total > LIMIT:
                problems.append("%s: more than 1 GiB unpacked" % where)
            data = z.read(info)  # checks the CRC
            if zlib.crc32(data) & 0xffffffff != info.CRC:
                problems.append("%s: CRC of %s" % (where, name))
            entries.append((name, data))
    return entries


def write_archive(entries, method=zipfile.ZIP_DEFLATED, directories=(), streamed=False,
                  zip64=False):
    """A ZIP of (path, bytes) in the given order, with optional directory entries first, data
    descriptors (`streamed`) or ZIP64 records."""
    buffer = io.BytesIO()

    class Unseekable(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            return buffer.write(b)

    target = Unseekable() if streamed else buffer
    with warnings.catch_warnings(), zipfile.ZipFile(target, "w", compression=method) as z:
        warnings.simplefilter("ignore")  # a name given twice is one of the variations
        for folder in directories:
            z.writestr(zipfile.ZipInfo(folder.rstrip("/") + "/"), b"")
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 14, 3, 0, 0))
            info.compress_type = method
            if zip64 or streamed:
                with z.open(info, "w", force_zip64=zip64) as stream:
                    stream.write(data)
            else:
                z.writestr(info, data)
    return buffer.getvalue()


# ---- JSON files --------------------------------------------------------------------------------

def canonical_text(value):
    """The text form of every JSON file of a project: two-space indentation, ": " between key and
    value, non-ASCII characters as themselves, one line feed at the end."""
    return (json.dumps(value, ensure_ascii=False, indent=2) + "\n").encode("utf-8")


def compact_text(value):
    """The text form of the panel layout ("ui/panel.json"): no spaces, no line feed at the end."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def load_json(data, problems, where):
    try:
        value = json.loads(data.decode("utf-8"), object_pairs_hook=list)
    except (UnicodeDecodeError, ValueError) as error:
        problems.append("%s: not UTF-8 JSON (%s)" % (where, error))
        return None
    plain = json.loads(data.decode("utf-8"))
    if where == "ui/panel.json":
        if data != compact_text(plain):
            problems.append("%s: text form differs from compact UTF-8 JSON without a final "
                            "line feed" % where)
    elif data != canonical_text(plain):
        problems.append("%s: text form differs from two-space indented UTF-8 JSON with a final "
                        "line feed" % where)
    return value


def keys(pairs):
    return [k for k, _ in pairs] if isinstance(pairs, list) else None


def as_dict(pairs):
    if isinstance(pairs, list) and all(isinstance(p, tuple) for p in pairs):
        return {k: v for k, v in pairs}
    return pairs


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def utf16_key(text):
    return text.encode("utf-16-be")


def check_chapter(data, chapter_id, problems):
    where = "content/documents/%s.json" % chapter_id
    pairs = load_json(data, problems, where)
    if pairs is None:
        return None
    if keys(pairs) != ["schemaVersion", "id", "type", "title", "blocks", "annotations"]:
        problems.append("%s: chapter keys %s" % (where, keys(pairs)))
    doc = as_dict(pairs)
    if doc.get("schemaVersion") != 1 or doc.get("type") != "chapter":
        problems.append("%s: schemaVersion/type" % where)
    if doc.get("id") != chapter_id:
        problems.append("%s: id %r differs from its file name" % (where, doc.get("id")))
    if not isinstance(doc.get("title"), str):
        problems.append("%s: title is not a string" % where)
    if doc.get("annotations") != []:
        problems.append("%s: annotations is not an empty list" % where)
    block_ids = set()
    for b, block_pairs in enumerate(doc.get("blocks") or []):
        at = "%s block %d" % (where, b)
        if keys(block_pairs) != ["id", "type", "metadata", "content"]:
            problems.append("%s: block keys %s" % (at, keys(block_pairs)))
            continue
        block = as_dict(block_pairs)
        if not isinstance(block["id"], str) or not block["id"]:
            problems.append("%s: id" % at)
        if block["id"] in block_ids:
            problems.append("%s: block id %s used twice" % (at, block["id"]))
        block_ids.add(block["id"])
        if block["type"] not in BLOCK_TYPES:
            problems.append("%s: type %r" % (at, block["type"]))
        if not isinstance(block["metadata"], list):
            problems.append("%s: metadata is not an object" % at)
        if not isinstance(block["content"], list) or not block["content"]:
            problems.append("%s: content is not a non-empty list" % at)
            continue
        for r, run_pairs in enumerate(block["content"]):
            rat = "%s run %d" % (at, r)
            if keys(run_pairs) != ["text", "marks", "metadata"]:
                problems.append("%s: run keys %s" % (rat, keys(run_pairs)))
                continue
            run = as_dict(run_pairs)
            marks = run["marks"]
            if not isinstance(run["text"], str):
                problems.append("%s: text" % rat)
            if not isinstance(marks, list) or not all(isinstance(m, str) for m in marks):
                problems.append("%s: marks" % rat)
            elif marks != sorted(set(marks), key=utf16_key):
                problems.append("%s: marks %s not sorted by UTF-16 code units" % (rat, marks))
            if not isinstance(run["metadata"], list):
                problems.append("%s: metadata is not an object" % rat)
    return json.loads(data.decode("utf-8"))


def iso_utc(text):
    return isinstance(text, str) and re.fullmatch(
        r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|\+00:00)", text) is not None


def check_real_numbers(data, names, problems, where):
    """Sizes are written as real numbers, always with a fractional part."""
    text = data.decode("utf-8")
    for name in names:
        for match in re.finditer(r'"%s": (-?[0-9.eE+-]+)' % name, text):
            if not re.search(r"[.eE]", match.group(1)):
                problems.append("%s: %s written as %s, without a fractional part"
                                % (where, name, match.group(1)))


def check_page(page, problems):
    if keys(page) != ["units", "widthMm", "heightMm", "margins"]:
        problems.append("manifest.json: page keys %s" % keys(page))
        return
    page = as_dict(page)
    if page["units"] not in ("millimeters", "centimeters", "inches", "points"):
        problems.append("manifest.json: page units %r" % page["units"])
    if keys(page["margins"]) != ["topMm", "bottomMm", "leftMm", "rightMm"]:
        problems.append("manifest.json: margins keys %s" % keys(page["margins"]))
    for value in [page["widthMm"], page["heightMm"]] + [v for _, v in page["margins"]]:
        if not isinstance(value, float):
            problems.append("manifest.json: page size %r is not a real number" % value)


def check_appearance(appearance, problems):
    expected = ["workspace", "page", "width", "canvasMode", "showPageBoundaries",
                "highlightCharacters", "typography"]
    if keys(appearance) != expected:
        problems.append("manifest.json: appearance keys %s" % keys(appearance))
        return
    a = as_dict(appearance)
    names = {"workspace": ("neutral", "warm", "dark"), "page": ("white", "cream"),
             "width": ("narrow", "standard", "wide"), "canvasMode": ("classic", "continuous")}
    for key, allowed in names.items():
        if a[key] not in allowed:
            problems.append("manifest.json: appearance %s %r" % (key, a[key]))
    for key in ("showPageBoundaries", "highlightCharacters"):
        if not isinstance(a[key], bool):
            problems.append("manifest.json: appearance %s is not a boolean" % key)
    ranges = [("fontSizePt", 9, 24), ("lineHeight", 1, 2), ("paragraphSpacingPt", 0, 36),
              ("letterSpacingEm", -0.02, 0.12)]
    if keys(a["typography"]) != [name for name, _, _ in ranges]:
        problems.append("manifest.json: typography keys %s" % keys(a["typography"]))
        return
    t = as_dict(a["typography"])
    for name, low, high in ranges:
        if not isinstance(t[name], float) or not low <= t[name] <= high:
            problems.append("manifest.json: typography %s %r" % (name, t[name]))


def check_manifest(data, problems):
    pairs = load_json(data, problems, "manifest.json")
    if pairs is None:
        return {}
    expected = ["format", "schemaVersion", "projectId", "title", "author", "createdAt",
                "modifiedAt", "entryDocumentId", "page", "appearance", "versionControl"]
    found = keys(pairs)
    if found[:len(expected)] != expected or any(k != "cover" for k in found[len(expected):]):
        problems.append("manifest.json: keys %s" % found)
    m = as_dict(pairs)
    if m.get("format") != "morvane-project" or m.get("schemaVersion") != 1:
        problems.append("manifest.json: format/schemaVersion")
    for key in ("projectId", "title", "author", "entryDocumentId"):
        if not isinstance(m.get(key), str):
            problems.append("manifest.json: %s is not a string" % key)
    for key in ("createdAt", "modifiedAt"):
        if not iso_utc(m.get(key)):
            problems.append("manifest.json: %s %r is not ISO-8601 UTC" % (key, m.get(key)))
    if "page" in m:
        check_page(m["page"], problems)
        check_real_numbers(data, ["widthMm", "heightMm", "topMm", "bottomMm", "leftMm",
                                  "rightMm"], problems, "manifest.json")
    if "appearance" in m:
        check_appearance(m["appearance"], problems)
    vc = m.get("versionControl")
    if keys(vc) != ["provider", "engine", "nativeEngine", "repositoryPath", "initialBranch",
                    "createdWith"]:
        problems.append("manifest.json: versionControl keys %s" % keys(vc))
    else:
        vc = as_dict(vc)
        if (vc["provider"], vc["nativeEngine"], vc["repositoryPath"], vc["initialBranch"]) != \
                ("git", "libgit2", ".git", "main"):
            problems.append("manifest.json: versionControl values %s" % vc)
    if "cover" in m and m["cover"] is not None and keys(m["cover"]) != ["path", "thumbnailPath"]:
        problems.append("manifest.json: cover %s" % m["cover"])
    return json.loads(data.decode("utf-8"))


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def check_bundle(content, history, problems):
    """Checks the project folder's files; answers the decoded manifest and chapters."""
    files = dict(content)
    for path, _ in content:
        if is_history(path):
            problems.append("content section holds history path %s" % path)
    for path, _ in history or []:
        if not is_history(path):
            problems.append("history section holds %s" % path)
    if "meta/history-cache.json" in files:
        problems.append("meta/history-cache.json was packed")
    if "manifest.json" not in files:
        problems.append("no manifest.json")
        return {}, {}
    manifest = check_manifest(files["manifest.json"], problems)
    order_pairs = load_json(files.get("content/order.json", b"{}"), problems, "content/order.json")
    order = as_dict(order_pairs) if order_pairs else {}
    if keys(order_pairs) != ["schemaVersion", "documents"] or order.get("schemaVersion") != 1:
        problems.append("content/order.json: keys %s" % keys(order_pairs))
    chapters = {}
    for chapter_id in order.get("documents", []):
        if not isinstance(chapter_id, str):
            problems.append("content/order.json: %r is not a chapter id" % chapter_id)
            continue
        path = "content/documents/%s.json" % chapter_id
        if path not in files:
            problems.append("order names %s but %s is missing" % (chapter_id, path))
            continue
        chapters[chapter_id] = check_chapter(files[path], chapter_id, problems)
    for path in files:
        if path.startswith("content/documents/") and \
                path[len("content/documents/"):-5] not in order.get("documents", []):
            problems.append("%s is not in the order" % path)
    if manifest.get("entryDocumentId") not in chapters:
        problems.append("manifest.json: entryDocumentId %r names no chapter"
                        % manifest.get("entryDocumentId"))
    migrations = files.get("meta/migrations.json")
    if migrations is not None:
        m = load_json(migrations, problems, "meta/migrations.json")
        if keys(m) != ["containerVersion", "schemaVersion", "applied"]:
            problems.append("meta/migrations.json: keys %s" % keys(m))
    cover = manifest.get("cover")
    if cover:
        for key, size in (("path", (900, 1350)), ("thumbnailPath", (240, 360))):
            picture = files.get(cover[key])
            if picture is None:
                problems.append("cover %s %s is not in the file" % (key, cover[key]))
            elif png_size(picture) != size:
                problems.append("cover %s is %s, not %s" % (cover[key], png_size(picture), size))
    for path, data in content:
        if path.endswith(".json") and path not in ("manifest.json", "content/order.json",
                                                   "meta/migrations.json") \
                and not path.startswith("content/documents/"):
            load_json(data, problems, path)
    return manifest, chapters


def read_project(path, key):
    """Reads and checks a project file; answers (problems, manifest, chapters, content entries,
    history entries)."""
    problems = []
    with open(path, "rb") as f:
        data = f.read()
    sections = read_container(data, key)
    if sections["version"] != 2:
        problems.append("written as version %d, not 2" % sections["version"])
    if sections["reserved"] != 0:
        problems.append("reserved byte written as %d" % sections["reserved"])
    content = read_archive(sections["content"], problems, "content section")
    history = read_archive(sections["history"], problems, "history section") \
        if sections["history"] is not None else []
    manifest, chapters = check_bundle(content, history, problems)
    return problems, manifest, chapters, content, history
