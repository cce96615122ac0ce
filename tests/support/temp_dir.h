// Folders for the files the tests write: each made fresh under TMPDIR (/tmp
// when unset) and removed with all it holds when it goes, the test passed or
// failed.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string path_;
};

// A file of that name in a folder of this test program's own, for helpers
// that outlive no test but serve many: made at the first call, removed when
// the program ends.
std::string TempFile(const std::string& name);

// The whole file (a script, say); empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
