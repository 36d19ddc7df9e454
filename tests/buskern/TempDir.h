// A private temporary folder per test, removed with its files afterwards.
#ifndef TESTS_BUSKERN_TEMPDIR_H
#define TESTS_BUSKERN_TEMPDIR_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir {
public:
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        // mkdtemp replaces the six trailing X characters in place, so the pattern must be a
        // writable buffer; TMPDIR picks the parent folder when it is set.
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/buskern-test-XXXXXX";
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so that one object alone removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = file(name);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::string path_;
};

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string dataPath(const std::string& name)
{
    return std::string(QUENDRIX_TEST_DATA_DIR) + "/buskern/data/" + name;
}

#endif
