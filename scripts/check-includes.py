#!/usr/bin/env python3
"""Fails when the project's own #include lines form a circle.

A header and its source file count as one unit (foo.h + foo.cpp), so two
units whose sources use each other's headers are a circle even when the
headers alone are not. Every circle found is printed as a chain of units.

KNOWN lists the knots still waiting to be untied. A knot found passes only
when all its units lie inside one known knot: it may shrink, never grow,
and any circle elsewhere fails. Remove an entry once its knot is gone.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_DIRS = ("src", "tools")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

KNOWN = [
]


def unit(path):
    return path.relative_to(ROOT).with_suffix("").as_posix()


def resolve(name, including):
    for base in (including.parent, *(ROOT / d for d in SOURCE_DIRS)):
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def include_graph():
    graph = {}
    for directory in SOURCE_DIRS:
        for path in sorted((ROOT / directory).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            edges = graph.setdefault(unit(path), set())
            for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(match.group(1), path)
                if target is not None and target.suffix in (".h", ".cpp"):
                    edges.add(unit(target))
            edges.discard(unit(path))
    return graph


def strong_components(graph):
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(start):
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return result


def circle_through(graph, members):
    """One shortest circle through the component's first unit."""
    inside = set(members)
    start = members[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(graph.get(node, ())):
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if child in inside and child not in previous:
                previous[child] = node
                queue.append(child)
    return members


def main():
    graph = include_graph()
    found = strong_components(graph)
    # --all lists the known knots too.
    components = [m for m in found if "--all" in sys.argv or not any(set(m) <= known for known in KNOWN)]
    if not components:
        print(f"include check: no new circles ({len(found)} known knots left)")
        return 0
    print("Include circles (a unit is a .h with its .cpp):")
    for members in components:
        print("  " + " -> ".join(circle_through(graph, members)))
        if len(members) > 2:
            print("    all units in this knot: " + ", ".join(members))
    return 0 if "--all" in sys.argv and all(any(set(m) <= k for k in KNOWN) for m in components) else 1


if __name__ == "__main__":
    sys.exit(main())
