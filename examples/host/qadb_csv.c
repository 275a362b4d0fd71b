/*
 * qadb_csv: a small host of the qafilter library, printing a database as CSV on stdout.
 *
 *   qadb_csv DATABASE
 *
 * The header row holds the field names (an unnamed field is field_N), a value is quoted when it
 * holds a comma, a quote, CR or LF, an empty field is left empty and an empty text is "". The
 * cells are the bytes as stored (the database's code page, not converted).
 */
#include <qafilter.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The I/O object the filter reads through: HostIo first, then this host's own state. */
typedef struct {
  HostIo io;
  FILE *file;
} FileHost;

static int32_t FileRead(HostIo *io, void *dst, uint32_t count, uint32_t *got) {
  FileHost *host = (FileHost *)io;
  size_t n = fread(dst, 1, count, host->file);
  *got = (uint32_t)n;
  return n == 0 && ferror(host->file) ? -1 : 0;
}

static int32_t FileSeek64(HostIo *io, uint32_t origin, uint32_t low, uint32_t high) {
  FileHost *host = (FileHost *)io;
  off_t pos = (off_t)(((uint64_t)high << 32) | low);
  return origin == 0 && fseeko(host->file, pos, SEEK_SET) == 0 ? 0 : -1;
}

static int32_t FileSeek(HostIo *io, uint32_t origin, uint32_t pos) { return FileSeek64(io, origin, pos, 0); }

static int32_t FileTell64(HostIo *io, uint64_t *pos) {
  off_t at = ftello(((FileHost *)io)->file);
  if (at < 0) return -1;
  *pos = (uint64_t)at;
  return 0;
}

static int32_t FileTell(HostIo *io, uint32_t *pos) {
  uint64_t at = 0;
  if (FileTell64(io, &at) != 0) return -1;
  *pos = (uint32_t)at;
  return 0;
}

/* Answering item 24 with 0 lets the filter position with 64 bits. */
static int32_t FileGetInfo(HostIo *io, uint32_t item, void *value) {
  (void)io;
  (void)value;
  return item == QAFILTER_IO_INFO_POSITION64 ? 0 : -1;
}

/* What the output routines need between calls: the column of the next cell, and whether a long
 * text delivered in chunks is open (and so its quote). */
typedef struct {
  unsigned column;
  int fieldsDone;
  int chunkOpen;
} Csv;

static int NeedsQuotes(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == ',' || text[i] == '"' || text[i] == '\r' || text[i] == '\n') return 1;
  }
  return 0;
}

static void PutQuoted(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '"') putchar('"');
    putchar(text[i]);
  }
}

static void PutCell(Csv *csv, const char *text, size_t length, int isNull) {
  if (csv->column++ > 0) putchar(',');
  if (isNull) return;
  if (length == 0 || NeedsQuotes(text, length)) {
    putchar('"');
    PutQuoted(text, length);
    putchar('"');
  } else {
    fwrite(text, 1, length, stdout);
  }
}

/* A long text comes in chunks: it is always quoted, so it can be written as it arrives. */
static void CloseChunk(Csv *csv) {
  if (!csv->chunkOpen) return;
  putchar('"');
  csv->chunkOpen = 0;
}

static void QAFILTER_CDECL OnFieldListItem(const FieldInfo *field, VwUser user1, VwUser user2) {
  Csv *csv = (Csv *)user1;
  (void)user2;
  size_t length = strnlen(field->name, QAFILTER_FIELD_NAME_SIZE);
  if (length > 0) {
    PutCell(csv, field->name, length, 0);
  } else {
    char unnamed[32];
    int n = snprintf(unnamed, sizeof unnamed, "field_%u", csv->column + 1);
    PutCell(csv, unnamed, (size_t)n, 0);
  }
}

static void QAFILTER_CDECL OnFieldListEnd(VwUser user1, VwUser user2) {
  Csv *csv = (Csv *)user1;
  (void)user2;
  putchar('\n');
  csv->column = 0;
  csv->fieldsDone = 1;
}

