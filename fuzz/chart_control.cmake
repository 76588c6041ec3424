# chart_control: property strings and setting texts of the chart control, transferred and drawn.
if(TARGET plotvane)
  qen_fuzz(chart_control SOURCES ${CMAKE_SOURCE_DIR}/fuzz/chart_control.cpp LIBS plotvane)
endif()
