// Kovra::Shader: one linked GL program (a vertex and a fragment stage) with a
// per-program cache of uniform locations and typed setters. Setters act on the
// program current in GL: call use() first.
//
// A shader may be built as a set of variants: one program per value of each
// switch (a define the source tests instead of a uniform), all built at
// construction, so a mode costs nothing in the modes that are off (a software
// renderer runs both sides of every branch, uniform or not). select() picks
// the program the next use() and the setters act on.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // defines: lines put after the platform's version line (a variant's switches).
    ShaderStage(GLenum type, const std::string& text, ShaderSource source, bool nameFile = false,
                std::string_view defines = {});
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
    std::string defineLines;
};

// A uniform whose value selects code, built as a define instead: the source
// gets "#define NAME value" for each of values, one program each. A value
// outside values selects the program of otherwise (one of values), so the
// source must treat every other value as it treats that one.
struct ShaderSwitch {
    std::string name;
    std::vector<GLint> values;
    GLint otherwise = 0;
};

class Shader {
public:
    // Fragment first, then vertex; one source kind for both. Compile errors are
    // logged, never thrown; the program is linked whatever happened.
    Shader(const std::string& fragment, const std::string& vertex, ShaderSource source);
    // One program per combination of the switches' values (the first switch
    // varies slowest), all built now; the first of each switch is selected.
    // Throws Kexception when a switch has no values or its otherwise is not one.
    Shader(const std::string& fragment, const std::string& vertex, ShaderSource source,
           std::vector<ShaderSwitch> modeSwitches);
    ~Shader(); // glDeleteProgram

    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    Shader(Shader&& other) noexcept; // the moved-from shader owns no program
    Shader& operator=(Shader&& other) noexcept;

    // Picks the variant for these values, one per switch in their order; use()
    // then makes it current. Throws Kexception for a count other than the
    // switches'. Nothing is compiled here.
    void select(std::span<const GLint> values);
    void select(std::initializer_list<GLint> values) { select(std::span<const GLint>(values.begin(), values.size())); }
    // The program select(values) picks, for tests and tools.
    GLuint programFor(std::span<const GLint> values) const;
    // Every variant, by index: for a uniform set once on each (a sampler's unit).
    std::size_t variantCount() const { return variants.size(); }
    void selectVariant(std::size_t index);
    GLuint variantProgram(std::size_t index) const { return variants.at(index).program; }

    // glUseProgram of the selected variant, skipped when it is current already.
    void use();
    // Cached glGetUniformLocation; the first lookup of a name logs "name -> location".
    GLint uniformLocation(std::string_view name);

    void setFloat(std::string_view name, float value);                  // glUniform1f
    void setInt(std::string_view name, GLint value);                    // glUniform1i
    void setVec2(std::string_view name, float x, float y);              // glUniform2f
    void setVec3(std::string_view name, float x, float y, float z);     // glUniform3f
    void setMat4(std::string_view name, GLsizei count, GLboolean transpose,
                 const GLfloat* value);                                 // glUniformMatrix4fv

    // The selected variant's program.
    GLuint id() const { return variants[selected].program; }

    // Hot reload: builds every variant again from the same sources (files read
    // again) and swaps the new set in only when every one compiled and linked,
    // all or nothing. The new programs start with empty uniform caches and,
    // when an old one was current, its new self becomes current in its place.
    // On failure GL's message is logged at ERROR with the file's path, only the
    // new objects are deleted and the last good set keeps drawing. True when
    // swapped in.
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
    struct Variant {
        GLuint program = 0;
        std::map<std::string, GLint, std::less<>> uniforms;
    };
    // Creates, compiles, attaches and links a new program from the texts kept
    // below with the variant's defines; nameFiles puts the path in front of a
    // compile log.
    Built build(std::size_t variant, bool nameFiles) const;
    std::string defines(std::size_t variant) const;
    std::size_t indexFor(std::span<const GLint> values) const;
    std::string sourceNames() const;
    void release();

    std::vector<Variant> variants;
    std::size_t selected = 0;
    std::vector<ShaderSwitch> switches;
    // What the program was built from, so a later hot reload can rebuild it.
    std::string fragmentText;
    std::string vertexText;
    ShaderSource sourceKind = ShaderSource::FromFile;
};

} // namespace Kovra
