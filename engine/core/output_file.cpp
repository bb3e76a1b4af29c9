#include "engine/core/output_file.h"

// What every platform shares: recognising and sweeping the leftovers of
// replacements that never finished. Writing sits in output_file_<platform>.cpp.

#include <filesystem>
#include <system_error>

namespace Kovra {

bool isUnfinishedReplacement(const std::string& name)
{
    // NAME.partial-TAIL, the tail as the writers make it: letters, digits and dashes.
    const std::size_t at = name.rfind(kPartialInfix);
    if (at == std::string::npos || at == 0)
        return false;
    const std::string tail = name.substr(at + std::char_traits<char>::length(kPartialInfix));
    if (tail.size() < 6)
        return false;
    for (const char c : tail)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

std::vector<std::string> removeUnfinishedReplacements(const std::string& folder)
{
    std::vector<std::string> removed;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code ignored;
        if (isUnfinishedReplacement(name) && entry->is_regular_file(ignored) &&
            std::filesystem::remove(entry->path(), ignored))
            removed.push_back(name);
    }
    return removed;
}

} // namespace Kovra
