// Scratch space for tests: a fresh folder that is removed with everything in
// it, and a working-folder change that is undone at the end of a scope.
#pragma once

#include <filesystem>
#include <string>

namespace Kovra::test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::string file(const std::string& name) const { return (root / name).string(); }

private:
    std::filesystem::path root;
};

class WorkingDir {
public:
    explicit WorkingDir(const std::filesystem::path& to);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::filesystem::path previous;
};

} // namespace Kovra::test
