# folder_picker_bench: the folder and record picker over one folder of 100,000 records:
# time until it is shown with its first rows painted, and a search that finds 1 % of them.
qen_bench(folder_picker_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/folder_picker_bench.cpp
          LIBS qen_commands_windows qen_layout_windows qen_sheets_windows Qt6::Widgets)
target_compile_definitions(folder_picker_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
