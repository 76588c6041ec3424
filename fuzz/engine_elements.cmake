# The engine's readers of the head and forms elements.
if(TARGET qen_engine)
  qen_fuzz(engine_elements SOURCES ${CMAKE_SOURCE_DIR}/fuzz/engine_elements.cpp LIBS qen_engine)
endif()
