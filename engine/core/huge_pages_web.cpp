#include "engine/core/huge_pages.h"

namespace Kovra {

// WebAssembly memory has no pages to advise.
HugePageRange adviseHugePages(const void*, std::size_t)
{
    return {};
}

} // namespace Kovra
