# Helpers shared by the project's CMake files.

# A GoogleTest executable run under Wine as one CTest entry (one process for all its cases).
# SERVER names a fake HTTP server (Python) started for the run; the test reads its port from the
# environment variable FAKE_SERVER_PORT.
function(project_test name)
  cmake_parse_arguments(T "" "SERVER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gtest)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  set(run ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${name}>)
  if(T_SERVER)
    set(run ${CMAKE_SOURCE_DIR}/scripts/with-server ${T_SERVER} -- ${run})
  endif()
  add_test(NAME ${name} COMMAND ${run} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "PROJECT_SOURCE=${CMAKE_SOURCE_DIR};PROJECT_BINARY=${CMAKE_BINARY_DIR}")
endfunction()

# A benchmark executable: built with the project, run by scripts/bench, never by CTest.
function(project_benchmark name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
endfunction()

# brisquel's text toolbox, which most of its tests compile in beside the code under test.
set(BRISQUEL_DIR ${CMAKE_SOURCE_DIR}/brisquel)
set(BRISQUEL_TEXT_SOURCES ${BRISQUEL_DIR}/text/string_utils.cpp ${BRISQUEL_DIR}/text/text_convert.cpp
    ${BRISQUEL_DIR}/text/md5.cpp)
