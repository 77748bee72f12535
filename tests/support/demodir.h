#pragma once
// The demo data directory of the test run: made once by the build from demo/
// (scripts/make-demo.sh, into the build folder), copied for each test that
// uses it so that no test sees another's changes.
#include <filesystem>

namespace kvtest {

// The made demo data directory; never written by a test.
std::filesystem::path demo_master();

// Copies a demo data directory (the master or a test's copy) from into to,
// which must not exist yet, as it stands: its KORVAN.INI is not changed. The
// map pictures, which the program only reads, become hard links; with
// pictures false they are left out, their folders kept (a small copy for
// tests that show no map and read the whole folder).
void copy_demo_files(const std::filesystem::path& from, const std::filesystem::path& to, bool pictures = true);

// Copies the made demo into target (which must not exist yet) and points the
// copy's KORVAN.INI (data directory, map folders) at the copy.
void copy_demo_data(const std::filesystem::path& target);

} // namespace kvtest
