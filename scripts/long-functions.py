#!/usr/bin/env python3
"""Lists the long function and lambda bodies of the project's own sources.

Comments, string and character literals are blanked first (line breaks kept),
then every "{" is matched with its "}". A brace opens a body when the text
before it is a parameter list, possibly followed by qualifiers, a trailing
return type or a constructor's initialiser list; or a lambda's capture list.
A body's length counts from the line that names it to its closing brace.

    python3 scripts/long-functions.py [--min LINES] [PATH ...]

Prints length, file:line and name, longest first (default: over 100 lines,
over src/ and tools/).
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
# Words that take a parenthesised part before a block that is no function body.
BLOCK_WORDS = {"if", "for", "while", "switch", "catch", "constexpr", "return", "sizeof", "decltype",
               "alignof", "alignas", "static_assert", "noexcept", "requires", "throw", "new", "delete"}
QUALIFIER = re.compile(r"(?:\b(?:const|volatile|mutable|constexpr|consteval|override|final)"
                       r"|\bnoexcept(?:\s*\([^()]*\))?|&&|&)\s*$")
TRAILING_RETURN = re.compile(r"->\s*[\w:<>,\s*&]+$")
QUALIFIED = re.compile(r"((?:[A-Za-z_]\w*\s*::\s*)*(?:~\s*)?[A-Za-z_]\w*)\s*$")
OPERATOR = re.compile(r"(\boperator\s*(?:\(\)|\[\]|[^\s\w(]+|\s+[\w:]+))\s*$")


# Comments, raw and plain string literals, character literals (not the digit
# separators of 9'999) and preprocessor lines with their continuations.
NOISE = re.compile(r"//[^\n]*|/\*.*?\*/"
                   r'|(?:u8|u|U|L)?R"([^(\s]*)\(.*?\)\1"'
                   r'|"(?:[^"\\\n]|\\.)*"'
                   r"|(?<![\w.'])(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*'"
                   r"|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.S | re.M)


def blank(text):
    """The text with comments and literals replaced by spaces, line breaks kept."""
    return NOISE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def matching_open(code, close_at):
    """Index of the bracket that opens the one at close_at, or -1."""
    pairs = {")": "(", "]": "[", "}": "{"}
    opener, closer = pairs[code[close_at]], code[close_at]
    depth = 0
    for i in range(close_at, -1, -1):
        if code[i] == closer:
            depth += 1
        elif code[i] == opener:
            depth -= 1
            if depth == 0:
                return i
    return -1


def name_before(code, paren):
    """The name right before the bracket at paren and where it starts, or (None, paren)."""
    operator = OPERATOR.search(code, max(0, paren - 40), paren)
    if operator:
        return re.sub(r"\s+", "", operator.group(1)), operator.start(1)
    start = paren
    while start > 0 and (code[start - 1].isalnum() or code[start - 1] in "_:~ \t\n"):
        start -= 1
    match = QUALIFIED.search(code, start, paren)
    if not match:
        return None, paren
    return re.sub(r"\s+", "", match.group(1)), match.start(1)


def strip_qualifiers(head):
    head = head.rstrip()
    while True:
        match = QUALIFIER.search(head, max(0, len(head) - 60))
        if not match:
            return head
        head = head[:match.start()].rstrip()


def body_name(code, brace):
    """What the "{" at brace opens: (kind, name, start) or None for a plain block."""
    offset = max(0, brace - 4000)
    head = strip_qualifiers(code[offset:brace])
    arrow = TRAILING_RETURN.search(head, max(0, len(head) - 200))
    if arrow:
        head = strip_qualifiers(head[:arrow.start()])
    if not head:
        return None
    if head[-1] == "]":
        # A lambda without a parameter list, unless it is an array's size.
        opening = matching_open(head, len(head) - 1)
        if opening < 0:
            return None
        before = head[:opening].rstrip()
        if before and (before[-1].isalnum() or before[-1] in "_)]"):
            return None
        return ("lambda", None, offset + opening)
    # A constructor's initialiser list: step back over "m_(x), n_{y}" to the ":".
    while head[-1] in ")}":
        opening = matching_open(head, len(head) - 1)
        member, member_at = name_before(head, opening)
        if opening < 0 or member is None:
            break
        before = head[:member_at].rstrip()
        if before.endswith(","):
            head = before[:-1].rstrip()
            continue
        if before.endswith(":") and not before.endswith("::"):
            rest = strip_qualifiers(before[:-1])
            if rest.endswith(")"):
                head = rest
        break
    if head[-1] != ")":
        return None
    opening = matching_open(head, len(head) - 1)
    if opening < 0:
        return None
    before = head[:opening].rstrip()
    if before.endswith("]"):
        return ("lambda", None, offset + matching_open(before, len(before) - 1))
    name, start = name_before(head, opening)
    if not name or name.split("::")[-1] in BLOCK_WORDS:
        return None
    return ("function", name, offset + start)


def bodies(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    code = blank(text)
    line_at = [0] * (len(code) + 1)
    line = 1
    for i, c in enumerate(code):
        line_at[i] = line
        if c == "\n":
            line += 1
    line_at[len(code)] = line
    stack, found = [], []
    for i, c in enumerate(code):
        if c == "{":
            stack.append((i, body_name(code, i)))
        elif c == "}" and stack:
            _, what = stack.pop()
            if what is None:
                continue
            kind, name, start = what
            if kind == "lambda":
                outer = next((w[1] for _, w in reversed(stack) if w and w[0] == "function"), None)
                name = "lambda in " + (outer or "file scope")
            first = line_at[max(start, 0)]
            found.append((line_at[i] - first + 1, first, name))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--min", type=int, default=101, help="shortest length listed (default 101)")
    parser.add_argument("paths", nargs="*", default=["src", "tools"])
    args = parser.parse_args()
    rows = []
    for name in args.paths:
        base = (ROOT / name) if not pathlib.Path(name).is_absolute() else pathlib.Path(name)
        files = [base] if base.is_file() else sorted(p for p in base.rglob("*") if p.suffix in SUFFIXES)
        for path in files:
            shown = path.relative_to(ROOT).as_posix() if path.is_relative_to(ROOT) else str(path)
            rows += [(length, shown, line, fn) for length, line, fn in bodies(path) if length >= args.min]
    for length, shown, line, fn in sorted(rows, key=lambda r: (-r[0], r[1], r[2])):
        print(f"{length:5}  {shown}:{line}  {fn}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
