/* Preloaded into qadb by tests: reads of one file fail from a given byte on, as a failing disk or a
 * file cut meanwhile would make them. QADB_TEST_READ_FAULT=path:offset:eio fails them with EIO;
 * path:offset:shrink makes them find the end of the file there. Other files read normally. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*PreadFn)(int, void *, size_t, off_t);

static int Faulty(int fd, off_t *from, int *shrink) {
  const char *setting = getenv("QADB_TEST_READ_FAULT");
  if (setting == NULL) return 0;
  const char *first = strchr(setting, ':');
  const char *second = first != NULL ? strchr(first + 1, ':') : NULL;
  if (second == NULL) return 0;
  char path[4096];
  size_t n = (size_t)(first - setting);
  if (n >= sizeof path) return 0;
  memcpy(path, setting, n);
  path[n] = '\0';
  struct stat target, open;
  if (stat(path, &target) != 0 || fstat(fd, &open) != 0) return 0;
  if (target.st_dev != open.st_dev || target.st_ino != open.st_ino) return 0;
  *from = (off_t)strtoll(first + 1, NULL, 10);
  *shrink = strcmp(second + 1, "shrink") == 0;
  return 1;
}

static ssize_t Read(PreadFn real, int fd, void *buf, size_t count, off_t offset) {
  off_t from = 0;
  int shrink = 0;
  if (Faulty(fd, &from, &shrink)) {
    if (offset >= from) {
      if (shrink) return 0;
      errno = EIO;
      return -1;
    }
    if ((off_t)count > from - offset) count = (size_t)(from - offset);
  }
  return real(fd, buf, count, offset);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset) {
  static PreadFn real;
  if (real == NULL) real = (PreadFn)dlsym(RTLD_NEXT, "pread");
  return Read(real, fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset) {
  static PreadFn real;
  if (real == NULL) real = (PreadFn)dlsym(RTLD_NEXT, "pread64");
  return Read(real, fd, buf, count, offset);
}
