// All controls of the kit in one include, for windows that use many of them. Each
// control's own header is lighter: timer.h, form_controls.h, tree_view.h, tab_strip.h,
// rich_text.h.
#pragma once

#include "platform/ui/form_controls.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"
