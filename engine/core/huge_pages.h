// Huge pages on request: filling fresh memory faults its pages in one by one,
// and on a virtual machine that can cost more than the work done in them;
// where the system offers huge pages on request, the faults come 2 MB at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kovra {

// A range of whole huge pages; empty when none was advised.
struct HugePageRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// Advises huge pages for the whole 2 MB pages within [start, start + bytes).
// A refusal costs nothing and gives an empty range.
HugePageRange adviseHugePages(const void* start, std::size_t bytes);

} // namespace Kovra
