/*
 * Runs a program as a child process and collects its output and the way it ended. The public run
 * functions fill a ChildSetup and end in runChild, which forks, applies the setup in the child
 * before exec, drains both pipes in the parent and only then reaps the child. A requested signal
 * can be sent during either of the last two phases, but only once. Failures in the parent throw,
 * while failures in the child before the program starts show up as status 127.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trirefine {

namespace trirefine_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "trirefine-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    root_ = buffer.data();
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path TempDir::write(const std::string& name, const std::string& contents) const {
    const fs::path file = root_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so the check after it also catches errors that appear only when
    // the data reaches the file.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::string trirefineBinary() { return TRIREFINE_BINARY; }

namespace {

RunResult runChild(const std::string& program, const std::vector<std::string>& args,
                   const std::string& argv0, const ChildSetup& setup) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }

    // Everything the child needs is prepared before fork.
    std::vector<std::string> argStrings;
    argStrings.push_back(argv0.empty() ? program : argv0);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // argv points into argStrings, which must therefore not change from here until exec.
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = setup.workDir.string();
    const long long fileSizeLimit = setup.fileSizeLimit;
    const long long addressSpaceLimit = setup.addressSpaceLimit;

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        if (devNull > STDERR_FILENO) close(devNull);
        // _exit leaves without running the parent's exit handlers or flushing the stdio buffers
        // copied by fork.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
        if (fileSizeLimit >= 0) {
            // An ignored signal stays ignored across exec.
            std::signal(SIGXFSZ, setup.fileSizeSignal ? SIG_DFL : SIG_IGN);
            // The hard limit is lowered along with the soft one, so an unprivileged child cannot
            // raise it again.
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        if (addressSpaceLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(addressSpaceLimit), static_cast<rlim_t>(addressSpaceLimit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        // This comes after the dup2 calls, which would otherwise open the standard descriptors
        // again.
        for (int fd : setup.closedDescriptors) close(fd);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held a write end open, read would never report end of file and the loop
    // below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);

    RunResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int remaining = 2;
    char chunk[4096];
    // With no signal to send this starts true, so both poll and waitpid can block instead of
    // polling for the moment.
    bool signalled = setup.signal == 0;
    // Both pipes are drained together, because a child blocked on one full pipe could never finish
    // the other. The loop lasts until both streams are closed, which may be before the child
    // exits.
    while (remaining > 0) {
        if (!signalled && (!setup.signalWhen || setup.signalWhen())) {
            kill(pid, setup.signal);
            signalled = true;
        }
        // Until the signal is sent, poll wakes after 1 ms so that signalWhen is asked again even
        // if the child prints nothing.
        const int ready = poll(fds, 2, signalled ? -1 : 1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, so a hang-up without data ends in n == 0 and closes the
            // stream. poll skips entries whose descriptor is -1.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --remaining;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);

    int wstatus = 0;
    for (;;) {
        // A child that closed its standard streams is still watched for the
        // moment to signal it.
        const pid_t done = waitpid(pid, &wstatus, signalled ? 0 : WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (done == 0) {
            // signalWhen is set whenever this is reached: an empty one makes the first turn of the
            // loop above send the signal, after which waitpid blocks and does not return 0.
            if (setup.signalWhen()) {
                kill(pid, setup.signal);
                signalled = true;
            } else {
                usleep(1000);
            }
        }
    }
    // Just one of the two applies, and the other field keeps its default: a child killed by
    // SIGTERM has status -1 and that signal's number.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& argv0, const fs::path& workDir,
                     long long fileSizeLimit) {
    ChildSetup setup;
    setup.workDir = workDir;
    setup.fileSizeLimit = fileSizeLimit;
    return runChild(program, args, argv0, setup);
}

RunResult runBinary(const std::vector<std::string>& args, const fs::path& workDir,
                    long long fileSizeLimit) {
    return runProgram(trirefineBinary(), args, "trirefine", workDir, fileSizeLimit);
}

RunResult runBinary(const std::vector<std::string>& args, const ChildSetup& setup) {
    return runChild(trirefineBinary(), args, "trirefine", setup);
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // An empty file gives an empty string, so callers can tell it from one that cannot be opened.
    if (!in.is_open()) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace trirefine_test

}  // namespace trirefine
