#include "app/setup_dialog.h"

// Until the dialog exists the show starts with the record's defaults.
int showSetupDialog(SetupOptions&)
{
    return 1;
}
