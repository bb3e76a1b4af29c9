#include "app/entry.h"

namespace Kovra {

void enterDataFolder()
{
    // The page's data is bundled at /data and the program starts in /: there
    // already.
}

} // namespace Kovra
