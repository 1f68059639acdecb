# Modules: each is an OBJECT library made from the sources of one folder, listed by name so that
# a new file is a deliberate line in src/CMakeLists.txt. A module's unit tests (its TESTS, the
# *_test.cpp files beside the code) link the module and every module it depends on, so a module
# builds and tests on its own while its neighbours are in flux.
set_property(GLOBAL PROPERTY QM_MODULES "")

function(qm_module name)
  cmake_parse_arguments(M "" "DIR" "SOURCES;TESTS;DEPS;LIBS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${M_DIR}")
  list(TRANSFORM M_SOURCES PREPEND "${dir}/" OUTPUT_VARIABLE sources)
  list(TRANSFORM M_TESTS PREPEND "${dir}/" OUTPUT_VARIABLE tests)

  # The transitive closure of the dependencies, nearest first.
  set(closure "")
  foreach(dep IN LISTS M_DEPS)
    get_property(dep_closure GLOBAL PROPERTY QM_CLOSURE_${dep})
    list(APPEND closure ${dep} ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY QM_CLOSURE_${name} "${closure}")

  set_property(GLOBAL APPEND PROPERTY QM_ALL_LIBS ${M_LIBS})
  set(target qm_${name})
  if(sources)
    add_library(${target} OBJECT ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${M_LIBS})
    foreach(dep IN LISTS M_DEPS)
      target_link_libraries(${target} PUBLIC qm_${dep})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY QM_MODULES ${name})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${M_LIBS})
    foreach(dep IN LISTS M_DEPS)
      target_link_libraries(${target} INTERFACE qm_${dep})
    endforeach()
  endif()

  if(QM_TESTS AND tests)
    set(test_target ${name}_test)
    add_executable(${test_target} ${tests})
    qm_link_modules(${test_target} ${name} ${closure})
    # The shared test helpers (tests/support) are declared after src/; CMake resolves the name
    # when it generates the build.
    target_link_libraries(${test_target} PRIVATE qm_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${test_target} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
  endif()
endfunction()

# Links the objects and usage requirements of the given modules into a target.
function(qm_link_modules target)
  foreach(mod IN LISTS ARGN)
    # Linking an OBJECT library directly puts its objects into the target.
    target_link_libraries(${target} PRIVATE qm_${mod})
  endforeach()
endfunction()

# Every module with its closure, for programs outside src/ (fuzz targets, benchmarks).
function(qm_link_module_closure target)
  set(all "")
  foreach(mod IN LISTS ARGN)
    get_property(c GLOBAL PROPERTY QM_CLOSURE_${mod})
    list(APPEND all ${mod} ${c})
  endforeach()
  list(REMOVE_DUPLICATES all)
  qm_link_modules(${target} ${all})
endfunction()
