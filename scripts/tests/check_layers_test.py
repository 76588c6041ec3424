#!/usr/bin/env python3
"""The layering check finds each kind of window use in a part without windows, and a use
that climbs the steps of the logic layer: a small tree with one split library and one tool,
changed one way per case."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layers.py")

BASE = {
    "app/commands/CMakeLists.txt":
        "qen_app_library_split(qen_commands SOURCES ${S} WINDOWS\n  picker.cpp picker.h)\n"
        "target_link_libraries(qen_commands PUBLIC qen_engine)\n"
        "target_link_libraries(qen_commands_windows PUBLIC entrafix)\n",
    "app/commands/logic.cpp": '#include "app/commands/logic.h"\n',
    "app/commands/logic.h": "#pragma once\n",
    "app/commands/picker.h": "#pragma once\n#include <QDialog>\n",
    "app/commands/picker.cpp": '#include "app/commands/picker.h"\n#include <QLabel>\n',
    "platform/ui/dialog_kit.h": '#pragma once\n#include "platform/ui/form_controls.h"\n',
    "app/engine/engine.h": "#pragma once\n",
    "platform/ui/form_controls.h": "#pragma once\n#include <QWidget>\n",
    "platform/ui/units.h": "#pragma once\n#include <QRect>\n",
    "tools/qendb/CMakeLists.txt": "target_link_libraries(qendb PRIVATE qen_commands qen_engine)\n",
    "tools/qendb/main.cpp": '#include "app/commands/logic.h"\n',
    "app/scripts/web_transfer.h": "#pragma once\n",
    "app/network/ftp_transfer.h": "#pragma once\n",
    "app/importexport/table_transfer.h": "#pragma once\n",
}

# (what the case changes: file -> text appended, a word the report must hold or None for a
# clean tree)
CASES = [
    ("a widget-free helper of the UI kit", {"app/commands/logic.cpp": '#include "platform/ui/units.h"\n'}, None),
    ("the window part using a widget library", {}, None),
    ("a widget header", {"app/commands/logic.cpp": "#include <QDialog>\n"}, "logic.cpp includes <QDialog>"),
    ("a listed window header", {"app/commands/logic.h": '#include "app/commands/picker.h"\n'},
     "logic.h includes app/commands/picker.h"),
    ("a header that reaches a window header", {"app/commands/logic.cpp": '#include "platform/ui/dialog_kit.h"\n'},
     "logic.cpp includes platform/ui/dialog_kit.h, a window header (it includes platform/ui/form_controls.h)"),
    ("a widget of the UI kit", {"app/commands/logic.cpp": '#include "platform/ui/form_controls.h"\n'},
     "logic.cpp includes platform/ui/form_controls.h"),
    ("a tool including a window", {"tools/qendb/main.cpp": '#include "app/commands/picker.h"\n'},
     "main.cpp includes app/commands/picker.h"),
    ("a tool linking a window library",
     {"tools/qendb/CMakeLists.txt": "target_link_libraries(qendb PRIVATE qen_commands_windows)\n"},
     "qendb links qen_commands_windows"),
    ("the part without windows linking a widget library",
     {"app/commands/CMakeLists.txt": "target_link_libraries(qen_commands PUBLIC entrafix)\n"},
     "qen_commands links entrafix"),
    ("the part without windows linking its window part",
     {"app/commands/CMakeLists.txt": "target_link_libraries(qen_commands PUBLIC qen_commands_windows)\n"},
     "qen_commands links qen_commands_windows"),
    # The steps within the logic of layer 4.
    ("the scripts using the network side", {"app/scripts/web_transfer.h": '#include "app/network/ftp_transfer.h"\n'},
     "app/scripts/web_transfer.h includes app/network/ftp_transfer.h"),
    ("the network side using the scripts", {"app/network/ftp_transfer.h": '#include "app/scripts/web_transfer.h"\n'},
     None),
    ("the commands using import and export", {"app/commands/logic.cpp": '#include "app/importexport/table_transfer.h"\n'},
     "app/commands/logic.cpp includes app/importexport/table_transfer.h"),
    ("a tool using import and export", {"tools/qendb/main.cpp": '#include "app/importexport/table_transfer.h"\n'},
     None),
]


class WindowUses(unittest.TestCase):
    def test_each_case(self):
        for name, changes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for rel, text in BASE.items():
                    os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                    with open(os.path.join(root, rel), "w") as f:
                        f.write(text + changes.get(rel, ""))
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                if expected is None:
                    self.assertEqual(run.returncode, 0, run.stdout)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertIn(expected, run.stdout)


if __name__ == "__main__":
    unittest.main()
