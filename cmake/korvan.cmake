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

# The longest a single test may take on a busy machine before it counts as
# hung, in seconds: a memory-fault test of the table engine, which gives each
# of its eight child processes a minute, was seen at 183 s beside a build,
# and the program runs start many processes one after another.
set(KV_TEST_LIMIT 600)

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
  # A test that runs longer than KV_TEST_LIMIT seconds is taken for hung: the
  # program ends with its name (support/watchdog.h). ctest's timeouts only
  # back that up. Listing the tests starts the program too: a busy machine
  # may need more than the default 5 s for it.
  math(EXPR _backup "${KV_TEST_LIMIT} + 60")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${_backup})
  # Each test above runs in a process of its own. Once more the program's
  # tests run in shared processes, shuffled: a test that leaves process-wide
  # state behind (a stand-in class, a hook, a setting) shows in the tests
  # after it. Each run takes a new order (GoogleTest seeds it from the clock
  # and prints the seed first, "Randomizing tests' orders with a seed of N"),
  # so no one order hides a dependency for good. The tests are dealt out to
  # shards of about five each (GoogleTest's own sharding, one process a
  # shard): a whole program in one process took minutes, longer than any
  # single run may, and held the parallel ctest run up at its end.
  # The fault sweeps run kvtool at every step of every command: they leave
  # no state in the test program and would take most of an hour in a row.
  set(KV_SHUFFLE_SKIP "FaultSweep.*:CommandAtWork.*")
  if(NOT name MATCHES "^test_(app|desktop)$")
    set(_entry "${name}.shuffled")
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_shuffled.cmake CONTENT
"list(LENGTH ${name}_TESTS n)
math(EXPR shards \"(\${n} + 4) / 5\")
if(shards LESS 1)
  set(shards 1)
endif()
math(EXPR last \"\${shards} - 1\")
math(EXPR timeout \"${_backup} + 300\")
foreach(i RANGE \${last})
  math(EXPR k \"\${i} + 1\")
  add_test(\"${_entry}.\${k}\" \"$<TARGET_FILE:${name}>\" --gtest_shuffle \"--gtest_filter=-${KV_SHUFFLE_SKIP}\")
  set_tests_properties(\"${_entry}.\${k}\" PROPERTIES WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=\${shards};GTEST_SHARD_INDEX=\${i}\" TIMEOUT \${timeout})
endforeach()
")
    # After the list of tests: that include file comes first.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_shuffled.cmake)
  endif()
endfunction()

# ctest properties for those tests of a program whose names match the
# pattern, e.g. PROCESSORS for a test that keeps several cores busy, so that
# ctest runs fewer tests beside it. Set when ctest has listed the tests.
function(kv_test_properties program pattern)
  string(MD5 _id "${pattern}")
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_${_id}.cmake)
  file(WRITE ${_file}
"foreach(t IN LISTS ${program}_TESTS)
  if(t MATCHES [=[${pattern}]=])
    set_tests_properties(\"\${t}\" PROPERTIES ${ARGN})
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
endfunction()
