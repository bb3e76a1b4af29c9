#include "engine/core/huge_pages.h"

namespace Kovra {

HugePageRange adviseHugePages(const void*, std::size_t)
{
    // Large pages on Windows need a privilege ordinary users lack, and cannot
    // be asked for over memory already reserved: none here.
    return {};
}

} // namespace Kovra
