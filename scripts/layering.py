#!/usr/bin/env python3
"""The include walls of the program's libraries.

Reads the build's target graph as cmake/GasLayering.cmake writes it (one file per target:
kind, source folder, sources, own and exported include folders, linked targets) and checks
every #include of the repository's C++ files against two rules:

  * a file of a target includes a header of another library only when the target links that
    library, directly or through the libraries it links;
  * outside the platform folder (app/platform/) nothing includes GTK, GDK, GLib, GIO, WebKit,
    JavaScriptCore or libsoup, nor any file of the platform folder.

A header belongs to the libraries with sources in its own folder. A header of an exported
include folder belongs to the libraries that export it; when several share the folder (the
core's modules do), to those whose sources lie in the matching folder under src/
(include/gas_core/store/x.hpp: src/store/), else to all of them. A header of no library
(a test's helper) is free to include.

Every run checks the checker first on a small made-up tree with planted faults (--self-test
runs that alone). Prints one line per fault and exits 1 when there is any.
"""

from __future__ import annotations

import argparse
import os
import re
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

LIBRARY_KINDS = {"STATIC_LIBRARY", "OBJECT_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY"}
HEADER_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".ipp"}
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx"} | HEADER_SUFFIXES
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# The desktop toolkit and the web view, and the GLib stack beneath them.
PLATFORM_HEADERS = re.compile(
    r"^(gtk|gdk|gdk-pixbuf|gdkx|glib|glib-object|gobject|gio|gmodule|webkit|webkit2|webkitgtk|"
    r"wpe|JavaScriptCore|jsc|libsoup)([-/.0-9]|$)")


@dataclass
class Target:
    name: str
    kind: str = ""
    dir: Path = Path()
    sources: list[Path] = field(default_factory=list)
    includes: list[Path] = field(default_factory=list)
    exports: list[Path] = field(default_factory=list)
    links: list[str] = field(default_factory=list)

    @property
    def library(self) -> bool:
        return self.kind in LIBRARY_KINDS


def within(path: Path, folder: Path) -> bool:
    return path == folder or folder in path.parents


def norm(path: Path) -> Path:
    """The path with links and ".." resolved, so that the tree and the graph compare alike."""
    return Path(os.path.realpath(path))


def read_graph(graph: Path) -> dict[str, Target]:
    targets: dict[str, Target] = {}
    for file in sorted(graph.glob("*.txt")):
        target: Target | None = None
        raw: dict[str, list[str]] = {"source": [], "include": [], "export": [], "link": []}
        for line in file.read_text(encoding="utf-8").splitlines():
            key, _, value = line.partition(" ")
            if key == "target":
                target = Target(value)
            elif key == "type" and target:
                target.kind = value
            elif key == "dir" and target:
                target.dir = Path(value)
            elif key in raw:
                # An item that expanded to a list (or to nothing) keeps its parts.
                raw[key] += [v for v in value.split(";") if v]
        if target is None:
            continue
        # Paths may be relative to the target's folder.
        target.sources = [norm(target.dir / v) for v in raw["source"]]
        target.includes = [norm(target.dir / v) for v in raw["include"]]
        target.exports = [norm(target.dir / v) for v in raw["export"]]
        target.links = raw["link"]
        targets[target.name] = target
    return targets


