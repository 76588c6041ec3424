# Helpers shared by every directory's CMakeLists.txt.

# qen_test(NAME SOURCES... LIBS ...): a GoogleTest executable, registered with CTest.
# Window tests get the offscreen platform; every test runs from the output folder
# so installation data (Texts/, data/) is found beside the program. Each test carries its
# program's name as a label (ctest -L journey_tests).
function(qen_test name)
  if(NOT QEN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The checks every test passes at its end (nothing left armed for a later test).
  if(NOT TARGET qen_end_of_test_checks)
    add_library(qen_end_of_test_checks OBJECT ${CMAKE_SOURCE_DIR}/platform/testing/end_of_test_checks.cpp)
    target_link_libraries(qen_end_of_test_checks PRIVATE GTest::gtest)
    set_target_properties(qen_end_of_test_checks PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} qen_end_of_test_checks GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  # QEN_TEST_OUT_DIR: where tests leave pictures and documents for people to look at
  # (QEN_TEST_OUT in the environment overrides it). It is a compile definition because
  # the test discovery script passes on only one environment entry.
  target_compile_definitions(${name} PRIVATE
    QEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QEN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    QEN_TEST_OUT_DIR="${CMAKE_BINARY_DIR}/test-out")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${QEN_OUT}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
endfunction()

# qen_add_subdirs(DIR...): adds each listed directory that has a CMakeLists.txt, in order.
macro(qen_add_subdirs)
  foreach(_qen_dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qen_dir}/CMakeLists.txt)
      add_subdirectory(${_qen_dir})
    endif()
  endforeach()
endmacro()

# qen_app_library(NAME SOURCES...): one subsystem of the program, linked into quenmain.
function(qen_app_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app)
  set_property(GLOBAL APPEND PROPERTY QEN_APP_LIBS ${name})
endfunction()

# qen_app_library_split(NAME SOURCES ... WINDOWS ...): one subsystem in two libraries.
# WINDOWS names the folder's window sources (relative to the folder): files that include
# widget headers, the UI kit's widgets or a window class. They form NAME_windows, which links
# NAME; the rest of SOURCES is NAME, which holds no window, so the headless tools can link
# it. scripts/check_layers.py reads these lists.
function(qen_app_library_split name)
  cmake_parse_arguments(S "" "" "SOURCES;WINDOWS" ${ARGN})
  set(_windows)
  foreach(_w ${S_WINDOWS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_w})
      message(FATAL_ERROR "${name}: the window source ${_w} is listed but does not exist")
    endif()
    list(APPEND _windows ${CMAKE_CURRENT_SOURCE_DIR}/${_w})
  endforeach()
  set(_plain ${S_SOURCES})
  list(REMOVE_ITEM _plain ${_windows})
  qen_app_library(${name} ${_plain})
  if(_windows)
    qen_app_library(${name}_windows ${_windows})
    target_link_libraries(${name}_windows PUBLIC ${name})
  endif()
endfunction()

# qen_bench(NAME SOURCES... LIBS ...): a Google Benchmark program. CTest runs it only
# as a smoke run (QEN_BENCH_SMOKE=1 asks every benchmark for tiny sizes).
function(qen_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  if(QEN_BUILD_TESTS)
    add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0.001 WORKING_DIRECTORY ${QEN_OUT})
    set_tests_properties(bench.${name} PROPERTIES ENVIRONMENT "QEN_BENCH_SMOKE=1;QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# qen_fuzz(NAME SOURCES... LIBS ...): a fuzz target exposing LLVMFuzzerTestOneInput.
# With QEN_FUZZ (clang) it links libFuzzer; otherwise it links a small driver that replays
# fuzz/corpus/NAME and a bounded run of deterministic mutations, and CTest runs it.
function(qen_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(QEN_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(QEN_BUILD_TESTS)
      add_test(NAME fuzz.${name} COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
endfunction()
