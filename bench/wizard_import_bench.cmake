# wizard_import_bench: 100,000 records imported through the wizard window's import page
# against `qendb import-db` of the same source.
if(TARGET qen_wizards AND TARGET qendb)
  qen_bench(wizard_import_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/wizard_import_bench.cpp
            ${CMAKE_SOURCE_DIR}/tools/qendb/generate.cpp LIBS qen_wizards Qt6::Widgets)
  target_include_directories(wizard_import_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
  add_dependencies(wizard_import_bench qendb)
  target_compile_definitions(wizard_import_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                         QEN_QENDB="$<TARGET_FILE:qendb>")
endif()