class Checker:
    def __init__(self, root: Path, build: Path | None, targets: dict[str, Target], platform: Path):
        self.root = norm(root)
        self.build = norm(build) if build else None
        self.platform = norm(platform)
        self.targets = targets
        # Only the repository's own files: generated ones and outside libraries are not ours.
        for t in targets.values():
            t.sources = [s for s in t.sources if self.ours(s) and s.is_file()]
            t.includes = [d for d in t.includes if self.ours(d) and d.is_dir()]
            t.exports = [d for d in t.exports if self.ours(d) and d.is_dir()]
        self.libraries = [t for t in targets.values() if t.library]
        self.all_dirs = self.unique(d for t in targets.values() for d in t.includes + t.exports)
        self.closures: dict[str, set[str]] = {}
        self.owner_cache: dict[Path, set[str]] = {}
        self.of_source: dict[Path, set[str]] = {}
        for t in targets.values():
            for s in t.sources:
                self.of_source.setdefault(s, set()).add(t.name)
        self.faults: list[str] = []

    def ours(self, path: Path) -> bool:
        return within(path, self.root) and not (self.build and within(path, self.build))

    @staticmethod
    def unique(items):
        seen: dict[Path, None] = {}
        for i in items:
            seen.setdefault(i, None)
        return list(seen)

    def closure(self, name: str) -> set[str]:
        """The target and every target it links, directly or through others."""
        if name not in self.closures:
            done: set[str] = set()
            todo = [name]
            while todo:
                n = todo.pop()
                if n in done or n not in self.targets:
                    continue
                done.add(n)
                todo += self.targets[n].links
            self.closures[name] = done
        return self.closures[name]

    def owners(self, header: Path) -> set[str]:
        if header in self.owner_cache:
            return self.owner_cache[header]
        found = {t.name for t in self.libraries if any(s.parent == header.parent for s in t.sources)}
        if not found:
            folder = max((e for t in self.libraries for e in t.exports if within(header, e)),
                         key=lambda e: len(e.parts), default=None)
            if folder is not None:
                exporters = [t for t in self.libraries if folder in t.exports]
                sub = header.relative_to(folder).parts[1:-1]
                src = folder.parent.joinpath("src", *sub)
                found = {t.name for t in exporters if any(within(s, src) for s in t.sources)}
                found = found or {t.name for t in exporters}
        self.owner_cache[header] = found
        return found

    def search_dirs(self, names: set[str]) -> list[Path]:
        """The include folders the targets see first, then every other folder of the tree."""
        seen: list[Path] = []
        for n in names:
            t = self.targets[n]
            seen += t.includes + t.exports
            for linked in self.closure(n):
                seen += self.targets[linked].exports
        return self.unique(seen + self.all_dirs)

    @staticmethod
    def resolve(file: Path, spec: str, quoted: bool, dirs: list[Path]) -> Path | None:
        candidates = ([file.parent] if quoted else []) + dirs
        for d in candidates:
            path = norm(d / spec)
            if path.is_file():
                return path
        return None

    def rel(self, path: Path) -> str:
        return path.relative_to(self.root).as_posix() if within(path, self.root) else str(path)

    def includes(self, file: Path):
        try:
            text = file.read_text(encoding="utf-8", errors="replace")
        except OSError as e:
            self.faults.append(f"{self.rel(file)}: unreadable: {e}")
            return
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(2), m.group(1) == '"'

    def check_file(self, file: Path, names: set[str]):
        """Checks one file of the tree; `names` are the targets it belongs to (maybe none)."""
        outside_platform = not within(file, self.platform)
        dirs = self.search_dirs(names) if names else self.all_dirs
        for number, spec, quoted in self.includes(file):
            where = f"{self.rel(file)}:{number}"
            if outside_platform and PLATFORM_HEADERS.match(spec):
                self.faults.append(f"{where}: includes {spec}: GTK, GLib and WebKit stay in "
                                   f"{self.rel(self.platform)}/")
                continue
            header = self.resolve(file, spec, quoted, dirs)
            if header is None or not within(header, self.root):
                continue  # a system or outside library's header
            if outside_platform and within(header, self.platform):
                self.faults.append(f"{where}: includes {spec}, a file of {self.rel(self.platform)}/")
                continue
            if not names:
                continue
            owners = self.owners(header)
            if not owners:
                continue
            if not any(owners & self.closure(n) for n in names):
                self.faults.append(f"{where}: includes {spec} of {', '.join(sorted(owners))}, "
                                   f"which {', '.join(sorted(names))} does not link")

    def tree_files(self):
        for folder, subdirs, files in os.walk(self.root):
            here = Path(folder)
            subdirs[:] = sorted(
                d for d in subdirs
                if not d.startswith(".") and d != "node_modules"
                and not (here == self.root and d == "build")
                and not (self.build and within(here / d, self.build))
                and not (here / d / "CMakeCache.txt").exists())
            for f in sorted(files):
                path = here / f
                if path.suffix in SOURCE_SUFFIXES or f.endswith((".cpp.in", ".hpp.in", ".h.in")):
                    yield norm(path)

    def run(self) -> list[str]:
        belonging = 0
        for file in self.tree_files():
            names = set(self.of_source.get(file, ())) or (
                self.owners(file) if file.suffix in HEADER_SUFFIXES else set())
            belonging += bool(names)
            self.check_file(file, names)
        if not belonging:
            # A graph of another tree would otherwise pass without a single file checked.
            self.faults.append(f"no file of {self.root} belongs to a target of the graph")
        return self.faults


