#include "engine/shader_watch.h"

#include <algorithm>

namespace Kovra {

std::vector<Shader*> rebuildShadersReading(std::span<Shader* const> programs, const std::vector<std::string>& files)
{
    std::vector<Shader*> rebuilt;
    for (Shader* program : programs) {
        const bool reads =
            std::any_of(files.begin(), files.end(), [&](const std::string& file) { return program->readsFile(file); });
        if (reads && program->rebuild())
            rebuilt.push_back(program);
    }
    return rebuilt;
}

} // namespace Kovra
