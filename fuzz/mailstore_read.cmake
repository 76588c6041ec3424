# mailstore_read: the mail store's readers of outside bytes, message files (through GMime,
# the module's code linked in directly) and address book cards. Seeds in
# corpus/mailstore_read: 'M' + a message, 'V' + a vCard file.
if(TARGET qenplatform_mailstore)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QEN_FUZZ_GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
  qen_fuzz(mailstore_read SOURCES ${CMAKE_SOURCE_DIR}/fuzz/mailstore_read.cpp
           ${CMAKE_SOURCE_DIR}/platform/mailstore/mime_module.cpp LIBS qenplatform_mailstore PkgConfig::QEN_FUZZ_GMIME)
  target_include_directories(mailstore_read PRIVATE ${CMAKE_SOURCE_DIR})
endif()
