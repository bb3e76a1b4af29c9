/*
 * Both classes make their change in the constructor and undo it in the destructor, where the
 * error_code overloads keep a filesystem error from throwing.
 */
#include "tests/support/temp_dir.h"

#include <stdexcept>
#include <stdlib.h>

namespace Kovra::test {

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kovra-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder");
    root = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

WorkingDir::WorkingDir(const std::filesystem::path& to)
    : previous(std::filesystem::current_path())
{
    std::filesystem::current_path(to);
}

WorkingDir::~WorkingDir()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

} // namespace Kovra::test
