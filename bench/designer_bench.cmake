# designer_bench: the form designer: entering it on a form of 300 elements, drawing the grid
# at step 20 on a 20,000-twip surface, selecting 500 elements and dragging them (time per
# mouse-move step against one 16 ms frame).
qen_bench(designer_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/designer_bench.cpp LIBS qen_designer Qt6::Widgets)
