# share_bench: opening and saving a record through the store's share (qenstore share in its
# own process, over 127.0.0.1) against a bare TCP request/reply of the same sizes in the
# same run; prints share time / bare time as ratio=.
qen_bench(share_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/share_bench.cpp LIBS vaultrin)
add_dependencies(share_bench qenstore)
target_compile_definitions(share_bench PRIVATE QEN_STORE_TOOL="$<TARGET_FILE:qenstore>")
