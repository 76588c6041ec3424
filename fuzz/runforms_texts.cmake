# Forms at run time: relation link texts, list texts, button links and typed dates.
if(TARGET qen_runforms)
  qen_fuzz(runforms_texts SOURCES ${CMAKE_SOURCE_DIR}/fuzz/runforms_texts.cpp LIBS qen_runforms)
endif()
