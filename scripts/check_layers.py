#!/usr/bin/env python3
"""Fails on an #include or a CMake link that runs upward through the program's layers.

Layers, bottom to top (a directory may use its own layer and those below it):
  0 platform
  1 store, valuestream, controls, chart, chartcontrol, installer, the number-text
    conversions (app/core/conversions: qen_conversions, which links only the platform)
  2 app/core
  3 app/engine, app/formula
  4 the logic beside each other, in steps: 4 app/scripts, app/layout; 4.1 app/network (the
    scripts reach its transfers through their hosts); 4.2 app/commands, app/sheets;
    4.3 app/importexport
  4.5 the window sources of those folders: each folder's CMakeLists.txt lists them in its
    qen_app_library_split(NAME ... WINDOWS ...) call; they form NAME_windows, the rest NAME.
    Beside them app/runforms, the forms at run time.
  5 app/mainwindow
  6 the windows above it: app/properties, app/wizards, app/designer, app/layouteditor,
    app/scripteditor
  7 app/program and app/main.cpp (every registration)
Tools (tools/, app/network/peer) run without windows: they may use layers 0 to 4.3 only.
Tests (tests/ folders and *_tests targets) may use what they test and what lies above.

Without windows: the sources of the split libraries that are not on their window list, and
the tools, include no window header and link no window library. A window header is one on
a window list, or one that includes a header of Qt's widget module or another window
header (so the UI kit's widget-free helpers such as platform/ui/units.h stay usable). A
window library is a NAME_windows library, a library of layer 5 and above, or a widget
control library (WINDOW_LIBRARIES).

  check_layers.py [SOURCE_DIR]
"""
import os
import re
import sys

LAYERS = [
    ("app/core/conversions", 1),
    ("app/network/peer", "tool"),
    ("app/main.cpp", 7),
    ("app/program", 7),
    ("app/properties", 6), ("app/wizards", 6), ("app/designer", 6), ("app/layouteditor", 6), ("app/scripteditor", 6),
    ("app/mainwindow", 5),
    ("app/network", 4.1), ("app/scripts", 4), ("app/commands", 4.2), ("app/layout", 4), ("app/sheets", 4.2),
    ("app/runforms", 4.5), ("app/importexport", 4.3),
    ("app/engine", 3), ("app/formula", 3),
    ("app/core", 2),
    ("store", 1), ("valuestream", 1), ("controls", 1), ("chartcontrol", 1), ("chart", 1), ("installer", 1),
    ("platform", 0),
    ("tools", "tool"),
]
TOOL_LIMIT = 4.3  # the logic of layer 4, none of its windows
WINDOW_RANK = 4.5

# Libraries of widgets below the main window: the UI kit and the form and chart controls.
WINDOW_LIBRARIES = {"qenplatform_ui", "entrafix", "entrafold", "quillet", "glimmet", "pictavo", "plotvane",
                    "Qt6::Widgets"}
TOOL_TARGETS = {"qendb": "tools", "qendb_full": "tools", "qenstore": "tools", "qenpictures": "tools", "net_peer": "app/network/peer"}

# Known exceptions, each with its reason; keep this list short and say in the issue
# notes why an entry is still here.
EXCEPTIONS = {
}

# Window headers and libraries that a part without windows still uses, each with its reason.
WINDOW_EXCEPTIONS = {
}

TARGET_DIRS = {
    "qen_core": "app/core", "qen_engine": "app/engine", "qen_engine_pictures": "app/engine", "qen_formula": "app/formula",
    "qen_conversions": "app/core/conversions", "qen_network": "app/network", "qen_scripts": "app/scripts",
    "qen_commands": "app/commands", "qen_layout": "app/layout", "qen_sheets": "app/sheets",
    "qen_runforms": "app/runforms", "qen_importexport": "app/importexport", "qen_mainwindow": "app/mainwindow",
    "qen_properties": "app/properties", "qen_wizards": "app/wizards", "qen_designer": "app/designer",
    "qen_layouteditor": "app/layouteditor", "qen_scripteditor": "app/scripteditor", "qen_program": "app/program",
}


