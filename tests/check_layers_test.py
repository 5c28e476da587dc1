#!/usr/bin/env python3
"""The layer check on a small tree: clean, it reports nothing; each planted
include is reported once, at its file and line, with the rule it breaks."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ left in scripts/
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import check_layers  # noqa: E402  (found through the path set just above)

LAYERS = "platform storage console cardfile sync resident app cardtool"

# A tree that keeps every rule, using each kind of include once.
CLEAN = {
    "platform/clock.h": [],
    "platform/terminal/host.h": ['"platform/clock.h"'],
    "platform/shell_host/shell.h": ['"platform/terminal/host.h"'],
    "storage/internal/pool.h": ['"storage/page.h"'],
    "storage/page.h": ['"platform/clock.h"'],
    "storage/page.cpp": ['"storage/page.h"', '"storage/internal/pool.h"'],
    "console/window.h": ['"platform/clock.h"', "<vector>", '"outside/lib.h"'],
    "cardfile/card.h": ['"storage/page.h"', '"rizo3/version.h"'],
    "sync/peer.h": ['"cardfile/card.h"'],
    "resident/pc/machine.h": ['"platform/clock.h"'],
    "resident/kernel.h": ['"resident/pc/machine.h"', '"sync/peer.h"'],
    "app/main.cpp": ['"platform/shell_host/shell.h"', '"resident/kernel.h"'],
    "cardtool/verify.h": ['"cardfile/card.h"'],
    "bench/bench.cpp": ['"cardtool/verify.h"'],
    "tests/support/temp_dir.h": ['"platform/clock.h"'],
    "tests/support/card_files.h": ['"support/temp_dir.h"', '"cardfile/card.h"'],
    "tests/storage/pool_test.cpp": ['"storage/internal/pool.h"', '"support/temp_dir.h"'],
    "tests/storage/storage_fixture.h": ['"storage/page.h"'],
    "tests/cardfile/card_test.cpp": ['"support/card_files.h"', '"storage/storage_fixture.h"'],
    "tests/cardfile/card_fixture.h": ['"app/main.h"', '"cardtool/verify.h"'],
    "tests/sync/peer_test.cpp": ['"card_fixture.h"', '"cardfile/card_fixture.h"', '"e2e/tmux_driver.h"'],
    "tests/resident/pc/machine_test.cpp": ['"resident/pc/machine.h"'],
    "tests/e2e/tmux_driver.h": [],
    "tests/e2e/run_test.cpp": ['"e2e/tmux_driver.h"', '"e2e/screens.h"', '"app/main.cpp"'],
    "tests/e2e/screens.h": [],
    # Headers that include nothing, for the plants to name.
    "platform/terminal/keys.h": [],
    "platform/shell_host/channel.h": [],
    "storage/bytes.h": [],
    "sync/peer_list.h": [],
    "app/main.h": [],
    "tests/cardfile/card_test.h": [],
    "tests/support/bytes.h": [],
    "scripts/notes.txt": [],
}

# (file, include planted after its clean includes, words of the rule reported)
PLANTS = [
    ("storage/page.cpp", '"cardfile/card.h"', "cardfile/ is above storage/"),
    ("platform/clock.h", '"storage/bytes.h"', "storage/ is above platform/"),
    ("cardfile/card.h", '"sync/peer_list.h"', "sync/ is above cardfile/"),
    ("storage/page.cpp", "<console/window.h>", "console/ is above storage/"),
    ("platform/clock.h", '"platform/terminal/keys.h"', "platform/terminal/ is above platform/"),
    ("console/window.h", '"platform/terminal/keys.h"', "platform/terminal/ is above console/"),
    ("platform/terminal/host.h", '"platform/shell_host/channel.h"', "platform/terminal/ may include only platform/"),
    ("resident/pc/machine.h", '"storage/bytes.h"', "resident/pc/ may include only platform/"),
    ("sync/peer.h", '"resident/pc/machine.h"', "resident/pc/ is above sync/"),
    ("cardfile/card.h", '"storage/internal/pool.h"', "storage/internal/ is private"),
    ("tests/cardfile/card_test.cpp", '"storage/internal/pool.h"', "storage/internal/ is private"),
    ("tests/support/bytes.h", '"storage/internal/pool.h"', "storage/internal/ is private"),
    ("app/main.cpp", '"scripts/cli.h"', "scripts/ is not a layer"),
    ("console/window.h", '"support/temp_dir.h"', "only tests may include"),
    ("tests/storage/pool_test.cpp", '"cardfile/card.h"', "cardfile/ is above storage/"),
    ("tests/storage/pool_test.cpp", '"support/card_files.h"', "it needs cardfile/"),
    ("tests/storage/pool_test.cpp", '"cardfile/card_test.h"', "cardfile/ is above storage/"),
    ("tests/storage/pool_test.cpp", '"e2e/screens.h"', "only the tmux driver"),
    ("tests/storage/pool_test.cpp", '"missing.h"', "no header of tests/storage/"),
    ("tests/storage/storage_fixture.h", '"resident/kernel.h"', "resident/ is above storage/"),
    ("tests/resident/pc/machine_test.cpp", '"resident/kernel.h"', "resident/pc/ may include only"),
]


def write_tree(root, files, layers=LAYERS):
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write(f"set(RIZO3_LAYERS {layers}\n    )\n")
    for rel, incs in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("// test file\n")
            for inc in incs:
                f.write(f"#include {inc}\n")


def faults(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files, layers)
        return check_layers.Checker(root).run()


class LayerCheckTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(faults(CLEAN), [])

    def test_each_plant_is_reported_at_its_line(self):
        for rel, inc, rule in PLANTS:
            with self.subTest(file=rel, include=inc):
                files = dict(CLEAN)
                files[rel] = CLEAN[rel] + [inc]
                line = len(files[rel]) + 1
                found = faults(files)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(f"{rel}:{line}: #include {inc}: "), found[0])
                self.assertIn(rule, found[0])

    def test_circle_of_headers_is_reported(self):
        files = dict(CLEAN)
        files["storage/page.h"] = CLEAN["storage/page.h"] + ['"storage/internal/pool.h"']
        found = faults(files)
        self.assertEqual(len(found), 1, found)
        self.assertIn("closes a circle", found[0])
        self.assertIn("storage/internal/pool.h -> storage/page.h", found[0])

    def test_order_comes_from_rizo3_layers(self):
        # Without sync in the list its folder is no layer; moved above
        # resident's includer it breaks the order.
        without = faults(CLEAN, LAYERS.replace("sync ", ""))
        self.assertTrue(any(f.startswith("sync/peer.h:1: sync/ is not a layer") for f in without), without)
        moved = faults(CLEAN, "platform storage console cardfile resident sync app cardtool")
        self.assertEqual(len(moved), 1, moved)
        self.assertIn("resident/kernel.h:", moved[0])
        self.assertIn("sync/ is above resident/", moved[0])

    def test_build_folders_are_skipped(self):
        files = dict(CLEAN)
        files["build-dev/generated/x.h"] = ['"app/main.h"']
        files["build-dev/CMakeCache.txt"] = []
        self.assertEqual(faults(files), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
