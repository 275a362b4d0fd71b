/*
 * qafilter.h: the C interface of the "Q&A Database" stream filter.
 *
 * A host loads the filter library, takes its routine table from VwGetRtns, allocates an
 * instance, wraps its own I/O object in a stream with VwLocalUp, registers its output (SO)
 * routines by number and then opens, lists and reads the database. Everything here compiles
 * as C and as C++, on 32-bit Windows (where every pointer and argument is 32 bits) and on
 * 64-bit Linux (where only what holds a pointer is widened).
 */
#ifndef QAFILTER_H
#define QAFILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define QAFILTER_CDECL __cdecl
#else
#define QAFILTER_CDECL
#endif

#ifndef QAFILTER_API
#define QAFILTER_API
#endif

/* A host value handed back to every SO routine; wide enough to carry a pointer. */
typedef uintptr_t VwUser;

/* One slot of a routine table: cast to the routine's real type before calling. */
typedef void(QAFILTER_CDECL *VwRoutine)(void);

typedef struct FilterInstance FilterInstance;
typedef struct BufferedStream BufferedStream;

/* ---- The host's I/O object ------------------------------------------------------------ */

typedef struct HostIo HostIo;
typedef int32_t(QAFILTER_CDECL *HostIoRead)(HostIo *io, void *dst, uint32_t count, uint32_t *got);
typedef int32_t(QAFILTER_CDECL *HostIoSeek)(HostIo *io, uint32_t origin, uint32_t pos);
typedef int32_t(QAFILTER_CDECL *HostIoTell)(HostIo *io, uint32_t *pos);
typedef int32_t(QAFILTER_CDECL *HostIoGetInfo)(HostIo *io, uint32_t item, void *value);
typedef int32_t(QAFILTER_CDECL *HostIoSeek64)(HostIo *io, uint32_t origin, uint32_t low, uint32_t high);
typedef int32_t(QAFILTER_CDECL *HostIoTell64)(HostIo *io, uint64_t *pos);

/* The host's object begins with these nine pointer-sized members; the host may keep its own
 * state after them. Every routine returns 0 for success. */
struct HostIo {
  uintptr_t reserved1;   /* not called */
  HostIoRead read;       /* fill the filter's buffer */
  uintptr_t reserved3;   /* not called */
  HostIoSeek seek;       /* 32-bit positioning, origin always 0 */
  HostIoTell tell;       /* 32-bit positioning */
  HostIoGetInfo getInfo; /* item 24 answered with 0 selects 64-bit positioning */
  uintptr_t reserved7;   /* not called */
  HostIoSeek64 seek64;   /* 64-bit positioning, origin always 0 */
  HostIoTell64 tell64;   /* 64-bit positioning */
};

/* The information item a host answers with 0 to let the filter position with 64 bits. */
#define QAFILTER_IO_INFO_POSITION64 24u

/* ---- Records shared with the host ------------------------------------------------------ */

/* The reading position, the first 16 bytes of an instance (VwGetData / VwSetData). */
typedef struct StreamSaveData {
  uint32_t streamPos;      /* recorded by VwStreamTell, used by VwStreamSeek */
  uint16_t recordNumber;   /* records delivered by sequential reading */
  uint16_t unused;         /* always 0 */
  uint32_t nextBlockPos;   /* position of the next block header */
  uint32_t recordBlockPos; /* block position of the record to read next */
} StreamSaveData;

/* Filled by VwStreamOpen whatever the file holds. */
#define QAFILTER_DISPLAY_NAME_SIZE 13
typedef struct FilterInfo {
  uint32_t identifier;                          /* 122 */
  uint32_t flags;                               /* 0x10100 */
  uint8_t host[8];                              /* the host's, never written */
  char displayName[QAFILTER_DISPLAY_NAME_SIZE]; /* "Q&A Database" */
} FilterInfo;

#define QAFILTER_IDENTIFIER 122u
#define QAFILTER_FLAGS 0x10100u

/* One field of the field list, passed to SOFieldListItem (68 bytes). */
#define QAFILTER_FIELD_NAME_SIZE 40
typedef struct FieldInfo {
  uint32_t size;                       /* 68 */
  uint32_t hostValue;                  /* 15 */
  char name[QAFILTER_FIELD_NAME_SIZE]; /* NUL-terminated; empty for an unnamed field */
  uint32_t kind;                       /* QAFILTER_KIND_TEXT or QAFILTER_KIND_OTHER */
  uint32_t reserved1;                  /* 0 */
  uint32_t reserved2;                  /* 0 */
  uint32_t width;                      /* 0 until the first field that is not plain text, then 20 */
  uint32_t alignment;                  /* 1, 2 or 3 */
} FieldInfo;

#define QAFILTER_KIND_TEXT 12u
#define QAFILTER_KIND_OTHER 11u

