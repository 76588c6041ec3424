# The login exchange of a serving copy: copies that come, log in (or guess) and leave.
if(TARGET qen_network)
  qen_fuzz(network_login SOURCES ${CMAKE_SOURCE_DIR}/fuzz/network_login.cpp LIBS qen_network qen_commands qen_scripts qen_layout qen_sheets)
endif()
