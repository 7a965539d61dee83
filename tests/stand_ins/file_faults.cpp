// A library that program tests preload (LD_PRELOAD) to give the real program
// the file faults of other file systems and of sudden deaths:
// - ZYR_FAULT_NO_UNNAMED_FILES set: open() refuses O_TMPFILE with EOPNOTSUPP,
//   as vfat, exFAT, NFS, CIFS and most FUSE file systems do;
// - ZYR_FAULT_KILL_AT_RENAME=PATH: the process kills itself (SIGKILL) when it
//   is about to rename a file onto PATH, the last moment before a file takes
//   its destination's place.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>

namespace {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool refused(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE || !getenv("ZYR_FAULT_NO_UNNAMED_FILES")) return false;
    errno = EOPNOTSUPP;
    return true;
}

mode_t mode_of(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (refused(flags)) return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (refused(flags)) return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (refused(flags)) return -1;
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

int rename(const char* from, const char* to) {
    const char* doomed = getenv("ZYR_FAULT_KILL_AT_RENAME");
    if (doomed && strcmp(doomed, to) == 0) raise(SIGKILL);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}
}
