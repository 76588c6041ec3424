# store_redo: arbitrary bytes as the redo log beside a small store file. The harness gives the
# bytes the file's head and seals most frames with their checks, so that the frames' places,
# lengths, cuts and commits are what the fuzzer varies (a frame left unsealed ends the log).
qen_fuzz(store_redo SOURCES ${CMAKE_SOURCE_DIR}/fuzz/store_redo.cpp LIBS vaultrin_static)
