/*
 * brelix.h: the host utility library's global options, as the filter and its hosts use them.
 * The filter reads option 112 (its stream buffer size in KiB); a host sets it before VwLocalUp.
 */
#ifndef BRELIX_H
#define BRELIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define BRELIX_CDECL __cdecl
#else
#define BRELIX_CDECL
#endif

#ifndef BRELIX_API
#define BRELIX_API
#endif

/* The largest value an option holds, in bytes. */
#define BRELIX_OPTION_SIZE 16u

/* Copies the option's value into store (at most *size bytes) and sets *size to the bytes
 * stored. Returns 0 when the option is set, nonzero when it is not (store left alone). */
BRELIX_API int32_t BRELIX_CDECL UTGetGlobalOption(uint32_t option, void *store, uint32_t *size);
/* Sets an option to size bytes of value (at most BRELIX_OPTION_SIZE). Returns 0 on success. */
BRELIX_API int32_t BRELIX_CDECL UTSetGlobalOption(uint32_t option, const void *value, uint32_t size);
/* Removes an option. Returns 0 when it was set. */
BRELIX_API int32_t BRELIX_CDECL UTClearGlobalOption(uint32_t option);

#ifdef __cplusplus
}
#endif

#endif
