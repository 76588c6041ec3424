# store_query: the store's parsers of outside bytes besides the file itself: query and
# sort texts (which also arrive in share packets), the folder and record byte walks, a
# whole query over fuzzed elements, the backup file reader and the BMP reader. The first
# input byte picks the parser; seeds in corpus/store_query.
qen_fuzz(store_query SOURCES ${CMAKE_SOURCE_DIR}/fuzz/store_query.cpp LIBS vaultrin_static)
