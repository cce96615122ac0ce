// What a failing test keeps for the developer to look at (the frames that
// differ, say): files in build/test-failures/SUITE.TEST/, which outlive the
// run. The test names the paths in its failure message.
#pragma once

#include <string>

// The path of name in the running test's folder of failures. The first call
// in a test makes the folder and empties it of an earlier run's files.
std::string FailurePath(const std::string& name);

// Writes the bytes (a PNG file's, say) to FailurePath(name); that path.
std::string KeepFailure(const std::string& name, const std::string& bytes);
