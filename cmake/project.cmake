# Helpers shared by the project's CMake files.

# Links libs into target whole: their object files go in as the target's own, so that static objects
# nothing refers to (player services, script commands, factories, settings) are kept and register
# themselves. The libraries are linked as usual too, which brings their own dependencies.
function(link_whole target)
  foreach(lib ${ARGN})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
    endif()
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
endfunction()

# A GoogleTest executable run under Wine as one CTest entry (one process for all its cases).
#   LIBS       the libraries under test (and what else the test needs), e.g. LIBS brisquel_search fbhost
#   WHOLE      libraries linked whole, for tests that rely on their self-registering statics
#   COMPONENT  the test program is itself a component loaded by the in-process stand-in player
#              (it gets the component side and its entry export; link fbhost for the player)
#   SERVER     a fake HTTP server (Python) started for the run; the test reads its port from the
#              environment variable FAKE_SERVER_PORT.
function(project_test name)
  cmake_parse_arguments(T "COMPONENT" "SERVER" "SOURCES;LIBS;WHOLE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_COMPONENT)
    target_link_libraries(${name} PRIVATE fb_entry fbsdk)
  endif()
  link_whole(${name} ${T_WHOLE})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gtest)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_CURRENT_SOURCE_DIR})
  set(run ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${name}>)
  if(T_SERVER)
    set(run ${CMAKE_SOURCE_DIR}/scripts/with-server ${T_SERVER} -- ${run})
  endif()
  add_test(NAME ${name} COMMAND ${run} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "PROJECT_SOURCE=${CMAKE_SOURCE_DIR};PROJECT_BINARY=${CMAKE_BINARY_DIR}")
endfunction()

# A benchmark executable: built with the project, run by scripts/bench, never by CTest. LIBS, WHOLE and
# COMPONENT as for project_test.
function(project_benchmark name)
  cmake_parse_arguments(T "COMPONENT" "" "SOURCES;LIBS;WHOLE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_COMPONENT)
    target_link_libraries(${name} PRIVATE fb_entry fbsdk)
  endif()
  link_whole(${name} ${T_WHOLE})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# One layer of the build: a static library over the .cpp files of its folders (paths relative to the
# current source folder), linked to the layers below it. DEPS may name only layers defined before it, so
# the order of definition is the order of the layers and no cycle can be written. A layer whose folders
# hold no source yet is an interface library, so the layers above can name it already.
# Every layer is written to layers.txt, which scripts/check-layers reads to check each #include.
function(project_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;LIBS" ${ARGN})
  foreach(dep ${L_DEPS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "layer ${name}: ${dep} is not a layer below it (define it first)")
    endif()
  endforeach()
  set(sources "")
  set(dirs "")
  foreach(d ${L_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${found})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    list(APPEND dirs ${rel})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${L_DEPS} ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_DEPS} ${L_LIBS})
  endif()
  project_layer_record(${name} DIRS ${dirs} DEPS ${L_DEPS} ${L_LIBS})
endfunction()

# Records a layer built elsewhere (platform, skyreel) for the include check: DIRS relative to the top.
function(project_layer_record name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  string(REPLACE ";" "," dirs "${L_DIRS}")
  string(REPLACE ";" "," deps "${L_DEPS}")
  set_property(GLOBAL APPEND PROPERTY PROJECT_LAYERS "${name}|${dirs}|${deps}")
endfunction()

# Fails the build when an #include of a recorded layer reaches a folder that is not in a layer below it
# (see scripts/check-layers). Called once, after every layer is defined.
function(project_layer_check)
  get_property(layers GLOBAL PROPERTY PROJECT_LAYERS)
  string(REPLACE ";" "\n" text "${layers}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layers.txt CONTENT "${text}\n" @ONLY)
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/brisquel/*.h ${CMAKE_SOURCE_DIR}/brisquel/*.cpp
       ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/*.cpp
       ${CMAKE_SOURCE_DIR}/skyreel/*.h ${CMAKE_SOURCE_DIR}/skyreel/*.cpp ${CMAKE_SOURCE_DIR}/win32/*.h)
  set(check ${CMAKE_SOURCE_DIR}/scripts/check-layers)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layers.ok
    COMMAND python3 ${check} ${CMAKE_BINARY_DIR}/layers.txt ${CMAKE_SOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers.ok
    DEPENDS ${checked} ${CMAKE_BINARY_DIR}/layers.txt ${check} VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${CMAKE_BINARY_DIR}/layers.ok)
endfunction()
