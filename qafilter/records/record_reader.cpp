#include "filter/instance.h"
extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamRead(BufferedStream *, FilterInstance *) { return 0; }
extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamReadRecord(BufferedStream *, uint32_t, FilterInstance *) { return 0; }
