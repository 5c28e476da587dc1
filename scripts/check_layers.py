#!/usr/bin/env python3
"""Checks every #include of one of our folders against the layer order.

Usage: check_layers.py [SOURCE_DIR]

The layers are RIZO3_LAYERS of the top CMakeLists.txt, lowest first; a file
may include headers of its own layer and of the layers below it, so no include
runs up and no two layers can include each other. A few subfolders are
libraries of their own and have rules of their own (SUBFOLDERS, PRIVATE
below); any other subfolder belongs to its layer. tests/<layer>/ follows the
rules of its layer and may also use the test tools (tests/support/, the tmux
driver of tests/e2e/) and the fixtures of other test folders; bench/, fuzz/
and tests/e2e/ sit on top of everything. Besides, no header may include
itself again through other headers.

Prints one line for each include that breaks a rule (file:line: the include,
the rule) and exits with 1 if there was one.
"""

import os
import re
import sys

# Subfolders that are libraries of their own: the layer they sit just below
# (so only that layer and those above may include them) and the only folders
# they may include besides themselves.
SUBFOLDERS = {
    # The hosts: only the program that picks one includes them.
    "platform/terminal": ("app", ["platform"]),
    "platform/shell_host": ("app", ["platform", "platform/terminal"]),
    # The simulated PC that only resident mode runs on.
    "resident/pc": ("resident", ["platform"]),
}

# Subfolders of a layer that only the folders named may include.
PRIVATE = {
    "storage/internal": ["storage", "storage/internal", "tests/storage"],
}

# Folders on top of every layer.
TOP = ["bench", "fuzz", "tests/e2e"]

# Headers made by the build, below every layer.
GENERATED = ["rizo3/version.h"]

# What any test may include besides its layer: the shared helpers, and the
# tmux driver (a library of tests/e2e/ for the tests of other programs).
TEST_TOOLS = ["support/", "e2e/tmux_driver.h"]

# A test fixture drives the whole program on the headless host and checks the
# files it leaves with cardtool's check, so it may reach the top layers too.
FIXTURE = re.compile(r"_fixture\.(h|cpp)$")
FIXTURE_EXTRA = ["app", "cardtool"]

