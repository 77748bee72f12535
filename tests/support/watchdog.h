#pragma once
// The bound of every test while a test program runs, whole or one test at a
// time: a test (or the stretch before the first, between two, after the
// last) that runs longer than that is taken for hung, and the program ends
// with its name. So a whole program's run fails on a hung test as early as
// the test's own run does, and its ctest timeout may grow with its tests.
namespace kvtest {

// Starts watching; `seconds` is the bound, unless KV_TEST_LIMIT in the
// environment names another (0: no bound and no process of its own, for a
// run in a debugger). Call first thing in main, before any thread starts.
void watch_tests(int seconds);

} // namespace kvtest
