# Parser definitions, texts handed to parsers, and files of the program's first version.
if(TARGET qen_importexport)
  qen_fuzz(parser_definitions SOURCES ${CMAKE_SOURCE_DIR}/fuzz/parser_definitions.cpp LIBS qen_importexport_windows)
  qen_fuzz(parser_texts SOURCES ${CMAKE_SOURCE_DIR}/fuzz/parser_texts.cpp LIBS qen_importexport_windows)
  qen_fuzz(firstversion_files SOURCES ${CMAKE_SOURCE_DIR}/fuzz/firstversion_files.cpp LIBS qen_importexport)
endif()
