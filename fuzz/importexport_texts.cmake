qen_fuzz(importexport_texts SOURCES ${CMAKE_SOURCE_DIR}/fuzz/importexport_texts.cpp LIBS qen_importexport)
