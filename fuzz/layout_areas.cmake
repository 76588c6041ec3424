# Layout templates and areas with damaged counts, ids and keys, drawn and paginated.
if(TARGET qen_layout)
  qen_fuzz(layout_areas SOURCES ${CMAKE_SOURCE_DIR}/fuzz/layout_areas.cpp LIBS qen_layout qen_commands qen_scripts qen_sheets)
endif()
