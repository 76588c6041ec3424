# Table-sheet texts as stored in database files, applied to a record grid.
if(TARGET qen_sheets)
  qen_fuzz(sheet_text SOURCES ${CMAKE_SOURCE_DIR}/fuzz/sheet_text.cpp LIBS qen_sheets_windows Qt6::Widgets)
endif()
