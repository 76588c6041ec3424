# layouteditor_bench: the layout template editor: opening a template whose records area
# holds 500 elements, one mouse-move step while 100 selected elements are dragged (against
# one 16 ms frame), and the canvas repaint at each step of scrolling.
qen_bench(layouteditor_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/layouteditor_bench.cpp LIBS qen_layouteditor Qt6::Widgets)