WINDOW_SOURCES = set()  # paths from the root of the tree, filled by read_window_lists
SPLIT_LIBRARIES = {}  # the part without windows -> its folder


def cmake_lists(root):
    """Each CMakeLists.txt of the tree outside the build folders: its folder and its text
    without comments."""
    for base, dirs, files in os.walk(root):
        rel_base = os.path.relpath(base, root)
        if rel_base.startswith(("build", ".git")):
            dirs[:] = []
            continue
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(base, "CMakeLists.txt")) as f:
            yield rel_base, re.sub(r"#[^\n]*", "", f.read())


def read_window_lists(root):
    split = re.compile(r"qen_app_library_split\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
    for rel_base, text in cmake_lists(root):
        for name, rest in split.findall(text):
            SPLIT_LIBRARIES[name] = rel_base
            TARGET_DIRS[name] = rel_base
            TARGET_DIRS[name + "_windows"] = rel_base + "/(windows)"
            words = rest.split()
            if "WINDOWS" in words:
                for w in words[words.index("WINDOWS") + 1:]:
                    WINDOW_SOURCES.add(os.path.normpath(os.path.join(rel_base, w)))


def layer_of(path):
    if path in WINDOW_SOURCES or path.endswith("/(windows)"):
        folder = path[:-len("/(windows)")] if path.endswith("/(windows)") else os.path.dirname(path)
        return folder + " (windows)", WINDOW_RANK
    for prefix, rank in LAYERS:
        if path == prefix or path.startswith(prefix + "/"):
            return prefix, rank
    return None, None


def allowed(src_rank, dst_rank):
    if dst_rank is None or src_rank is None:
        return True
    if dst_rank == "tool":
        return src_rank == "tool"
    if src_rank == "tool":
        return dst_rank <= TOOL_LIMIT
    return dst_rank <= src_rank


def qt_widget_headers():
    for candidate in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/aarch64-linux-gnu/qt6/QtWidgets",
                      "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(candidate):
            return {n for n in os.listdir(candidate) if not n.endswith(".h")} | {"QtWidgets"}
    # Without Qt's headers at hand, the classes the program uses.
    return {"QtWidgets", "QWidget", "QDialog", "QApplication", "QMainWindow", "QLabel", "QPushButton", "QLineEdit",
            "QComboBox", "QCheckBox", "QMenu", "QMessageBox", "QFileDialog", "QPlainTextEdit", "QTextEdit",
            "QTreeWidget", "QListWidget", "QTableWidget", "QHeaderView", "QScrollArea", "QProgressBar"}


def window_headers(root):
    """Every header of the tree that is a window header, with the reason."""
    qt = qt_widget_headers()
    include = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
    headers = {rel: include.findall(text) for _, rel, text in product_sources(root) if rel.endswith(".h")}
    found = {}
    for rel, targets in headers.items():
        if rel in WINDOW_SOURCES:
            found[rel] = "it is on a window list"
        else:
            widget = next((t for t in targets if t in qt or t.startswith("QtWidgets/")), None)
            if widget:
                found[rel] = f"it includes <{widget}>"
    changed = True
    while changed:
        changed = False
        for rel, targets in headers.items():
            if rel in found:
                continue
            for t in targets:
                resolved = resolve(root, t, rel)
                if resolved in found:
                    found[rel] = f"it includes {resolved}"
                    changed = True
                    break
    return found, qt


def resolve(root, target, including):
    """An include as a path from the tree's root (includes name the root, app/ or the
    including header's folder; the chart control's headers live under its include/)."""
    for c in (target, "app/" + target, os.path.join(os.path.dirname(including), target),
              "chartcontrol/include/" + target):
        c = os.path.normpath(c)
        if os.path.exists(os.path.join(root, c)):
            return c
    return None


def window_free(rel):
    """True for a source that must hold no window: a split library's own sources and the tools."""
    if rel in WINDOW_SOURCES:
        return False
    folder = os.path.dirname(rel)
    return folder in SPLIT_LIBRARIES.values() or layer_of(rel)[1] == "tool"


def product_sources(root):
    """Each C++ source of the product (not of tests, benchmarks, fuzz targets or the build):
    its folder, its path from the root and its text."""
    for base, dirs, files in os.walk(root):
        rel_base = os.path.relpath(base, root)
        if rel_base.startswith(("build", ".git", "fuzz", "bench")) or "/tests" in "/" + rel_base:
            dirs[:] = []
            continue
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                yield rel_base, os.path.normpath(os.path.join(rel_base, name)), f.read()


def check_window_includes(root, problems):
    found, qt = window_headers(root)
    include = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
    for rel_base, rel, text in product_sources(root):
        if not window_free(rel):
            continue
        for t in include.findall(text):
            if (t in qt or t.startswith("QtWidgets/")) and (rel, t) not in WINDOW_EXCEPTIONS:
                problems.append(f"{rel} includes <{t}>, a widget header, but its library holds no window "
                                f"(list the file among the window sources of {rel_base}/CMakeLists.txt)")
                continue
            if t in qt:
                continue
            resolved = resolve(root, t, rel)
            if resolved in found and (os.path.dirname(rel), resolved) not in WINDOW_EXCEPTIONS:
                problems.append(f"{rel} includes {resolved}, a window header ({found[resolved]}), but its "
                                f"library holds no window")


def check_includes(root, problems):
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for rel_base, rel, text in product_sources(root):
        src_prefix, src_rank = layer_of(rel)
        if src_rank is None:
            continue
        for target in include.findall(text):
            # Includes are written from the tree's root, or from app/ for a few tools.
            candidates = [target, "app/" + target]
            resolved = next((c for c in candidates if os.path.exists(os.path.join(root, c))), None)
            if resolved is None:
                continue
            dst_prefix, dst_rank = layer_of(resolved)
            if dst_prefix == src_prefix or allowed(src_rank, dst_rank):
                continue
            if (rel, resolved) in EXCEPTIONS:
                continue
            problems.append(f"{rel} includes {resolved}: {src_prefix} (layer {src_rank}) "
                            f"must not use {dst_prefix} (layer {dst_rank})")


def check_links(root, problems):
    call = re.compile(r"target_link_libraries\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
    for rel_base, text in cmake_lists(root):
        for target, libs in call.findall(text):
            if target.endswith(("_tests", "_test")) or target.startswith(("bench", "fuzz")):
                continue
            src_dir = TARGET_DIRS.get(target, rel_base if rel_base != "." else "")
            if target in TOOL_TARGETS:
                src_dir = TOOL_TARGETS[target]
            if target == "quenmain":
                src_dir = "app/main.cpp"
            src_prefix, src_rank = layer_of(src_dir)
            no_windows = target in SPLIT_LIBRARIES or target in TOOL_TARGETS
            for lib in libs.split():
                if no_windows and lib in WINDOW_LIBRARIES and (target, lib) not in WINDOW_EXCEPTIONS:
                    problems.append(f"{os.path.join(rel_base, 'CMakeLists.txt')}: {target} links {lib}, a library "
                                    f"of widgets, but it holds no window")
                    continue
                if lib not in TARGET_DIRS:
                    continue
                dst_prefix, dst_rank = layer_of(TARGET_DIRS[lib])
                if dst_prefix == src_prefix or allowed(src_rank, dst_rank):
                    continue
                if (target, lib) in EXCEPTIONS:
                    continue
                problems.append(f"{os.path.join(rel_base, 'CMakeLists.txt')}: {target} links {lib}: "
                                f"{src_prefix} (layer {src_rank}) must not use {dst_prefix} (layer {dst_rank})")


def main():
    root = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    read_window_lists(root)
    check_includes(root, problems)
    check_window_includes(root, problems)
    check_links(root, problems)
    for p in problems:
        print(p)
    print(f"layering: {len(problems)} upward uses")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
