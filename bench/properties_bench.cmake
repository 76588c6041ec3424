# properties_bench: the integrity check and the defragmentation of the database properties
# dialog against SQLite's PRAGMA integrity_check and VACUUM on the same rows, at 1,000,000
# records; prints our time / SQLite time as ratio= on every line.
find_package(SQLite3 REQUIRED)
qen_bench(properties_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/properties_bench.cpp ${CMAKE_SOURCE_DIR}/tools/qendb/generate.cpp
          LIBS qen_properties SQLite::SQLite3 Qt6::Widgets)
target_include_directories(properties_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
target_compile_definitions(properties_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
