#!/usr/bin/env python3
"""Checks every #include of app/ against the table of include arrows in
app/services/README.md ("Include arrows"): a file may include its own layer
and the layers of its row, and a screen folder never includes another
screen folder's files.

    scripts/check-include-arrows.py [SOURCE_DIR]

Prints one line per include that breaks the table and exits 1; exits 0 when
every include follows it.
"""

import re
import sys
from pathlib import Path

README = "app/services/README.md"
HEADING = "## Include arrows"
SCREENS = "presentation/screens/"
SERVER = "server/src"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def read_table(readme: Path):
    """Returns ({prefix: layer}, {layer: set of layers it may include})."""
    text = readme.read_text(encoding="utf-8")
    start = text.find(HEADING)
    if start < 0:
        sys.exit(f"{README}: no '{HEADING}' section")
    prefixes, arrows = {}, {}
    rows = [line for line in text[start:].splitlines()[1:] if line.startswith("|")]
    for line in rows[2:]:  # the header row and its rule
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3:
            sys.exit(f"{README}: a row of the arrow table needs three cells: {line}")
        layer, files, targets = cells
        arrows[layer] = {t.strip() for t in targets.split(",") if t.strip() and t.strip() != "(nothing)"}
        for prefix in re.findall(r"`([^`]+)`", files):
            prefixes[prefix] = layer
    unknown = {t for ts in arrows.values() for t in ts} - arrows.keys()
    if unknown:
        sys.exit(f"{README}: arrows to layers the table does not have: {', '.join(sorted(unknown))}")
    return prefixes, arrows


def layer_of(path: str, prefixes):
    """The layer of a path from app/ (or server/src/...): its longest listed prefix."""
    best = None
    for prefix, layer in prefixes.items():
        matches = path == prefix or (prefix.endswith("/") and path.startswith(prefix))
        if matches and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def resolve(root: Path, includer: Path, kind: str, name: str):
    """Where the compiler finds an include of app/ or of the built-in backend, as
    a path from app/ (server/src/... for the backend); None for Qt, std and
    the other libraries. Quoted includes look in the including file's own folder
    first; a header made at configure time is found as its .in template."""
    app = root / "app"
    places = ([includer.parent] if kind == '"' else []) + [app, root / SERVER]
    for place in places:
        for candidate in (place / name, place / (name + ".in")):
            if candidate.is_file():
                resolved = candidate.resolve()
                if resolved.is_relative_to(app.resolve()):
                    return resolved.relative_to(app.resolve()).as_posix()
                return SERVER + "/" + resolved.relative_to((root / SERVER).resolve()).as_posix()
    if kind == '"' and not re.fullmatch(r"(moc_.*\.cpp|.*\.moc)", Path(name).name):
        return False  # a quoted include nothing under app/ answers
    return None


def screen_of(path: str):
    return path[len(SCREENS):].split("/")[0] if path.startswith(SCREENS) and path.count("/") > 2 else None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    prefixes, arrows = read_table(root / README)
    app = root / "app"
    faults = []
    files = sorted(p for p in app.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())
    for file in files:
        rel = file.relative_to(app).as_posix()
        here = layer_of(rel, prefixes)
        if here is None:
            faults.append(f"app/{rel}: in no layer of the table in {README}")
            continue
        text = file.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            kind, name = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            shown = f'#include {kind}{name}{">" if kind == "<" else chr(34)}'
            where = f"app/{rel}:{line}: {shown}"
            target = resolve(root, file, kind, name)
            if target is None:
                continue
            if target is False:
                faults.append(f"{where}: found neither beside the file nor from app/ (include by the path from app/)")
                continue
            there = layer_of(target, prefixes)
            if there is None:
                faults.append(f"{where}: app/{target} is in no layer of the table in {README}")
                continue
            if there != here and there not in arrows[here]:
                allowed = ", ".join(sorted(arrows[here])) or "nothing"
                faults.append(f"{where}: {here} → {there} runs against the arrows of {README} "
                              f"({here} may include {allowed})")
                continue
            mine, theirs = screen_of(rel), screen_of(target)
            if mine and theirs and mine != theirs:
                faults.append(f"{where}: the screen folder {mine}/ includes the screen folder {theirs}/ "
                              f"(a screen's files stay in its folder; share through presentation/ or a lower layer)")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against {README}", file=sys.stderr)
        return 1
    print(f"{len(files)} files of app/ follow the include arrows of {README}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
