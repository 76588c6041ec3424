# wizards_bench: a new database from the new-database wizard's Finish to the main window's
# work view shown.
qen_bench(wizards_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/wizards_bench.cpp LIBS qen_wizards Qt6::Widgets)
if(TARGET wizards_bench)
  add_dependencies(wizards_bench qen_sample_databases)
  target_compile_definitions(wizards_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                   QEN_TEMPLATE_DB="${QEN_OUT}/Quenmain/empty.qen")
endif()
