# import_bench: importing a whole database of 100,000 records in 100 folders into a new
# database, beside copying the file (the floor); time and peak memory.
if(TARGET qen_importexport)
  qen_bench(import_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/import_bench.cpp ${CMAKE_SOURCE_DIR}/tools/qendb/generate.cpp
            LIBS qen_importexport_windows Qt6::Widgets)
  target_include_directories(import_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
  target_compile_definitions(import_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
