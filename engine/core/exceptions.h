// The engine's failures. Everything below the entry point throws one of these
// (or, for two historical cases, a bare text or an integer) and catches nothing.
#pragma once

#include <exception>
#include <string>

namespace Kovra {

class Kexception : public std::exception {
public:
    explicit Kexception(std::string message);
    ~Kexception() override;
    const char* what() const noexcept override;

private:
    std::string message;
};

// A file the program was asked to load could not be read or decoded.
class KFileException : public Kexception {
public:
    explicit KFileException(std::string message);
    ~KFileException() override;
};

// The mesh loader throws this integer when a model file cannot be opened.
inline constexpr int kMeshFileNotOpened = 12;

} // namespace Kovra