static void QAFILTER_CDECL OnCellText(const char *text, VwUser user1, VwUser user2) {
  Csv *csv = (Csv *)user1;
  (void)user2;
  CloseChunk(csv);
  PutCell(csv, text, text != NULL ? strlen(text) : 0, text == NULL);
}

static void QAFILTER_CDECL OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more, VwUser user1,
                                           VwUser user2) {
  Csv *csv = (Csv *)user1;
  (void)user2;
  CloseChunk(csv);
  if (!more) {
    PutCell(csv, chunk != NULL ? chunk : "", chunk != NULL ? length : 0, 0);
    return;
  }
  if (csv->column++ > 0) putchar(',');
  putchar('"');
  if (chunk != NULL) PutQuoted(chunk, length);
  csv->chunkOpen = 1;
}

static void QAFILTER_CDECL OnCellTextNext(const char *chunk, uint32_t length, uint32_t more, VwUser user1,
                                          VwUser user2) {
  Csv *csv = (Csv *)user1;
  (void)more;
  (void)user2;
  if (csv->chunkOpen && chunk != NULL) PutQuoted(chunk, length);
}

/* A record ends with a break of kind 5; kind 2 follows the last one, and the answer 1 stops. */
static uint32_t QAFILTER_CDECL OnBreak(uint32_t kind, uint32_t value, VwUser user1, VwUser user2) {
  Csv *csv = (Csv *)user1;
  (void)value;
  (void)user2;
  if (kind == SO_BREAK_END_OF_DATA) return 1;
  if (kind == SO_BREAK_RECORD && csv->fieldsDone) {
    CloseChunk(csv);
    putchar('\n');
    csv->column = 0;
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: qadb_csv DATABASE\n");
    return 2;
  }
  FileHost host;
  memset(&host, 0, sizeof host);
  host.file = fopen(argv[1], "rb");
  if (host.file == NULL) {
    perror(argv[1]);
    return 1;
  }
  host.io.read = FileRead;
  host.io.seek = FileSeek;
  host.io.tell = FileTell;
  host.io.getInfo = FileGetInfo;
  host.io.seek64 = FileSeek64;
  host.io.tell64 = FileTell64;

  FilterInstance *instance = VwAllocProc();
  BufferedStream *stream = NULL;
  if (instance != NULL) VwLocalUp(&host.io, &stream, instance);
  if (stream == NULL) {
    fprintf(stderr, "%s: the filter could not start\n", argv[1]);
    return 1;
  }
  Csv csv = {0, 0, 0};
  VwSetUser((VwUser)&csv, 0, instance);
  VwSetSoRtn(SO_BREAK, (VwRoutine)OnBreak, instance);
  VwSetSoRtn(SO_CELL_TEXT, (VwRoutine)OnCellText, instance);
  VwSetSoRtn(SO_CELL_TEXT_FIRST, (VwRoutine)OnCellTextFirst, instance);
  VwSetSoRtn(SO_CELL_TEXT_NEXT, (VwRoutine)OnCellTextNext, instance);
  VwSetSoRtn(SO_FIELD_LIST_ITEM, (VwRoutine)OnFieldListItem, instance);
  VwSetSoRtn(SO_FIELD_LIST_END, (VwRoutine)OnFieldListEnd, instance);

  FilterInfo info;
  int status = 0;
  if (VwStreamOpen(stream, 0, 0, &info, instance) != VW_OPEN_OK) {
    fprintf(stderr, "%s: not a Q&A database\n", argv[1]);
    status = 1;
  } else {
    VwStreamSection(stream, instance); /* the field list: the header row */
    VwStreamRead(stream, instance);    /* every record */
  }
  HostIo *io = NULL;
  VwLocalDown(stream, &io);
  VwFreeProc(instance);
  fclose(host.file);
  if (fflush(stdout) != 0) status = 1;
  return status;
}
