# One folder, one library: every .cpp in the folder (not its subfolders).
function(kv_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
    kv_precompile(${name} ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Precompiled headers: the standard ones for the layers below the GUI, the
# Qt Widgets ones as well for every library that links Qt Widgets.
function(kv_precompile name)
  if(NOT KORVAN_PCH)
    return()
  endif()
  set(_pch std.h)
  foreach(_dep ${ARGN})
    if(_dep STREQUAL "Qt6::Widgets" OR (_dep MATCHES "^kv_" AND NOT _dep MATCHES "^kv_(runtime|profile|xbase|geodll|geo)$"))
      set(_pch gui.h)
    endif()
  endforeach()
  target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${_pch})
endfunction()

# One test program per tests/ folder; every .cpp in it.
function(kv_tests name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARGN} kv_testsupport GTest::gtest GTest::gmock)
  # Case tables leave trailing members at their defaults on purpose; gcc 12
  # sees uninitialised members in moved std::variant values where there are none.
  target_compile_options(${name} PRIVATE -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  target_compile_definitions(${name} PRIVATE
    KV_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    KV_KVTOOL="$<TARGET_FILE:kvtool>"
    KV_KORVAN="$<TARGET_FILE:korvan>")
  add_dependencies(${name} kvtool korvan demo_data)
  if(KORVAN_PCH)
    target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/test.h)
  endif()
  # The timeout only catches a hung test: the demo tests start many processes
  # and take minutes on a loaded machine.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  # Each test above runs in a process of its own. Once more the whole program
  # in one process, shuffled: a test that leaves process-wide state behind (a
  # stand-in class, a hook, a setting) shows in the tests after it. Each run
  # takes a new order (GoogleTest seeds it from the clock and prints the seed
  # first, "Randomizing tests' orders with a seed of N"), so no one order hides
  # a dependency for good. The program and desktop runs take minutes whole.
  if(NOT name MATCHES "^test_(app|desktop)$")
    add_test(NAME ${name}.shuffled COMMAND ${name} --gtest_shuffle
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}.shuffled PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
endfunction()
