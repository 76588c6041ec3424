# store_bench: the element store against SQLite on the same workload (create, warm
# random reads, same-length and growing rewrites, removals); prints store time / SQLite time.
find_package(SQLite3 REQUIRED)
qen_bench(store_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/store_bench.cpp LIBS vaultrin SQLite::SQLite3)
