# The engine's readers of folder and record elements, its record cache and its walks.
if(TARGET qen_engine)
  qen_fuzz(engine_records SOURCES ${CMAKE_SOURCE_DIR}/fuzz/engine_records.cpp LIBS qen_engine)
endif()
