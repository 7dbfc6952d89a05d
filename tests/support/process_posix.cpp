/*
 * Starts a child process with fork and exec on POSIX, with its standard streams on pipes or a
 * pseudo-terminal and an extra report pipe. Between fork and exec, the child sets its streams,
 * directory, user, limits and signals. If a step fails, it writes the step's name to the report
 * pipe and exits. The parent reads the report pipe until end of file, which comes when exec closes
 * its close-on-exec write end. After that, Write and Wait both drive Pump, a poll loop that feeds
 * the pending input and collects stdout and stderr. Wait then reaps the child with wait4 to get
 * its status and peak memory.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/process.h"

namespace halvic::testing {

const bool kCanLimitFileSize = true;

namespace {

// In the child, between fork and exec: reports the step that failed to the parent through
// `report` and ends.
[[noreturn]] void FailStart(int report, const char* step) {
    // _exit rather than exit, so the forked copy of the parent runs no atexit handlers and does
    // not flush the parent's stdio buffers a second time.
    std::string message = std::string(step) + ": " + std::strerror(errno);
    (void)!::write(report, message.data(), message.size());
    _exit(127);
}

void SetLimit(int report, int resource, long value) {
    if (value < 0) return;
    // The soft and hard limits are set to the same value; a negative value leaves that resource
    // unlimited.
    rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (::setrlimit(resource, &limit) != 0) FailStart(report, "setrlimit");
}

// The child's side of the start: its standard streams, directory, user, limits and signals, then
// the program. `report` is closed by a successful exec.
[[noreturn]] void StartChild(const std::vector<std::string>& argv, const CProcessOptions& options,
                             int in, int out, int err, int report) {
    if (options.m_bStderrTerminal) {
        // A session of its own, whose controlling terminal the pseudo-terminal becomes.
        if (::setsid() < 0 || ::ioctl(err, TIOCSCTTY, 0) != 0) FailStart(report, "terminal");
    }
    // When m_bStdinTerminal is set, `in` is the terminal's slave side as well, so fds 0 and 2 are
    // the same terminal. dup2 clears close-on-exec on the target, so the standard streams survive
    // exec while the original pipe ends are closed by it.
    if (::dup2(in, 0) < 0 || ::dup2(err, 2) < 0) FailStart(report, "dup2");
    if (options.m_strStdout.empty()) {
        if (::dup2(out, 1) < 0) FailStart(report, "dup2");
    } else if (options.m_strStdout == "-") {
        ::close(1);
    } else {
        int fd = ::open(options.m_strStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0) FailStart(report, options.m_strStdout.c_str());
        ::close(fd);
    }
    for (const std::string& variable : options.m_env)
        ::putenv(const_cast<char*>(variable.c_str()));
    if (!options.m_strWorkDir.empty() && ::chdir(options.m_strWorkDir.c_str()) != 0)
        FailStart(report, "chdir");
    // The group is changed before the user, because after setuid the process could no longer
    // change its group. This runs only when the effective uid is root.
    if (options.m_bUnprivileged && ::geteuid() == 0 &&
        (::setgid(65534) != 0 || ::setuid(65534) != 0))
        FailStart(report, "no unprivileged user: setuid");
    SetLimit(report, RLIMIT_AS, options.m_nAddressSpaceLimit);
    SetLimit(report, RLIMIT_NPROC, options.m_nProcessLimit);
    if (options.m_nFileSizeLimit >= 0) {
        // So that a write past the limit fails with EFBIG instead of ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        SetLimit(report, RLIMIT_FSIZE, options.m_nFileSizeLimit);
    }
    // Ignored signals are set after the defaults, so a signal listed in both ends up ignored.
    for (int signal : options.m_defaultSignals)
        std::signal(signal, SIG_DFL);
    for (int signal : options.m_ignoredSignals)
        std::signal(signal, SIG_IGN);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when exec failed.
    FailStart(report, args[0]);
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Setting the fd to -1 makes a second close harmless, and poll skips negative fds.
    fd = -1;
}

}  // namespace

CChildProcess::CChildProcess(const std::vector<std::string>& argv, const CProcessOptions& options)
    : m_options(options), m_strPending(options.m_strStdin) {
    if (options.m_bNewConsole || options.m_whileRunning) {
        throw std::runtime_error("consoles of their own are for processes on Windows");
    }
    m_started = std::chrono::steady_clock::now();
    // A child may be gone before its input is all written: that is a short write, not the end
    // of the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2], report[2];
    // Every end is close-on-exec, so only the fds dup2'd onto 0, 1 and 2 reach the program, and
    // exec closes the report pipe's write end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    if (options.m_bStderrTerminal) {
        if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // The terminal gets two more fds: the child reads its input from the slave, and the parent
    // writes to the master, so the input is echoed as typed.
    if (options.m_bStdinTerminal && options.m_bStderrTerminal) {
        ::close(in[0]);
        ::close(in[1]);
        in[0] = ::fcntl(err[1], F_DUPFD_CLOEXEC, 0);
        in[1] = ::fcntl(err[0], F_DUPFD_CLOEXEC, 0);
    }
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (m_pid == 0) StartChild(argv, options, in[0], out[1], err[1], report[1]);
    // The parent closes the child's ends, so a pipe reports end of file once the child and its
    // descendants have closed them.
    for (int fd : {in[0], out[1], err[1], report[1]})
        ::close(fd);
    m_nIn = in[1];
    m_nOut = out[0];
    m_nErr = err[0];
    // When stdout goes to a file or is closed, there is nothing to read from it, so Pump does not
    // wait on it.
    if (!options.m_strStdout.empty()) CloseFd(m_nOut);

    std::string failed;
    char buffer[512];
    ssize_t n;
    // Reading stops at end of file, when exec succeeds or the child exits; EINTR retries the read.
    // Any bytes read are a failure message from FailStart.
    while ((n = ::read(report[0], buffer, sizeof buffer)) != 0) {
        if (n > 0) failed.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    ::close(report[0]);
    if (!failed.empty()) {
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        for (int* fd : {&m_nIn, &m_nOut, &m_nErr})
            CloseFd(*fd);
        throw std::runtime_error("cannot start " + argv.at(0) + ": " + failed);
    }
}

CChildProcess::~CChildProcess() {
    for (int* fd : {&m_nIn, &m_nOut, &m_nErr})
        CloseFd(*fd);
    // The child is killed outright and then reaped, retrying when a signal interrupts waitpid, so
    // no zombie is left.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void CChildProcess::ReadFrom(int& fd, std::string& into, bool isStdout) {
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {  // the end; a pseudo-terminal says EIO once the child has closed its side
        CloseFd(fd);
        return;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    // Once the limit is reached, the extra bytes are dropped and the pipe is closed. For example,
    // with m_nStdoutTaken = 10 and a first read of 4096 bytes, 10 are kept and the child's later
    // writes meet a closed pipe.
    if (isStdout && m_options.m_nStdoutTaken >= 0 &&
        into.size() >= static_cast<std::size_t>(m_options.m_nStdoutTaken)) {
        into.resize(static_cast<std::size_t>(m_options.m_nStdoutTaken));
        CloseFd(fd);
    }
    // The handler gets all of stderr collected so far, not just the newest bytes.
    if (!isStdout && m_options.m_onStderr) m_options.m_onStderr(into);
}

void CChildProcess::Pump(const std::function<bool()>& done) {
    while (!done()) {
        // The input is polled only while bytes are pending. The loop ends early when no output fd
        // is open and there is nothing to write, so it cannot block on poll forever.
        const bool writing = m_nIn >= 0 && m_nWritten < m_strPending.size();
        if (m_nOut < 0 && m_nErr < 0 && !writing) return;
        pollfd fds[3] = {
            {m_nOut, POLLIN, 0}, {m_nErr, POLLIN, 0}, {writing ? m_nIn : -1, POLLOUT, 0}};
        // poll waits without a timeout until some fd is ready.
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) ReadFrom(m_nOut, m_result.m_strOut, true);
        if (fds[1].revents != 0) ReadFrom(m_nErr, m_result.m_strErr, false);
        if (fds[2].revents != 0) {
            ssize_t n =
                ::write(m_nIn, m_strPending.data() + m_nWritten, m_strPending.size() - m_nWritten);
            if (n > 0) {
                m_nWritten += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                CloseFd(m_nIn);  // the child closed its input
            }
        }
    }
}

std::size_t CChildProcess::Write(std::string_view bytes) {
    // m_strPending still holds m_strStdin, so unwritten stdin goes first. The count is only for
    // this call's bytes. For example, with from = 5, 10 bytes appended and 12 written before the
    // child closed its input, the result is 7.
    const std::size_t from = m_strPending.size();
    m_strPending.append(bytes);
    Pump([&] { return m_nIn < 0 || m_nWritten == m_strPending.size(); });
    return m_nWritten > from ? m_nWritten - from : 0;
}

void CChildProcess::CloseInput() {
    CloseFd(m_nIn);
}

void CChildProcess::Signal(int signal) const {
    if (m_pid > 0) ::kill(m_pid, signal);
}

CProcessResult CChildProcess::Wait(bool closeInput) {
    if (closeInput) {
        Pump([&] { return m_nIn < 0 || m_nWritten == m_strPending.size(); });
        CloseInput();
    }
    // With a condition that never holds, Pump returns only when both output fds are closed and no
    // input is pending, that is, after the child's output has ended.
    Pump([] { return false; });
    int status = 0;
    struct rusage usage {};
    while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    // Linux reports ru_maxrss in kilobytes.
    m_result.m_nPeakKilobytes = usage.ru_maxrss;
    m_result.m_nSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    // A child ended by a signal keeps m_nExitCode at -1.
    if (WIFEXITED(status)) m_result.m_nExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) m_result.m_nSignal = WTERMSIG(status);
    return m_result;
}

CProcessResult RunProcess(const std::vector<std::string>& argv, const CProcessOptions& options) {
    return CChildProcess(argv, options).Wait();
}

}  // namespace halvic::testing
