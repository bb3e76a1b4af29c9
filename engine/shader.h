// Kovra::Shader: one linked GL program (a vertex and a fragment stage) with a
// per-program cache of uniform locations and typed setters. Setters act on the
// program current in GL: call use() first.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Kovra {

enum class ShaderSource : int32_t {
    FromFile = 0,   // the string is a path; the file's text is the source
    FromString = 1, // the string is the GLSL source itself
};

// The whole text of a shader file; empty when it is no regular file of a
// shader's size or cannot be read (said in an ERROR naming it; the compile then fails).
std::string readTextFile(const std::string& path);

// Compiles one stage; lives only while its program is built.
class ShaderStage {
public:
    // glCreateShader, source from the file or the string, then compile(). With
    // nameFile, a failed compile's log line starts with the file's path.
    ShaderStage(GLenum type, const std::string& text, ShaderSource source, bool nameFile = false);
    ~ShaderStage(); // glDeleteShader

    ShaderStage(const ShaderStage&) = delete;
    ShaderStage& operator=(const ShaderStage&) = delete;

    // glCompileShader; on failure logs GL's info log at ERROR and drops the object (id 0).
    void compile();
    // glShaderSource with the one NUL-terminated string, in the platform's GLSL
    // (see glsl_dialect.h).
    void setSource(const std::string& text);
    GLuint id() const { return shader; }

private:
    GLuint shader = 0;
    std::string path;
    bool nameFileInLog = false;
};

class Shader {
public:
    // Fragment first, then vertex; one source kind for both. Compile errors are
    // logged, never thrown; the program is linked whatever happened.
    Shader(const std::string& fragment, const std::string& vertex, ShaderSource source);
    ~Shader(); // glDeleteProgram

    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    Shader(Shader&& other) noexcept; // the moved-from shader owns no program
    Shader& operator=(Shader&& other) noexcept;

    // glUseProgram, skipped when this program is current already.
    void use();
    // Cached glGetUniformLocation; the first lookup of a name logs "name -> location".
    GLint uniformLocation(std::string_view name);

    void setFloat(std::string_view name, float value);                  // glUniform1f
    void setInt(std::string_view name, GLint value);                    // glUniform1i
    void setVec2(std::string_view name, float x, float y);              // glUniform2f
    void setVec3(std::string_view name, float x, float y, float z);     // glUniform3f
    void setMat4(std::string_view name, GLsizei count, GLboolean transpose,
                 const GLfloat* value);                                 // glUniformMatrix4fv

    GLuint id() const { return program; }

    // Hot reload: builds a new program from the same sources (files read
    // again) and swaps it in only when both stages compiled and it linked. The
    // new program starts with an empty uniform cache and, when the old one was
    // current, becomes current in its place. On failure GL's message is logged
    // at ERROR with the file's path, only the new objects are deleted and the
    // last good program keeps drawing. True when swapped in.
    bool rebuild();
    // Whether the program is built from the file at path (a FromFile shader;
    // both paths made absolute and normalised before comparing).
    bool readsFile(const std::string& path) const;

    // A program that failed to build draws nothing useful: a stage that did not
    // compile is missing from it, and it may still link without it. Throws
    // Kexception "Failed to build the shader program of F and V." unless the
    // program linked with both stages (the compile log is out already).
    void requireBuilt() const;

    // The program last made current by use(), process-wide.
    static GLuint currentProgram();

private:
    struct Built {
        GLuint program;
        bool stagesCompiled;
    };
    // Creates, compiles, attaches and links a new program from the texts kept
    // below; nameFiles puts the path in front of a compile log.
    Built build(bool nameFiles) const;
    std::string sourceNames() const;

    std::map<std::string, GLint, std::less<>> uniforms;
    GLuint program = 0;
    // What the program was built from, so a later hot reload can rebuild it.
    std::string fragmentText;
    std::string vertexText;
    ShaderSource sourceKind = ShaderSource::FromFile;
};

} // namespace Kovra