def check(root: Path, build: Path | None, graph: Path, platform: Path) -> list[str]:
    targets = read_graph(graph)
    if not targets:
        return [f"no target files in {graph}"]
    return Checker(root, build, targets, platform).run()


# ---- the self-test: a made-up tree with the shape of the program's, clean and then with one
# planted fault at a time ---------------------------------------------------------------------

FAKE_TARGETS = {
    "core_base": ("OBJECT_LIBRARY", "core", ["src/base/b.cpp"], ["include", "src"], ["include"], []),
    "core_store": ("OBJECT_LIBRARY", "core", ["src/store/s.cpp"], ["include", "src"], ["include"], ["core_base"]),
    "core": ("STATIC_LIBRARY", "core", [], ["include", "src"], ["include"], ["core_base", "core_store"]),
    "maps": ("STATIC_LIBRARY", "maps", ["src/net/m.cpp"], ["include", "src"], ["include"], ["core_base"]),
    "app": ("STATIC_LIBRARY", "app", ["src/a.cpp", "src/commands/c.cpp"], ["include", "src"], ["include"],
            ["core", "maps", "PkgConfig::Z"]),
    "shell": ("OBJECT_LIBRARY", "app/platform/gtk", ["w.cpp", "/elsewhere/generated.cpp"], ["."], [],
              ["app", "PkgConfig::WEBKIT"]),
    "app_tests": ("EXECUTABLE", "app", ["tests/t.cpp"], ["src", "tests"], [], ["app"]),
}

FAKE_FILES = {
    "core/include/core/base/b.hpp": "#pragma once\n#include <string>\n",
    "core/include/core/store/s.hpp": "#pragma once\n#include <core/base/b.hpp>\n",
    "core/src/base/b.cpp": "#include <core/base/b.hpp>\n#include \"base/internal.hpp\"\n",
    "core/src/base/internal.hpp": "#pragma once\n#include <vector>\n",
    "core/src/store/spans.hpp": "#pragma once\n#include \"base/internal.hpp\"\n",
    "core/src/store/s.cpp": "#include <core/store/s.hpp>\n#include \"spans.hpp\"\n#include <fmt/format.h>\n",
    "maps/include/maps/m.hpp": "#pragma once\n#include <core/base/b.hpp>\n",
    "maps/src/net/m.cpp": "#include <maps/m.hpp>\n#include <zlib.h>\n",
    "app/include/app/a.hpp": "#pragma once\n#include <core/store/s.hpp>\n#include <maps/m.hpp>\n",
    "app/src/a.cpp": "#include <app/a.hpp>\n#include \"commands/common.hpp\"\n",
    "app/src/commands/common.hpp": "#pragma once\n#include <app/a.hpp>\n",
    "app/src/commands/c.cpp": "#include \"common.hpp\"\n",
    "app/platform/gtk/w.hpp": "#pragma once\n#include <gtk/gtk.h>\n#include <app/a.hpp>\n",
    "app/platform/gtk/w.cpp": "#include \"w.hpp\"\n#include <webkit2/webkit2.h>\n",
    "app/platform/gtk/page.cpp.in": "#include <jsc/jsc.h>\n",
    "app/tests/helpers.hpp": "#pragma once\n#include <app/a.hpp>\n",
    "app/tests/t.cpp": "#include \"helpers.hpp\"\n#include <core/base/b.hpp>\n#include \"commands/common.hpp\"\n",
    "build/debug/CMakeCache.txt": "",
    "build/debug/generated.cpp": "#include <gtk/gtk.h>\n",
    "ui/node_modules/x/y.h": "#include <glib.h>\n",
}

