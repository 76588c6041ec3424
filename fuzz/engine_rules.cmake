# The engine's readers of rule-set texts and sort texts, and the condition compiler.
if(TARGET qen_engine)
  qen_fuzz(engine_rules SOURCES ${CMAKE_SOURCE_DIR}/fuzz/engine_rules.cpp LIBS qen_engine)
endif()
