/*
 * Keeps the failure text inside the exception itself, so the pointer from what() stays valid as
 * long as the exception lives.
 */
#include "engine/core/exceptions.h"

#include <utility>

namespace Kovra {

Kexception::Kexception(std::string text)
    : message(std::move(text))
{
}

Kexception::~Kexception() = default;

const char* Kexception::what() const noexcept
{
    return message.c_str();
}

KFileException::KFileException(std::string text)
    : Kexception(std::move(text))
{
}

KFileException::~KFileException() = default;

} // namespace Kovra
