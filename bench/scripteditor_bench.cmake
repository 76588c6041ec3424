# scripteditor_bench: the script editor opening and scrolling a script of 5,000 lines, the
# structure check of that script, and a script run step by step through the debugger's
# window against the same script run plainly (time per line).
qen_bench(scripteditor_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/scripteditor_bench.cpp LIBS qen_scripteditor Qt6::Widgets)
target_include_directories(scripteditor_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
target_compile_definitions(scripteditor_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
