// Shader hot reload for live authoring: a watch on the shader folder that
// hands a scene the files saved since the previous frame, and the rebuild of
// the programs that read them. Only a live build creates a watch; the show
// itself never pays for one.
#pragma once

#include "engine/shader.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Kovra {

class Scene;

// Watches one folder through the platform's change notices: a file counts as
// saved when its writer has closed it or when a file is renamed onto its name
// (editors that save by writing a new file and renaming it over the old one).
// Only complete saves count, so a half-written file is never read, and a file
// is looked at again only when it is saved again.
class ShaderWatch {
public:
    // Logs a WARNING and watches nothing when the folder cannot be watched.
    explicit ShaderWatch(std::string folder = "./data/shaders");
    ~ShaderWatch();

    ShaderWatch(const ShaderWatch&) = delete;
    ShaderWatch& operator=(const ShaderWatch&) = delete;

    // The paths (folder + "/" + name) of the files saved since the last call,
    // each once, in the order first seen. Never blocks.
    std::vector<std::string> savedFiles();
    // The one call a frame, before drawing: hands the scene what was saved.
    void reloadInto(Scene& scene);

    bool watching() const { return watcher != nullptr; }

private:
    struct Watcher; // the platform's watch on the folder

    // Appends the paths saved since the last call, repeats allowed; ends the
    // watch when the folder goes away.
    void collect(std::vector<std::string>& paths);
    void stop();

    std::string folder;
    std::unique_ptr<Watcher> watcher;
};

// Rebuilds each program that reads one of the files (once, however many of
// its files changed) and returns those that were swapped in; a program that
// failed keeps drawing with its last good build.
std::vector<Shader*> rebuildShadersReading(std::span<Shader* const> programs, const std::vector<std::string>& files);

} // namespace Kovra
