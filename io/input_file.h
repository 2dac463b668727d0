// An input file opened by name and read as a stream of bytes. A file that
// starts with the gzip magic bytes (1f 8b) is decompressed as it is read,
// whatever its name; any other file is read as it stands.
//
//   InputFile file;
//   if (!file.open(path)) ...;            // missing, unreadable or a directory
//   Result r = readSomething(file.stream());
//   file.checkIntact();                   // throws when the gzip data is damaged
#pragma once

#include <cstdio>
#include <istream>
#include <memory>
#include <string>

#include "core/run_error.h"

namespace trirefine {

class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` for reading. False when it cannot be opened or is a
    // directory.
    bool open(const std::string& path);

    // The file's bytes, decompressed when it is gzip data. Damaged data reads
    // as the end of the file; checkIntact() tells the two apart.
    std::istream& stream();

    // Reads what the reader left unread (a gzip stream is checked to its end)
    // and throws RunError with one line naming the file when the gzip data is
    // damaged, truncated or followed by something that is not gzip data:
    //   error: damaged gzip data in 'PATH' (WHAT)
    void checkIntact();

    // Whether the file is gzip data (known once it is open).
    bool compressed() const;

    class Buffer;

private:
    std::string path_;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};

// Opens `path` and returns `read(stream)`. A file that cannot be opened
// throws RunError(`cannotOpen`); damaged gzip data is reported in place of
// whatever the reader made of the bytes it got.
template <class Read>
auto readInputFile(const std::string& path, const char* cannotOpen, Read read) {
    InputFile file;
    if (!file.open(path)) throw RunError(cannotOpen);
    try {
        auto result = read(file.stream());
        file.checkIntact();
        return result;
    } catch (const RunError&) {
        file.checkIntact();
        throw;
    }
}

}  // namespace trirefine
