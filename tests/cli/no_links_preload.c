/* Loaded into zeb (LD_PRELOAD) by the tests of a file system that knows neither RENAME_NOREPLACE
 * nor hard links, as some network and FUSE mounts: renameat2 with flags answers EINVAL and linkat
 * EPERM. With TOLZEB_NO_LINKS_MODE=unlink it knows hard links but makes no file without a name
 * (O_TMPFILE answers EOPNOTSUPP), and refuses to remove a staging name (".partial", ".zebtmp"). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static int linksKnown(void) {
  const char* mode = getenv("TOLZEB_NO_LINKS_MODE");
  return mode != NULL && strcmp(mode, "unlink") == 0;
}

static int endsWith(const char* name, const char* suffix) {
  const size_t length = strlen(name), suffixLength = strlen(suffix);
  return length > suffixLength && strcmp(name + length - suffixLength, suffix) == 0;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return (int)syscall(SYS_renameat2, fromDir, from, toDir, to, 0);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (!linksKnown()) {
    errno = EPERM;
    return -1;
  }
  return (int)syscall(SYS_linkat, fromDir, from, toDir, to, flags);
}

int unlinkat(int dir, const char* name, int flags) {
  if (linksKnown() && (flags & AT_REMOVEDIR) == 0 && (endsWith(name, ".partial") || endsWith(name, ".zebtmp"))) {
    errno = EPERM;
    return -1;
  }
  return (int)syscall(SYS_unlinkat, dir, name, flags);
}

static int openBelow(int dir, const char* path, int flags, mode_t mode) {
  if (linksKnown() && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return (int)syscall(SYS_openat, dir, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = (mode_t)va_arg(arguments, int);
    va_end(arguments);
  }
  return openBelow(dir, path, flags, mode);
}

/* The same call under its large-file name. */
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));
