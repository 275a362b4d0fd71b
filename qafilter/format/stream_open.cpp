#include "filter/instance.h"
extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamOpen(BufferedStream *, uint32_t, uint32_t, FilterInfo *, FilterInstance *) { return VW_OPEN_NOT_A_DATABASE; }
