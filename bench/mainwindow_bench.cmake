# mainwindow_bench: the main window showing folders of 1,000, 100,000 and 1,000,000
# records (folder click to grid shown), the idle cost of the window's timers, and the
# program's start to its window shown (quenmain -close) beside a bare Qt Widgets program, and
# from exec to the first painted frame of the main window with a database open beside it.
qen_bench(mainwindow_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/mainwindow_bench.cpp ${CMAKE_SOURCE_DIR}/tools/qendb/generate.cpp
          LIBS qen_mainwindow Qt6::Widgets)
if(TARGET mainwindow_bench)
  add_executable(bare_window ${CMAKE_SOURCE_DIR}/bench/bare_window.cpp)
  target_link_libraries(bare_window PRIVATE Qt6::Widgets)
  target_include_directories(bare_window PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(mainwindow_bench PRIVATE QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             QUENMAIN_EXE="$<TARGET_FILE:quenmain>" BARE_WINDOW_EXE="$<TARGET_FILE:bare_window>")
  add_dependencies(mainwindow_bench quenmain bare_window)
endif()
