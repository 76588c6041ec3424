// The form lookups are read-only queries over the open database's forms; they live with
// the engine so that import and the headless tools reach them without the windows.
#pragma once

#include "app/engine/form_lookups.h"
