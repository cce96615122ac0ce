/*
 * Gives each test a folder of its own for kept files, so KeepFailure only has to add a name and
 * write the bytes.
 */
#include "support/failures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

std::string FailurePath(const std::string& name) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-tests";
    std::replace(folder.begin(), folder.end(), '/', '-');  // parameterised tests' names
    const fs::path dir = fs::path(POTEMARU_BINARY_DIR) / "test-failures" / folder;
    static std::string emptied;
    // Remembers the folder emptied last, so a second file kept by the same test does not wipe the
    // first. Failures to remove or create are not reported here.
    if (emptied != dir) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        emptied = dir;
    }
    return dir / name;
}

std::string KeepFailure(const std::string& name, const std::string& bytes) {
    const std::string path = FailurePath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
