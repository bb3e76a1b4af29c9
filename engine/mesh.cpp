#include "engine/mesh.h"

#include "engine/core/exceptions.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/prefetch.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <string>
#include <utility>

namespace Kovra {

namespace {

// Exactly these steps: meshes keep their primitive mix and the node tree stays
// as the file has it.
constexpr unsigned int kImportFlags =
    aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_FlipUVs;
static_assert(kImportFlags == 0x80004A);

GLsizeiptr byteSize(std::size_t count, std::size_t bytesEach)
{
    return static_cast<GLsizeiptr>(count * bytesEach);
}

// A scene imported ahead of time, owned until a model takes it.
struct ImportedScene {
    aiScene* scene = nullptr;
    std::string problem; // the importer's reason when there is no scene
    ~ImportedScene() { delete scene; }
};

std::string prefetchKey(const std::string& path)
{
    return "model " + path;
}

// The import itself: the scene taken from the importer, or null with the
// importer's reason in problem.
aiScene* import(const std::string& path, std::string& problem)
{
    Assimp::Importer importer;
    if (importer.ReadFile(path, kImportFlags) == nullptr) {
        problem = importer.GetErrorString();
        return nullptr;
    }
    return importer.GetOrphanedScene();
}

} // namespace

// ---- AssMesh ---------------------------------------------------------------

AssMesh::AssMesh(const aiMesh& mesh)
    : positions(GL_ARRAY_BUFFER)
    , normals(GL_ARRAY_BUFFER)
    , texCoords(GL_ARRAY_BUFFER)
    , indexBuffer(GL_ELEMENT_ARRAY_BUFFER)
{
    uploadPositions(mesh);
    uploadNormals(mesh);
    uploadTexCoords(mesh);
    uploadIndices(mesh);
}

AssMesh::~AssMesh()
{
    Log::instance().debug("Destroying Kovra::AssMesh");
    // The buffer members delete their GL names after this body.
}

void AssMesh::uploadPositions(const aiMesh& mesh)
{
    const std::size_t n = mesh.mNumVertices;
    std::vector<float> data;
    data.reserve(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const aiVector3D& v = mesh.mVertices[i];
        data.insert(data.end(), {v.x, v.y, v.z});
    }
    positions.bind(GL_ARRAY_BUFFER);
    positions.setData(byteSize(n, 3 * sizeof(float)), data.data(), GL_STATIC_DRAW);
    Log::instance().debug("%d vertices coming up.", static_cast<int>(mesh.mNumVertices));
}

void AssMesh::uploadNormals(const aiMesh& mesh)
{
    Log::instance().debug("%d normals coming.", static_cast<int>(mesh.mNumVertices));
    const std::size_t n = mesh.mNumVertices;
    // Point and line meshes get no generated normals; they get zero normals so
    // attribute 1 always reads a buffer of the right size.
    std::vector<float> data(3 * n, 0.0f);
    if (mesh.mNormals != nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            const aiVector3D& v = mesh.mNormals[i];
            data[3 * i] = v.x;
            data[3 * i + 1] = v.y;
            data[3 * i + 2] = v.z;
        }
    }
    normals.bind(GL_ARRAY_BUFFER);
    normals.setData(byteSize(n, 3 * sizeof(float)), data.data(), GL_STATIC_DRAW);
}

void AssMesh::uploadTexCoords(const aiMesh& mesh)
{
    const std::size_t n = mesh.mNumVertices;
    std::vector<float> data(2 * n, 0.0f);
    if (const aiVector3D* channel = mesh.mTextureCoords[0]; channel != nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            data[2 * i] = channel[i].x;
            data[2 * i + 1] = channel[i].y;
        }
    }
    texCoords.bind(GL_ARRAY_BUFFER);
    texCoords.setData(byteSize(n, 2 * sizeof(float)), data.data(), GL_STATIC_DRAW);
}