SOURCE = re.compile(r"\.(cpp|cc|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


class Layers:
    def __init__(self, root):
        self.root = root
        self.order = read_layers(os.path.join(root, "CMakeLists.txt"))
        self.rank = {}
        for i, layer in enumerate(self.order):
            self.rank[layer] = 2 * i
        for sub, (below, _) in SUBFOLDERS.items():
            if below not in self.rank:
                raise SystemExit(f"check_layers: {sub}/ sits below {below}/, which RIZO3_LAYERS lacks")
            self.rank[sub] = self.rank[below] - 1
        for sub in PRIVATE:
            self.rank[sub] = self.rank[sub.split("/")[0]]
        for top in TOP:
            self.rank[top] = 2 * len(self.order)

    def unit_of(self, folder):
        """The layer, subfolder or top folder a folder belongs to, or None."""
        parts = folder.split("/")
        for n in range(len(parts), 0, -1):
            name = "/".join(parts[:n])
            if name in self.rank:
                return name
        return None

    def may_include(self, who, unit):
        """None if a file of unit `who` may include unit `unit`, else the
        rule broken."""
        if who == unit:
            return None
        if who in SUBFOLDERS:
            uses = SUBFOLDERS[who][1]
            if unit not in uses:
                return f"{who}/ may include only " + ", ".join(f"{u}/" for u in uses)
            return None
        if self.rank[unit] > self.rank[who]:
            return f"{unit}/ is above {who}/ in the layer order"
        return None


def read_layers(cmake_lists):
    with open(cmake_lists, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"set\(\s*RIZO3_LAYERS\s+([^)]*)\)", text)
    if not m:
        raise SystemExit(f"check_layers: no set(RIZO3_LAYERS ...) in {cmake_lists}")
    layers = m.group(1).split()
    if len(set(layers)) != len(layers):
        raise SystemExit("check_layers: RIZO3_LAYERS names a layer twice")
    return layers


def sources(root):
    """Every source file of the tree, relative to root, skipping build folders."""
    found = []
    for path, dirs, files in os.walk(root):
        dirs[:] = sorted(
            d
            for d in dirs
            if not d.startswith(".") and not os.path.exists(os.path.join(path, d, "CMakeCache.txt"))
        )
        rel = os.path.relpath(path, root)
        for name in sorted(files):
            if SOURCE.search(name) and rel != ".":
                found.append(os.path.join(rel, name).replace(os.sep, "/"))
    return found


def includes(root, rel):
    """(line number, included path, quoted) for every #include of a file."""
    out = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for n, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                out.append((n, m.group(1) or m.group(2), m.group(1) is not None))
    return out


class Checker:
    def __init__(self, root):
        self.root = root
        self.layers = Layers(root)
        self.files = sources(root)
        self.includes = {rel: includes(root, rel) for rel in self.files}
        self.top_folders = {
            d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)) and not d.startswith(".")
        }
        self.fixtures = {}
        for rel in self.files:
            if rel.startswith("tests/") and FIXTURE.search(rel) and rel.endswith(".h"):
                self.fixtures.setdefault(os.path.basename(rel), rel)
        self.faults = []
        self.support_needs = {}

    def fault(self, rel, line, text, rule):
        where = f"{rel}:{line}: #include {text}" if text else f"{rel}:{line}"
        self.faults.append(f"{where}: {rule}")

    def resolve(self, rel, path, quoted):
        """The tree file an include names (relative to root), or None."""
        if "/" not in path:
            if not quoted:
                return None
            here = os.path.join(os.path.dirname(rel), path)
            if here in self.includes:
                return here
            return self.fixtures.get(path)
        for base in ("", "tests/"):
            if base + path in self.includes:
                return base + path
        return None

    def target(self, rel, path, quoted):
        """What an include names, as (kind, unit): ("unit", U) for a header of
        a unit of ours; ("test", U) for a header of the tests of unit U;
        ("support", file), ("driver", None) and ("fixture", None) for the
        test tools and fixtures; ("tests", None) for another header of tests/;
        ("none", folder) for a folder of ours that is no layer; ("skip", None)
        for a generated or an outside header."""
        if path in GENERATED:
            return "skip", None
        target = self.resolve(rel, path, quoted)
        if target and target.startswith("tests/"):
            folder = os.path.dirname(target)[len("tests/") :]
            if folder == "support" or folder.startswith("support/"):
                return "support", target
            if target == "tests/e2e/tmux_driver.h":
                return "driver", None
            if FIXTURE.search(target):
                return "fixture", None
            unit = self.layers.unit_of(folder)
            if unit is None or unit in TOP:
                return "tests", None
            return "test", unit
        if "/" not in path:
            return "skip", None
        unit = self.layers.unit_of(os.path.dirname(path))
        if unit is not None:
            return "unit", unit
        if path.split("/")[0] in self.top_folders:
            return "none", path.split("/")[0]
        return "skip", None

    def needs_of_support(self, rel, seen=()):
        """The units a file of tests/support/ needs, through the other support
        files it includes."""
        if rel in self.support_needs:
            return self.support_needs[rel]
        needs = set()
        for _, path, quoted in self.includes.get(rel, []):
            kind, what = self.target(rel, path, quoted)
            if kind == "support" and what not in seen:
                needs |= self.needs_of_support(what, seen + (rel,))
            elif kind in ("unit", "test"):
                needs.add(what)
        self.support_needs[rel] = needs
        return needs

    def who_of(self, rel):
        """The unit whose rules a file follows ("tests/support" for the shared
        test helpers) and whether it is a test; None after a fault."""
        folder = os.path.dirname(rel)
        if folder != "tests" and not folder.startswith("tests/"):
            who = self.layers.unit_of(folder)
            if who is None:
                top = folder.split("/")[0]
                self.fault(rel, 1, "", f"{top}/ is not a layer: list it in RIZO3_LAYERS of CMakeLists.txt")
            return who, False
        inner = folder[len("tests/") :]
        if inner == "support" or inner.startswith("support/"):
            return "tests/support", True
        if inner == "e2e" or inner.startswith("e2e/"):
            return "tests/e2e", True
        who = self.layers.unit_of(inner)
        if who is None or who in TOP:
            self.fault(rel, 1, "", f"tests/{inner}/ is the test folder of no layer in RIZO3_LAYERS")
            return None, True
        return who, True

    def check_file(self, rel):
        who, test = self.who_of(rel)
        if who is None:
            return
        fixture = test and FIXTURE.search(rel) is not None
        for line, path, quoted in self.includes[rel]:
            text = f'"{path}"' if quoted else f"<{path}>"
            kind, what = self.target(rel, path, quoted)
            rule = None
            if kind == "skip":
                if test and quoted and "/" not in path:
                    rule = f"names no header of {os.path.dirname(rel)}/ and no test fixture"
            elif kind == "none":
                rule = f"{what}/ is not a layer in RIZO3_LAYERS"
            elif not test and kind != "unit":
                rule = "only tests may include the tests' headers"
            elif kind == "tests":
                if who != "tests/e2e":
                    rule = "of tests/e2e/, only the tmux driver is shared"
            elif kind == "support":
                for unit in sorted(self.needs_of_support(what)):
                    broken = self.check_unit(who, unit, True)
                    if broken:
                        rule = f"it needs {unit}/, and {broken}"
                        break
            elif kind in ("unit", "test"):
                if not (fixture and what in FIXTURE_EXTRA):
                    rule = self.check_unit(who, what, test)
            if rule:
                self.fault(rel, line, text, rule)

    def check_unit(self, who, unit, test):
        """None if a file of `who` (a test of it if `test`) may include `unit`,
        else the rule broken."""
        if unit in PRIVATE and who != unit:
            users = PRIVATE[unit]
            if (f"tests/{who}" if test and who in self.layers.rank else who) not in users:
                return f"{unit}/ is private to " + ", ".join(f"{u}/" for u in users)
        if who in ("tests/support", "tests/e2e"):
            return None
        return self.layers.may_include(who, unit)

    def check_circles(self):
        """Reports each header that reaches itself through its includes."""
        graph = {}
        for rel in self.files:
            graph[rel] = []
            for line, path, quoted in self.includes[rel]:
                target = self.resolve(rel, path, quoted)
                if target and target.endswith((".h", ".hpp")):
                    graph[rel].append((line, f'"{path}"', target))
        state = {}
        reported = set()

        def visit(node, stack):
            state[node] = "open"
            stack.append(node)
            for line, text, target in graph.get(node, []):
                if state.get(target) == "open":
                    circle = stack[stack.index(target) :]
                    key = frozenset(circle)
                    if key not in reported:
                        reported.add(key)
                        chain = " -> ".join(circle + [target])
                        self.fault(node, line, text, f"closes a circle: {chain}")
                elif target not in state:
                    visit(target, stack)
            stack.pop()
            state[node] = "done"

        sys.setrecursionlimit(10000)
        for rel in self.files:
            if rel not in state:
                visit(rel, [])

    def run(self):
        if not self.files:
            raise SystemExit(f"check_layers: no sources under {self.root}")
        for rel in self.files:
            self.check_file(rel)
        self.check_circles()
        return self.faults


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    checker = Checker(root)
    faults = checker.run()
    for fault in faults:
        print(fault)
    layers = " < ".join(checker.layers.order)
    if faults:
        print(f"{len(faults)} include(s) break the layer order ({layers})")
        return 1
    print(f"{len(checker.files)} files follow the layer order ({layers})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
