#!/usr/bin/env python3
"""Fails when a header under src/ declares something outside namespace kv.

Comments, string and character literals and preprocessor lines are set
aside first; what is left outside every `namespace kv` block (nested
namespaces inside it included) must be nothing but forward declarations of
Qt classes (`class QWidget;`), which cannot live in kv. Every header with
anything else is printed with the first such text.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOREIGN = re.compile(r"(?:class|struct)\s+Q\w+\s*;")
KV_BLOCK = re.compile(r"(?<!\w)namespace\s+kv(?:::\w+)*\s*\{")
OTHER_BLOCK = re.compile(r"(?<!\w)namespace(?:\s+[\w:]+)?\s*\{")
RAW = re.compile(r'R"([^(\s]*)\(')


def code_only(text):
    """The text without comments, literals and preprocessor lines."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
        elif text[i] == "R" and RAW.match(text, i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            delimiter = RAW.match(text, i).group(1)
            end = text.find(")" + delimiter + '"', i)
            i = n if end < 0 else end + len(delimiter) + 2
            out.append('""')
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(quote * 2)
        else:
            out.append(text[i])
            i += 1
    code = "".join(out)
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", "", code, flags=re.M)


def outside_kv(text):
    """The code that lies outside every namespace kv block."""
    code = code_only(text)
    outside, blocks, i = [], [], 0
    while i < len(code):
        inside = any(blocks)
        kv = KV_BLOCK.match(code, i) if code[i] == "n" else None
        other = OTHER_BLOCK.match(code, i) if code[i] == "n" and not kv else None
        if kv or other:
            if not inside and other:
                outside.append(other.group(0))
            blocks.append(bool(kv) or inside)
            i = (kv or other).end()
        elif code[i] == "{":
            blocks.append(inside)
            if not inside:
                outside.append("{")
            i += 1
        elif code[i] == "}":
            was_inside = blocks.pop() if blocks else False
            if not was_inside and not any(blocks):
                outside.append("}")
            i += 1
        else:
            if not inside:
                outside.append(code[i])
            i += 1
    rest = FOREIGN.sub(" ", "".join(outside))
    return " ".join(rest.split())


def main():
    bad = []
    for path in sorted((ROOT / "src").rglob("*.h")):
        rest = outside_kv(path.read_text(encoding="utf-8", errors="replace"))
        if rest:
            bad.append(f"{path.relative_to(ROOT)}: {rest[:120]}")
    if bad:
        print("Headers with declarations outside namespace kv:")
        print("\n".join("  " + line for line in bad))
        return 1
    print("namespace check: every header under src/ declares inside namespace kv")
    return 0


if __name__ == "__main__":
    sys.exit(main())
