# The messages between copies of the program, as a serving and as a connected copy
# receives them, and the record texts inside them.
if(TARGET qen_network)
  qen_fuzz(network_messages SOURCES ${CMAKE_SOURCE_DIR}/fuzz/network_messages.cpp LIBS qen_network qen_commands qen_scripts qen_layout qen_sheets)
endif()
