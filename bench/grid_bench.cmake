# grid_bench: the record grid showing a million virtual rows and scrolling from top to
# bottom in 100 steps, with a fill callback that formats three cells per row.
qen_bench(grid_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/grid_bench.cpp LIBS qenplatform_ui Qt6::Widgets)
