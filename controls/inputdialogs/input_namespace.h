// The input dialogs are built twice from the same sources: entrafix (the full control
// with the spelling dialog and host-given captions) and entrafold (the older build with
// fixed English captions and dialogs rebuilt on every call). Each build lives in its own
// namespace so that a program holding both libraries has no clashing symbols.
#pragma once

#ifdef QEN_ENTRAFOLD
#define QEN_INPUT_NS entrafold
#define QEN_INPUT_HAS_SPELL 0
#else
#define QEN_INPUT_NS entrafix
#define QEN_INPUT_HAS_SPELL 1
#endif
