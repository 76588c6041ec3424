# mainwindow_bench: the main window showing folders of 1,000, 100,000 and 1,000,000
# records (folder click to grid shown), and the idle cost of the window's timers.
qen_bench(mainwindow_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/mainwindow_bench.cpp LIBS qen_mainwindow Qt6::Widgets)
if(TARGET mainwindow_bench)
  target_compile_definitions(mainwindow_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
