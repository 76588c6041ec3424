# store_open: arbitrary bytes opened as a store file. The seeds in corpus/store_open are
# small store files made with qenstore (a new file; a few elements; a chained element;
# removed elements; a table grown to 506 slots).
qen_fuzz(store_open SOURCES ${CMAKE_SOURCE_DIR}/fuzz/store_open.cpp LIBS vaultrin)
