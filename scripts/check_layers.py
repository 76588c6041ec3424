#!/usr/bin/env python3
"""Fails on an #include or a CMake link that runs upward through the program's layers.

Layers, bottom to top (a directory may use its own layer and those below it):
  0 platform
  1 store, valuestream, controls, chart, chartcontrol, installer, the number-text
    conversions (app/formula/conversions: qen_formula_base, which links only the platform)
  2 app/core
  3 app/engine, app/formula
  4 the logic beside each other: app/network, app/scripts, app/commands, app/layout,
    app/sheets, app/runforms, app/importexport
  5 app/mainwindow
  6 the windows above it: app/properties, app/wizards, app/designer, app/layouteditor,
    app/scripteditor
  7 app/program and app/main.cpp (every registration)
Tools (tools/, app/network/peer) run without windows: they may use layers 0 to 4 only.
Tests (tests/ folders and *_tests targets) may use what they test and what lies above.

  check_layers.py [SOURCE_DIR]
"""
import os
import re
import sys

LAYERS = [
    ("app/formula/conversions", 1),
    ("app/network/peer", "tool"),
    ("app/main.cpp", 7),
    ("app/program", 7),
    ("app/properties", 6), ("app/wizards", 6), ("app/designer", 6), ("app/layouteditor", 6), ("app/scripteditor", 6),
    ("app/mainwindow", 5),
    ("app/network", 4), ("app/scripts", 4), ("app/commands", 4), ("app/layout", 4), ("app/sheets", 4),
    ("app/runforms", 4), ("app/importexport", 4),
    ("app/engine", 3), ("app/formula", 3),
    ("app/core", 2),
    ("store", 1), ("valuestream", 1), ("controls", 1), ("chartcontrol", 1), ("chart", 1), ("installer", 1),
    ("platform", 0),
    ("tools", "tool"),
]
TOOL_LIMIT = 4

# Known exceptions, each with its reason; keep this list short and say in the issue
# notes why an entry is still here.
EXCEPTIONS = {
}

TARGET_DIRS = {
    "qen_core": "app/core", "qen_engine": "app/engine", "qen_formula": "app/formula",
    "qen_formula_base": "app/formula/conversions", "qen_network": "app/network", "qen_scripts": "app/scripts",
    "qen_commands": "app/commands", "qen_layout": "app/layout", "qen_sheets": "app/sheets",
    "qen_runforms": "app/runforms", "qen_importexport": "app/importexport", "qen_mainwindow": "app/mainwindow",
    "qen_properties": "app/properties", "qen_wizards": "app/wizards", "qen_designer": "app/designer",
    "qen_layouteditor": "app/layouteditor", "qen_scripteditor": "app/scripteditor", "qen_program": "app/program",
}


def layer_of(path):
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


def check_includes(root, problems):
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for base, dirs, files in os.walk(root):
        rel_base = os.path.relpath(base, root)
        if rel_base.startswith(("build", ".git", "fuzz", "bench")) or "/tests" in "/" + rel_base:
            dirs[:] = []
            continue
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.normpath(os.path.join(rel_base, name))
            src_prefix, src_rank = layer_of(rel)
            if src_rank is None:
                continue
            with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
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
    for base, dirs, files in os.walk(root):
        rel_base = os.path.relpath(base, root)
        if rel_base.startswith(("build", ".git")):
            dirs[:] = []
            continue
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(base, "CMakeLists.txt")) as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for target, libs in call.findall(text):
            if target.endswith(("_tests", "_test")) or target.startswith(("bench", "fuzz")):
                continue
            src_dir = TARGET_DIRS.get(target, rel_base if rel_base != "." else "")
            if target in ("qendb", "qenstore", "qenpictures"):
                src_dir = "tools"
            if target == "quenmain":
                src_dir = "app/main.cpp"
            if target == "net_peer":
                src_dir = "app/network/peer"
            src_prefix, src_rank = layer_of(src_dir)
            for lib in libs.split():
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
    check_includes(root, problems)
    check_links(root, problems)
    for p in problems:
        print(p)
    print(f"layering: {len(problems)} upward uses")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
