#include "driver/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <streambuf>

#include "core/run_error.h"

namespace trirefine {

namespace fs = std::filesystem;

namespace {

const char* const OPEN_FAILED = " error opening output file";
const char* const WRITE_FAILED = "error writing output file";

// What the signal handler cleans up. Written only while the handled signals
// are blocked, read only by the handler.
char pendingTemporary[PATH_MAX + 64];
volatile std::sig_atomic_t temporaryExists = 0;
volatile std::sig_atomic_t writtenInPlace = -1;  // a descriptor to truncate, or -1

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// For calls whose failure changes nothing for the caller.
inline void ignoreResult(int) {}

extern "C" void dropResultAndReraise(int sig) {
    const int savedErrno = errno;
    if (temporaryExists) unlink(pendingTemporary);
    if (writtenInPlace >= 0) ignoreResult(ftruncate(writtenInPlace, 0));
    errno = savedErrno;
    // The handler was reset to the default action on entry; the signal is
    // delivered again as soon as the handler returns, and ends the process
    // with the usual status.
    raise(sig);
}

// Blocks the handled signals for the lifetime of the object, so that the
// handler never sees a half-registered file.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : HANDLED_SIGNALS) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// An output stream buffer over a file descriptor that remembers whether any
// write failed.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    bool failed() const { return failed_; }
    bool flushAll() { return drain(); }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= epptr() - pptr()) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        if (!drain() || !writeAll(s, static_cast<std::size_t>(n))) return 0;
        return n;
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        setp(buffer_, buffer_ + sizeof buffer_);
        return writeAll(buffer_, size);
    }
    bool writeAll(const char* data, std::size_t size) {
        while (size > 0 && !failed_) {
            const ssize_t n = write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                break;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return !failed_;
    }

    int fd_;
    bool failed_ = false;
    char buffer_[1 << 16];
};

// The path a chain of symbolic links ends at, absolute and without "." and
// ".." parts, whether or not it exists.
fs::path resolvedName(const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    if (ec) p = name;
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canonical;
}

void refuseAliases(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out {};
    const bool outputExists = stat(output.c_str(), &out) == 0;
    const fs::path outputName = resolvedName(output);
    for (const std::string& input : inputs) {
        struct stat in {};
        const bool sameFile = outputExists && stat(input.c_str(), &in) == 0 &&
                              in.st_dev == out.st_dev && in.st_ino == out.st_ino;
        if (sameFile || resolvedName(input) == outputName)
            throw RunError("error: the output file '" + output + "' is the input file '" + input +
                           "'");
    }
}

}  // namespace

void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open, so this one is the lowest free.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

struct OutputFile::State {
    std::ostream* standardOutput = nullptr;  // set when writing to standard output
    int outputFd = -1;
    bool regular = false;      // the output is a regular file (not a device, a pipe)
    mode_t mode = 0;           // its permissions, given to the temporary file
    uid_t owner = 0;
    gid_t group = 0;
    std::string target;        // the file the output name resolves to
    std::string temporary;     // the temporary file beside it, once created
    int temporaryFd = -1;
    bool inPlace = false;      // writing straight into the output file
    bool committed = false;
    bool installed[sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0]] = {};
    std::unique_ptr<DescriptorBuffer> buffer;
    std::unique_ptr<std::ostream> stream;
};

OutputFile::OutputFile(const std::string& path, const std::vector<std::string>& inputs,
                       std::ostream& standardOutput)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (path == STANDARD_OUTPUT_PATH) {
        s.standardOutput = &standardOutput;
        return;
    }
    refuseAliases(path, inputs);
    s.outputFd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (s.outputFd < 0) throw RunError(OPEN_FAILED);
    struct stat st {};
    if (fstat(s.outputFd, &st) == 0 && S_ISREG(st.st_mode)) {
        s.regular = true;
        s.mode = st.st_mode & 07777;
        s.owner = st.st_uid;
        s.group = st.st_gid;
        if (char* real = realpath(path.c_str(), nullptr)) {
            s.target = real;
            std::free(real);
        }
    }
    for (std::size_t i = 0; i < sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0]; ++i) {
        struct sigaction current {};
        if (sigaction(HANDLED_SIGNALS[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;  // an ignored signal stays ignored (nohup, background jobs)
        struct sigaction action {};
        action.sa_handler = dropResultAndReraise;
        sigemptyset(&action.sa_mask);
        for (int sig : HANDLED_SIGNALS) sigaddset(&action.sa_mask, sig);
        action.sa_flags = SA_RESETHAND;
        s.installed[i] = sigaction(HANDLED_SIGNALS[i], &action, nullptr) == 0;
    }
}

OutputFile::~OutputFile() {
    State& s = *state_;
    if (s.standardOutput) return;
    {
        const SignalsBlocked blocked;
        if (!s.committed) {
            if (s.temporaryFd >= 0) unlink(s.temporary.c_str());
            if (s.inPlace && s.regular) ignoreResult(ftruncate(s.outputFd, 0));
        }
        temporaryExists = 0;
        writtenInPlace = -1;
        for (std::size_t i = 0; i < sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0]; ++i)
            if (s.installed[i]) std::signal(HANDLED_SIGNALS[i], SIG_DFL);
    }
    if (s.temporaryFd >= 0) close(s.temporaryFd);
    if (s.outputFd >= 0) close(s.outputFd);
}

std::ostream& OutputFile::stream() {
    State& s = *state_;
    if (s.standardOutput) return *s.standardOutput;
    if (s.stream) return *s.stream;
    int fd = -1;
    if (s.regular && !s.target.empty() && s.target.size() < PATH_MAX) {
        const SignalsBlocked blocked;
        std::string name = s.target + ".tmp-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            s.temporary = name;
            s.temporaryFd = fd;
            std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
            temporaryExists = 1;
            // The result keeps the output file's permissions and owner.
            ignoreResult(fchown(fd, s.owner, s.group));
            ignoreResult(fchmod(fd, s.mode));
        }
    }
    if (fd < 0) {
        // Devices and pipes, and a directory where no file can be created,
        // are written in place.
        const SignalsBlocked blocked;
        s.inPlace = true;
        fd = s.outputFd;
        if (s.regular) writtenInPlace = fd;
    }
    s.buffer = std::make_unique<DescriptorBuffer>(fd);
    s.stream = std::make_unique<std::ostream>(s.buffer.get());
    return *s.stream;
}

void OutputFile::commit() {
    State& s = *state_;
    if (s.standardOutput) {
        s.standardOutput->flush();
        if (!*s.standardOutput) throw RunError(WRITE_FAILED);
        return;
    }
    if (!s.stream) {
        s.committed = true;
        return;
    }
    s.stream->flush();
    if (!s.buffer->flushAll() || s.buffer->failed()) throw RunError(WRITE_FAILED);
    if (s.inPlace) {
        if (s.regular && fsync(s.outputFd) != 0 && errno != EINVAL) throw RunError(WRITE_FAILED);
        s.committed = true;
        return;
    }
    if (fsync(s.temporaryFd) != 0 && errno != EINVAL) throw RunError(WRITE_FAILED);
    const SignalsBlocked blocked;
    const int closed = close(s.temporaryFd);
    s.temporaryFd = -1;
    if (closed != 0 || rename(s.temporary.c_str(), s.target.c_str()) != 0) {
        unlink(s.temporary.c_str());
        temporaryExists = 0;
        throw RunError(WRITE_FAILED);
    }
    temporaryExists = 0;
    s.committed = true;
}

}  // namespace trirefine
