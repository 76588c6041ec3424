# script_bench: the interpreter looping over variable arithmetic beside the same
# arithmetic in the formula evaluator, and an action run over a record scope that sets
# a field of each record.
qen_bench(script_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/script_bench.cpp LIBS qen_scripts qen_commands_windows qen_layout_windows qen_sheets_windows)
target_compile_definitions(script_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
