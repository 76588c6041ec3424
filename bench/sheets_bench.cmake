# sheets_bench: table sheets on a real database: a sheet of 10 columns (2 formulas) applied
# to folders of 100,000 and 1,000,000 records and scrolled top to bottom, a grouped fill
# of 100,000 records into about 1,000 groups, and a find over 100,000 records.
qen_bench(sheets_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/sheets_bench.cpp
          LIBS qen_sheets_windows qen_commands_windows qen_scripts qen_layout_windows Qt6::Widgets)
if(TARGET sheets_bench)
  target_compile_definitions(sheets_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
