# chart_vars: text scripts of chart engine calls (variables, series, points, renders).
# The seeds in corpus/chart_vars are small charts of each kind and variables at their edges.
if(TARGET plotcore)
  qen_fuzz(chart_vars SOURCES ${CMAKE_SOURCE_DIR}/fuzz/chart_vars.cpp LIBS plotcore Qt6::Gui)
endif()
