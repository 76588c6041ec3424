# print_bench: records through a layout template of 20 elements into a PDF file, against
# plain drawText of the same values.
if(TARGET qen_layout)
  qen_bench(print_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/print_bench.cpp LIBS qen_layout_windows qen_commands_windows qen_scripts qen_sheets_windows)
endif()
