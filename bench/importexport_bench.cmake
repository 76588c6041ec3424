# importexport_bench: records written to CSV and HTML and a CSV imported back, beside the
# sqlite3 command-line tool doing the same with the same rows; and qendb export-table and
# import-table as whole processes beside the tool's.
if(TARGET qen_importexport)
  qen_bench(importexport_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/importexport_bench.cpp
            LIBS qen_importexport_windows qen_commands_windows qen_layout_windows qen_sheets_windows SQLite::SQLite3)
  target_compile_definitions(importexport_bench PRIVATE QEN_SOURCE_ROOT="${CMAKE_SOURCE_DIR}" QENDB_EXE="$<TARGET_FILE:qendb>")
  add_dependencies(importexport_bench qendb)
endif()
