# engine_bench: the database engine against SQLite on the same records. The user's road: each
# line a fresh process, open to close, on guests' records (name, city, arrival, price, note).
# The roads in one process: (create, file size,
# open, query, sort, move, delete 500 spread and together, delete a folder; the changes again at
# the default sync setting; qendb against the sqlite3 tool as whole processes), at 100,000 and
# 1,000,000 records (the user's road also at 3,000,000 in three folders, the lines on one);
# prints engine time / SQLite time as ratio=, each line's instructions where the processor
# counts them, and each line's peak memory.
find_package(SQLite3 REQUIRED)
qen_bench(engine_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/engine_bench.cpp ${CMAKE_SOURCE_DIR}/bench/engine_user_lines.cpp
          ${CMAKE_SOURCE_DIR}/tools/qendb/generate.cpp
          LIBS qen_engine SQLite::SQLite3 Qt6::Core)
target_include_directories(engine_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
target_compile_definitions(engine_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QENDB_EXE="$<TARGET_FILE:qendb>")
add_dependencies(engine_bench qendb)
