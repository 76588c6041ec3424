qen_fuzz(mainwindow_pages SOURCES ${CMAKE_SOURCE_DIR}/fuzz/mainwindow_pages.cpp LIBS qen_mainwindow)
