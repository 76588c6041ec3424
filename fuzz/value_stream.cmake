qen_fuzz(value_stream SOURCES ${CMAKE_SOURCE_DIR}/fuzz/value_stream.cpp LIBS cordash)