/* ---- SO routines: the host's output routines, registered by number ---------------------- */

#define SO_BREAK 5
#define SO_CELL_TEXT 9
#define SO_CELL_TEXT_FIRST 10
#define SO_CELL_TEXT_NEXT 11
#define SO_FIELD_LIST_BEGIN 13
#define SO_FIELD_LIST_ITEM 15
#define SO_FIELD_LIST_END 17
#define SO_SECTION_KIND 18

#define SO_ROUTINE_FIRST 1
#define SO_ROUTINE_LAST 148
#define SO_ROUTINE_SLOTS 148

/* Optional, outside the numbered table: a whole record's cells in one call (SORecordCells). A
 * host that registers it must still take the cell routines above, which deliver every record the
 * filter cannot hand over whole; a host that does not register it sees no change at all. */
#define SO_RECORD_CELLS 200

/* Break kinds passed to SOBreak. */
#define SO_BREAK_RECORD 5u      /* value: the block position of the record just delivered */
#define SO_BREAK_END_OF_DATA 2u /* value: 0 */

/* The answer is kept to 16 bits; nonzero asks the filter to stop reading. */
typedef uint32_t(QAFILTER_CDECL *SOBreakRoutine)(uint32_t kind, uint32_t value, VwUser user1, VwUser user2);
/* text is NUL-terminated, or null for an empty field; valid only during the call. */
typedef void(QAFILTER_CDECL *SOCellTextRoutine)(const char *text, VwUser user1, VwUser user2);
/* SOCellTextFirst and SOCellTextNext: more is 1 while further chunks follow. */
typedef void(QAFILTER_CDECL *SOCellTextChunkRoutine)(const char *chunk, uint32_t length, uint32_t more,
                                                     VwUser user1, VwUser user2);
/* SORecordCells: the cells of one record, in place of its SOCellText, SOCellTextFirst and
 * SOCellTextNext calls, when the filter would deliver every one of them unchanged: every field is
 * text, and the record's bytes lie whole in the filter's buffer with no 0xFF (which the text
 * converter turns into spaces) and no NUL byte. record points at the record's flag byte; ends at
 * count end offsets as stored (16 bits each, low byte first), relative to record. Cell 0 is the
 * bytes record[first, end 0), cell k the bytes record[end k-1, end k); the ends never go down.
 * The bytes are valid only during the call; the record's SOBreak follows as usual. */
typedef void(QAFILTER_CDECL *SORecordCellsRoutine)(const char *record, uint32_t first, const uint8_t *ends,
                                                   uint32_t count, VwUser user1, VwUser user2);
/* SOFieldListBegin and SOFieldListEnd. */
typedef void(QAFILTER_CDECL *SOFieldListMarkRoutine)(VwUser user1, VwUser user2);
typedef void(QAFILTER_CDECL *SOFieldListItemRoutine)(const FieldInfo *field, VwUser user1, VwUser user2);
/* Called with 2, 0, 0 before the field list. */
typedef void(QAFILTER_CDECL *SOSectionKindRoutine)(uint32_t kind, uint32_t value1, uint32_t value2,
                                                   VwUser user1, VwUser user2);

/* ---- The routine table that VwGetRtns fills --------------------------------------------- */

#define VW_ROUTINE_TABLE_SLOTS 36
enum VwRoutineSlot {
  VW_SLOT_STREAM_OPEN = 0,
  VW_SLOT_STREAM_SECTION = 1,
  VW_SLOT_STREAM_READ = 2,
  VW_SLOT_STREAM_TELL = 3,
  VW_SLOT_STREAM_SEEK = 4,
  VW_SLOT_GET_INFO = 5,
  VW_SLOT_GET_DATA = 6,
  VW_SLOT_SET_DATA = 7,
  VW_SLOT_LOCAL_UP = 8,
  VW_SLOT_LOCAL_DOWN = 9,
  VW_SLOT_ALLOC_PROC = 10,
  VW_SLOT_FREE_PROC = 11,
  VW_SLOT_SET_USER = 12,
  VW_SLOT_SET_SO_RTN = 13,
  VW_SLOT_DUMMY = 14,
  VW_SLOT_STREAM_READ_RECORD = 17,
  VW_SLOT_DO_SPECIAL = 18
};

/* VwGetInfo items. */
#define VW_INFO_SAVE_DATA_SIZE 1
#define VW_INFO_PRIVATE_SIZE 2
#define VW_INFO_ROUTINE_TABLE_SIZE 3
#define VW_INFO_LAST 13

/* Results. */
#define VW_OPEN_OK 0u
#define VW_OPEN_NOT_A_DATABASE 10u
#define VW_SEEK_FAILED 0xFFFFFFFFu

/* The host option that sets the stream buffer size in KiB. */
#define QAFILTER_OPTION_BUFFER_KIB 112u

/* ---- Exports ----------------------------------------------------------------------------- */

