#!/usr/bin/env bash
# Source files are UTF-8 but the program's texts are cp1252: a string literal
# with a character outside ASCII must carry the _cp suffix (compile-time conversion).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import pathlib, re, sys
bad = []
lit = re.compile(r'(u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"(_cp)?')
for f in sorted(pathlib.Path('src').rglob('*')):
    if f.suffix not in ('.cpp', '.h'):
        continue
    for n, line in enumerate(f.read_text(encoding='utf-8').splitlines(), 1):
        code = line.split('//', 1)[0] if '"' not in line.split('//', 1)[0] else line
        for m in lit.finditer(code):
            if m.group(1) is None and m.group(3) is None and any(ord(c) > 127 for c in m.group(2)):
                bad.append(f"{f}:{n}: {m.group(0)}")
if bad:
    print("Non-ASCII string literals without _cp:")
    print("\n".join(bad))
    sys.exit(1)
print("literal check: no unconverted non-ASCII literals")
PY
