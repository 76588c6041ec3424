qen_fuzz(formula SOURCES ${CMAKE_SOURCE_DIR}/fuzz/formula.cpp LIBS qen_formula)
target_compile_definitions(formula PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
