qen_fuzz(scripts SOURCES ${CMAKE_SOURCE_DIR}/fuzz/scripts.cpp LIBS qen_scripts)