typedef void(QAFILTER_CDECL *VwGetRtnsFn)(VwRoutine *table, uint16_t version);
typedef uint32_t(QAFILTER_CDECL *VwGetInfoFn)(void *buffer, uint16_t item);
typedef FilterInstance *(QAFILTER_CDECL *VwAllocProcFn)(void);
typedef void(QAFILTER_CDECL *VwFreeProcFn)(FilterInstance *instance);
typedef void(QAFILTER_CDECL *VwSetUserFn)(VwUser user1, VwUser user2, FilterInstance *instance);
typedef void(QAFILTER_CDECL *VwGetDataFn)(void *dst16, FilterInstance *instance);
typedef void(QAFILTER_CDECL *VwSetDataFn)(const void *src16, FilterInstance *instance);
typedef uint32_t(QAFILTER_CDECL *VwDoSpecialFn)(void);
typedef void(QAFILTER_CDECL *VwLocalUpFn)(HostIo *io, BufferedStream **stream, FilterInstance *instance);
typedef void(QAFILTER_CDECL *VwLocalDownFn)(BufferedStream *stream, HostIo **io);
typedef void(QAFILTER_CDECL *VwSetSoRtnFn)(int16_t number, VwRoutine routine, FilterInstance *instance);
typedef uint32_t(QAFILTER_CDECL *VwStreamOpenFn)(BufferedStream *stream, uint32_t hostValue1,
                                                 uint32_t hostValue2, FilterInfo *info,
                                                 FilterInstance *instance);
typedef uint32_t(QAFILTER_CDECL *VwStreamSectionFn)(BufferedStream *stream, FilterInstance *instance);
typedef uint32_t(QAFILTER_CDECL *VwStreamReadFn)(BufferedStream *stream, FilterInstance *instance);
typedef uint32_t(QAFILTER_CDECL *VwStreamReadRecordFn)(BufferedStream *stream, uint32_t blockPos,
                                                       FilterInstance *instance);
typedef uint32_t(QAFILTER_CDECL *VwStreamSeekFn)(BufferedStream *stream, FilterInstance *instance);
typedef uint32_t(QAFILTER_CDECL *VwStreamTellFn)(BufferedStream *stream, FilterInstance *instance);

QAFILTER_API void QAFILTER_CDECL VwGetRtns(VwRoutine *table, uint16_t version);
QAFILTER_API uint32_t QAFILTER_CDECL VwGetInfo(void *buffer, uint16_t item);
QAFILTER_API FilterInstance *QAFILTER_CDECL VwAllocProc(void);
QAFILTER_API void QAFILTER_CDECL VwFreeProc(FilterInstance *instance);
QAFILTER_API void QAFILTER_CDECL VwSetUser(VwUser user1, VwUser user2, FilterInstance *instance);
QAFILTER_API void QAFILTER_CDECL VwGetData(void *dst16, FilterInstance *instance);
QAFILTER_API void QAFILTER_CDECL VwSetData(const void *src16, FilterInstance *instance);
QAFILTER_API uint32_t QAFILTER_CDECL VwDoSpecial(void);
/* One empty routine under four names. */
QAFILTER_API void QAFILTER_CDECL SODummy(void);
QAFILTER_API void QAFILTER_CDECL VwStreamClose(void);
QAFILTER_API void QAFILTER_CDECL VwGetSectionData(void);
QAFILTER_API void QAFILTER_CDECL VwSetSectionData(void);
QAFILTER_API void QAFILTER_CDECL VwLocalUp(HostIo *io, BufferedStream **stream, FilterInstance *instance);
QAFILTER_API void QAFILTER_CDECL VwLocalDown(BufferedStream *stream, HostIo **io);
QAFILTER_API void QAFILTER_CDECL VwSetSoRtn(int16_t number, VwRoutine routine, FilterInstance *instance);
QAFILTER_API uint32_t QAFILTER_CDECL VwStreamOpen(BufferedStream *stream, uint32_t hostValue1,
                                                  uint32_t hostValue2, FilterInfo *info,
                                                  FilterInstance *instance);
QAFILTER_API uint32_t QAFILTER_CDECL VwStreamSection(BufferedStream *stream, FilterInstance *instance);
QAFILTER_API uint32_t QAFILTER_CDECL VwStreamRead(BufferedStream *stream, FilterInstance *instance);
QAFILTER_API uint32_t QAFILTER_CDECL VwStreamReadRecord(BufferedStream *stream, uint32_t blockPos,
                                                        FilterInstance *instance);
QAFILTER_API uint32_t QAFILTER_CDECL VwStreamSeek(BufferedStream *stream, FilterInstance *instance);
QAFILTER_API uint32_t QAFILTER_CDECL VwStreamTell(BufferedStream *stream, FilterInstance *instance);

#ifdef __cplusplus
}
#endif

#endif /* QAFILTER_H */
