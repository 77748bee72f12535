// The start-up registers every class the program creates by name.
#include <gtest/gtest.h>

#include "platform/runtime/dispatch.h"
#include "shell/programclasses.h"
#include "shell/shlwindow.h"

TEST(ProgramClasses, EveryClassCreatedByNameIsCreatableAfterTheStartUpRegistration) {
    // As main() does before the application starts.
    kv::register_program_classes();
    const std::vector<std::string> names = kv::program_class_names();
    for (const std::string& name : kv::shell_reference_classes())
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    for (const std::string& name : names) EXPECT_TRUE(kv::class_creatable(name)) << name;
}
