#include "filter/instance.h"
extern "C" QAFILTER_API uint32_t QAFILTER_CDECL VwStreamSection(BufferedStream *, FilterInstance *) { return 0; }
