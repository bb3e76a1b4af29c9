/*
 * Turns the raw save notices from the platform's collect() into a list without repeats for the
 * scene, and separately rebuilds in place the programs that read given files.
 */
#include "engine/shader_watch.h"

#include "engine/buffer.h"

#include <algorithm>

namespace Kovra {

std::vector<std::string> ShaderWatch::savedFiles()
{
    std::vector<std::string> seen;
    collect(seen);
    // Each file once, in the order first seen: a save can raise several notices.
    std::vector<std::string> paths;
    // Notices a, b, a give a, b; moving is fine because seen is discarded afterwards.
    for (std::string& path : seen)
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    return paths;
}

void ShaderWatch::reloadInto(Scene& scene)
{
    if (std::vector<std::string> files = savedFiles(); !files.empty())
        scene.reloadShaders(files);
}

std::vector<Shader*> rebuildShadersReading(std::span<Shader* const> programs, const std::vector<std::string>& files)
{
    std::vector<Shader*> rebuilt;
    for (Shader* program : programs) {
        const bool reads =
            std::any_of(files.begin(), files.end(), [&](const std::string& file) { return program->readsFile(file); });
        // A failed rebuild is left out; a swapped-in program has lost its uniform values, so they
        // must be set again.
        if (reads && program->rebuild())
            rebuilt.push_back(program);
    }
    return rebuilt;
}

} // namespace Kovra
