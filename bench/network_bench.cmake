# network_bench: a connected copy's record open and save over loopback against the same
# on a local file; 20 connected copies (processes) each changing 1,000 records; one record
# read through the share against a bare loopback round trip of its size.
if(TARGET net_peer)
  qen_bench(network_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/network_bench.cpp
            LIBS qen_network_windows qen_commands_windows qen_scripts qen_layout_windows qen_sheets_windows Qt6::Widgets)
  add_dependencies(network_bench net_peer)
  target_include_directories(network_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
  target_compile_definitions(network_bench PRIVATE QEN_NET_PEER="$<TARGET_FILE:net_peer>"
                             QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