# Each fault: the file it goes into, the line, and a text its report must contain.
FAKE_FAULTS = [
    ("core/src/base/b.cpp", "#include <core/store/s.hpp>", "of core_store, which core_base does not link"),
    ("core/include/core/base/b.hpp", "#include <core/store/s.hpp>", "which core_base does not link"),
    ("core/src/base/b.cpp", '#include "store/spans.hpp"', "of core_store, which core_base does not link"),
    ("core/src/store/s.cpp", "#include <maps/m.hpp>", "of maps, which core_store does not link"),
    ("maps/src/net/m.cpp", "#include <core/store/s.hpp>", "of core_store, which maps does not link"),
    ("maps/include/maps/m.hpp", "#include <app/a.hpp>", "of app, which maps does not link"),
    ("core/src/store/s.cpp", '#include "../../../app/src/commands/common.hpp"', "of app, which core_store"),
    ("app/src/a.cpp", "#include <gtk/gtk.h>", "includes gtk/gtk.h: GTK"),
    ("app/src/commands/common.hpp", "#include <JavaScriptCore/JavaScript.h>", "JavaScriptCore/JavaScript.h: GTK"),
    ("core/src/base/internal.hpp", "#  include <glib.h>", "includes glib.h: GTK"),
    ("app/tests/helpers.hpp", "#include <libsoup/soup.h>", "libsoup/soup.h: GTK"),
    ("app/src/a.cpp", '#include "../platform/gtk/w.hpp"', "a file of app/platform/"),
    ("app/tests/t.cpp", "#include <w.hpp>", "a file of app/platform/"),
]


def write_fake_graph(root: Path, graph: Path):
    graph.mkdir(parents=True)
    for name, (kind, folder, sources, includes, exports, links) in FAKE_TARGETS.items():
        lines = [f"target {name}", f"type {kind}", f"dir {root / folder}"]
        lines += [f"source {s}" for s in sources] + [f"include {root / folder / i}" for i in includes]
        lines += [f"export {root / folder / e}" for e in exports] + [f"link {n}" for n in links]
        (graph / f"{name}.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")


def self_test() -> list[str]:
    problems: list[str] = []
    with tempfile.TemporaryDirectory(prefix="layering-") as tmp:
        root = Path(tmp) / "tree"
        graph = Path(tmp) / "graph"
        for path, text in FAKE_FILES.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text, encoding="utf-8")
        write_fake_graph(root, graph)
        def run():
            return check(root, root / "build" / "debug", graph, root / "app" / "platform")

        clean = run()
        if clean:
            problems.append("the clean tree has faults: " + "; ".join(clean))
        for path, line, expected in FAKE_FAULTS:
            file = root / path
            before = file.read_text(encoding="utf-8")
            file.write_text(before + line + "\n", encoding="utf-8")
            faults = run()
            file.write_text(before, encoding="utf-8")
            if not any(f.startswith(path + ":") and expected in f for f in faults):
                problems.append(f"{line!r} in {path} was not found (got: {'; '.join(faults) or 'nothing'})")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", type=Path, help="the repository's top folder")
    parser.add_argument("--build", type=Path, help="the build folder (not checked)")
    parser.add_argument("--graph", type=Path, help="the target files cmake wrote")
    parser.add_argument("--platform", type=Path, help="the one folder that may use GTK and WebKit")
    parser.add_argument("--self-test", action="store_true", help="only check the checker")
    args = parser.parse_args()

    problems = self_test()
    for p in problems:
        print(f"self-test: {p}")
    if problems:
        return 1
    if args.self_test:
        print("layering self-test: passed")
        return 0
    if not (args.root and args.graph and args.platform):
        parser.error("--root, --graph and --platform are needed")
    faults = check(args.root, args.build, args.graph, args.platform)
    for f in faults:
        print(f)
    print(f"layering: {len(faults)} fault(s)" if faults else "layering: the include walls hold")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
