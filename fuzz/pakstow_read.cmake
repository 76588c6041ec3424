# pakstow_read: distributions, install scripts and setup programs from outside bytes.
# Linked with the library's code directly to reach the readers behind the C interface.
# Seeds in corpus/pakstow_read: 'D' + distributions (each file packed alone, one packed
# stream, no files), 'S' + install scripts, 'R' + a setup program with icons.
if(TARGET pakstow_core)
  qen_fuzz(pakstow_read SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pakstow_read.cpp LIBS pakstow_core)
endif()
