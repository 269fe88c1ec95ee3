#!/usr/bin/env python3
"""scripts/check-layers against small checkouts: each case adds one file to a clean tree."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

README = """# Fixture

## Folders

| Layer | Folder | Target | Qt | What it holds |
|---|---|---|---|---|
| 1 | `base/` | `base` | no | |
| 2 | `engine/` | `engine` | no | |
| 3 | `app/` | `app_files`, `app_ui` | yes | |
| 3 | `cli/` | `zel_cli` | yes | |
| 4 | `bench/` | `bench_*` | no | |
| - | `scripts/` | | | |
"""

# A tree that keeps every rule.
CLEAN = {
    "base/Base.h": "#pragma once\n#include <string>\n",
    "engine/Job.h": '#pragma once\n#include "base/Base.h"\n',
    "engine/Job.cpp": '#include "Job.h"\n#include "base/Base.h"\n',
    "app/NumberText.h": "#pragma once\n",
    "app/Dialog.h": "#pragma once\n#include <QDialog>\n",
    "cli/Main.cpp": '#include "engine/Job.h"\n#include <QCoreApplication>\n',
    "cli/Options.h": "#pragma once\n",
    "bench/Bench.cpp": '#include "engine/Job.h"\n',
}

CASES = [
    # name, file added or replaced, its content, text expected in the report
    ("higher layer", "engine/Up.cpp", '#include "app/NumberText.h"\n',
     'engine/Up.cpp:1: #include "app/NumberText.h": engine/ (layer 2, engine) includes a higher layer, '
     "app/ (layer 3, app_files, app_ui)"),
    ("higher layer by a relative path", "base/Up.cpp", '#include <vector>\n#include "../engine/Job.h"\n',
     'base/Up.cpp:2: #include "../engine/Job.h": base/ (layer 1, base) includes a higher layer'),
    ("same layer", "app/Batch.cpp", '#include "cli/Options.h"\n',
     'app/Batch.cpp:1: #include "cli/Options.h": app/ (layer 3, app_files, app_ui) includes cli/ (layer 3, zel_cli) '
     "of the same layer"),
    ("Qt in an engine folder", "engine/Timer.cpp", "#include <QTimer>\n",
     "engine/Timer.cpp:1: #include <QTimer>: engine/ (layer 2, engine) never includes Qt"),
    ("Qt through a header", "bench/Window.cpp", '#include "app/Dialog.h"\n',
     'bench/Window.cpp:1: #include "app/Dialog.h": bench/ (layer 4, bench_*) never includes Qt (Qt column: no), '
     "but this header reaches <QDialog> at app/Dialog.h:2"),
    ("file outside the table", "extra/Loose.cpp", "\n",
     "extra/Loose.cpp: lies in no folder of the README's folder table"),
]


def run_on(files):
    with tempfile.TemporaryDirectory(prefix="check_layers_") as root:
        for path, content in dict(files, **{"README.md": README}).items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(content)
        subprocess.run(["git", "init", "-q", root], check=True)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, output = run_on(CLEAN)
        self.assertEqual(code, 0, output)
        self.assertIn("all in the direction of the folder table", output)

    def test_each_broken_rule_fails_and_names_file_line_include_and_rule(self):
        for name, path, content, expected in CASES:
            with self.subTest(name):
                code, output = run_on(dict(CLEAN, **{path: content}))
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)
                self.assertIn("layer check FAILED: 1 problem(s)", output)


if __name__ == "__main__":
    unittest.main()
