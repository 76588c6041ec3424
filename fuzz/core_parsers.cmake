qen_fuzz(core_parsers SOURCES ${CMAKE_SOURCE_DIR}/fuzz/core_parsers.cpp LIBS qen_core)
