# core_bench: number reading and writing, property strings, sort keys, id maps and the
# row sort of the core services, each beside its standard-library counterpart.
qen_bench(core_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/core_bench.cpp LIBS qen_core)
