# controls_input: outside bytes as the form controls meet them (picture files read and
# written as JPEG, formula texts with references, start values of the date dialog). The
# seeds in corpus/controls_input are a few small pictures, formulas and numbers, each
# behind its one-letter kind.
if(TARGET glimmet AND TARGET pictavo AND TARGET quillet AND TARGET entrafix)
  qen_fuzz(controls_input SOURCES ${CMAKE_SOURCE_DIR}/fuzz/controls_input.cpp
    LIBS glimmet pictavo quillet entrafix Qt6::Gui)
endif()
