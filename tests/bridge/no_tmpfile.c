// Preloaded into the bridge (LD_PRELOAD) to stand in for a file system without unnamed files,
// such as FAT on a USB stick or many FUSE and network shares: every open with O_TMPFILE fails
// with EOPNOTSUPP, so writers fall back to named temporary files. With NO_TMPFILE_SLOW_FSYNC set
// to a number of seconds, each flush of a regular file waits that long first, so that a test can
// kill the process while such a file exists.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

// The mode argument is there only when the flags ask for one.
#define MODE_OF(flags, mode)                                                 \
  do {                                                                       \
    if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) {    \
      va_list args;                                                          \
      va_start(args, flags);                                                 \
      mode = va_arg(args, mode_t);                                           \
      va_end(args);                                                          \
    }                                                                        \
  } while (0)

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

static int open_next(const char* name, const char* path, int flags, mode_t mode) {
  open_fn real = (open_fn)dlsym(RTLD_NEXT, name);
  return refused(flags) ? -1 : real(path, flags, mode);
}

static int openat_next(const char* name, int dir, const char* path, int flags, mode_t mode) {
  openat_fn real = (openat_fn)dlsym(RTLD_NEXT, name);
  return refused(flags) ? -1 : real(dir, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return open_next("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return open_next("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return openat_next("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return openat_next("openat64", dir, path, flags, mode);
}

int fsync(int fd) {
  static int (*real)(int) = NULL;
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  const char* slow = getenv("NO_TMPFILE_SLOW_FSYNC");
  struct stat info;
  if (slow != NULL && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) sleep(atoi(slow));
  return real(fd);
}