void AssMesh::uploadIndices(const aiMesh& mesh)
{
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        indices.insert(indices.end(), face.mIndices, face.mIndices + face.mNumIndices);
    }
    indexBuffer.bind(GL_ELEMENT_ARRAY_BUFFER);
    indexBuffer.setData(byteSize(indices.size(), sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
}

void AssMesh::draw(GLenum mode)
{
    VertexArray& vertexArray = VertexArray::instance();
    vertexArray.bind();

    vertexArray.enableAttribute(0);
    positions.bind(GL_ARRAY_BUFFER);
    vertexArray.attributePointer(0, 3, GL_FLOAT, GL_FALSE, 0, 0);

    vertexArray.enableAttribute(1);
    normals.bind(GL_ARRAY_BUFFER);
    vertexArray.attributePointer(1, 3, GL_FLOAT, GL_FALSE, 0, 0);

    vertexArray.enableAttribute(2);
    texCoords.bind(GL_ARRAY_BUFFER);
    vertexArray.attributePointer(2, 2, GL_FLOAT, GL_FALSE, 0, 0);

    indexBuffer.bind(GL_ELEMENT_ARRAY_BUFFER);
    glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
}

// ---- AssModel --------------------------------------------------------------

void AssModel::prefetch(const std::string& path)
{
    Prefetch::instance().start<ImportedScene>(prefetchKey(path), [path] {
        auto imported = std::make_shared<ImportedScene>();
        if (whyNotReadable(path, kMaxModelFileBytes).empty()) // what is not is the model's own error to throw
            imported->scene = import(path, imported->problem);
        return imported;
    });
}

AssModel::AssModel(const std::string& path)
{
    // Only a check that the file can be opened: a missing model never reaches
    // Assimp. A folder, a FIFO (whose opening would wait for ever) or a file far
    // larger than any model counts as one that cannot be opened.
    if (const std::string problem = whyNotReadable(path, kMaxModelFileBytes); !problem.empty()) {
        // The code thrown names no file: this line does.
        Log::instance().warning("Cannot open model \"%s\": %s.", path.c_str(), problem.c_str());
        throw kMeshFileNotOpened;
    }

    bool prefetched = false;
    std::shared_ptr<ImportedScene> imported;
    if (Prefetch::running())
        imported = Prefetch::instance().take<ImportedScene>(prefetchKey(path), prefetched);
    // A scene already taken by another model of the same file is imported again.
    aiScene* ready = imported ? std::exchange(imported->scene, nullptr) : nullptr;
    std::string problem = imported ? imported->problem : "";
    if (ready == nullptr)
        ready = import(path, problem);
    if (ready == nullptr) {
        Log::instance().warning("Cannot import model \"%s\": %s.", path.c_str(),
                                problem.empty() ? "no scene" : problem.c_str());
        throw Kexception("Failed to read/parse mesh.");
    }

    std::unique_ptr<aiScene> owned(ready);
    for (unsigned int i = 0; i < owned->mNumMeshes; ++i)
        addMesh(*owned->mMeshes[i]);
    // The node tree is walked on every draw, so the scene stays with the model.
    scene = owned.release();
}

AssModel::~AssModel()
{
    delete scene;
    scene = nullptr;
    meshList.clear();
}

void AssModel::addMesh(const aiMesh& mesh)
{
    meshList.push_back(std::make_shared<AssMesh>(mesh));
}

void AssModel::draw(GLenum mode)
{
    if (scene != nullptr)
        drawNode(scene->mRootNode, mode);
}

void AssModel::drawNode(const aiNode* node, GLenum mode)
{
    if (node == nullptr)
        return;
    // Node transforms are deliberately not applied: every mesh is drawn in the
    // model's own coordinates, once per node that lists it.
    for (unsigned int k = 0; k < node->mNumMeshes; ++k) {
        const unsigned int index = node->mMeshes[k];
        if (index < meshList.size()) // the scene is not validated on import
            meshList[index]->draw(mode);
    }
    for (unsigned int c = 0; c < node->mNumChildren; ++c)
        drawNode(node->mChildren[c], mode);
}

} // namespace Kovra
