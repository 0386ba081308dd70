// The file calls in which Windows' C run-time and POSIX differ, for
// corvella-sqlfmt: the rest of the tool is the same on both. Descriptors are
// the C run-time's ints on both; `errno` says why a call failed.
#ifndef CORVELLA_SQLFMT_FILE_CALLS_H
#define CORVELLA_SQLFMT_FILE_CALLS_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Standard input and output as bytes: CR LF and ^Z pass as they are, and the
// tool writes its own line ends.
void BinaryStandardStreams();

int OpenRead(const char* path);
// A file that did not exist, for writing, readable and writable by its
// owner only until FinishNewFile.
int CreateNew(const char* path);
// At most 1 GiB at a time; the count done, or -1.
long long ReadSome(int fd, char* p, std::size_t n);
long long WriteSome(int fd, const char* p, std::size_t n);
int Close(int fd);
long ProcessId();

// A private read-only mapping of a whole file, or null where that does not
// work (or on Windows, which reads instead); Unmap undoes it.
void* MapWhole(int fd, std::size_t size);
void Unmap(void* p, std::size_t size);

// Gives a new file, written through `fd` at `path`, the owner and
// permissions of `like` as far as the system keeps them, puts it on the disk
// and closes it; false with the reason when one of these fails.
bool FinishNewFile(int fd, const std::string& path, const struct stat& like, std::string* why);

#endif
