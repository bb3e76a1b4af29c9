#include "app/entry.h"

namespace Kovra {

void enterDataFolder()
{
    // The launchers start the programs in their data folder, with
    // KOVRA_CALLER_DIR set; from a clone the programs run where they are.
}

} // namespace Kovra
