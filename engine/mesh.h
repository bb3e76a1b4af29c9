// Model files through Assimp: each mesh copied once into static GL buffers, the
// imported node tree kept and walked on every draw (node transforms ignored).
// Attribute locations: 0 position (3 floats), 1 normal (3), 2 texture coordinate (2).
#pragma once

#include "engine/buffer.h"

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct aiMesh;
struct aiNode;
struct aiScene;

namespace Kovra {

class AssMesh {
public:
    explicit AssMesh(const aiMesh& mesh); // uploads positions, normals, texture coordinates, indices
    ~AssMesh();                           // logs "Destroying Kovra::AssMesh"

    AssMesh(const AssMesh&) = delete;
    AssMesh& operator=(const AssMesh&) = delete;

    // Binds the vertex array, enables and points attributes 0-2, glDrawElements.
    void draw(GLenum mode);
    std::size_t indexCount() const { return indices.size(); }

private:
    void uploadPositions(const aiMesh& mesh);
    void uploadNormals(const aiMesh& mesh);
    void uploadTexCoords(const aiMesh& mesh);
    void uploadIndices(const aiMesh& mesh);

    std::vector<uint32_t> indices;
    BufferObject positions;
    BufferObject normals;
    BufferObject texCoords;
    BufferObject indexBuffer;
};

class AssModel {
public:
    // Throws the integer 12 when the file cannot be opened (Assimp not called),
    // Kexception "Failed to read/parse mesh." when Assimp cannot import it.
    explicit AssModel(const std::string& path);
    ~AssModel(); // frees the scene, then the meshes

    // Begins importing the file on a prefetch thread (see Kovra::Prefetch);
    // the model made later from the same path takes the imported scene.
    static void prefetch(const std::string& path);

    AssModel(const AssModel&) = delete;
    AssModel& operator=(const AssModel&) = delete;

    // Draws every mesh each node lists, walking the tree from the root.
    void draw(GLenum mode);
    const std::vector<std::shared_ptr<AssMesh>>& meshes() const { return meshList; }

private:
    void addMesh(const aiMesh& mesh);
    void drawNode(const aiNode* node, GLenum mode);

    std::vector<std::shared_ptr<AssMesh>> meshList;
    aiScene* scene = nullptr;
};

} // namespace Kovra
