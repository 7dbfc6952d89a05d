// Interrupts on POSIX systems: signals, their handler and the mask that holds them.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "engine/io/interrupts.h"

namespace halvic {

// Removes the name only: a file still open elsewhere stays on disk until it is closed.
void RemoveFileNow(const char* path) noexcept {
    ::unlink(path);
}

namespace {

extern "C" void OnTerminatingSignal(int signal) {
    RemoveTemporaryFiles();
    if (const char* text = InterruptText()) {
        ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
        (void)ignored;
    }
    // With the default action back, raising the signal again ends the process as it would have
    // ended without this handler, with the same status seen by the parent.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void CleanUpOnInterrupt() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // A signal already set to SIG_IGN, as under nohup, keeps it. If the query fails, the
        // signal keeps whatever it had.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            std::signal(signal, OnTerminatingSignal);
        }
    }
    // Ignored, a write past the file size limit fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

sigset_t Interrupts() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interrupts, signal);
    return interrupts;
}

}  // namespace

CInterruptsHeld::CInterruptsHeld() {
    sigset_t held = Interrupts();
    static_assert(sizeof(sigset_t) <= sizeof m_saved, "the saved mask must fit");
    // The previous mask is saved into m_saved for the destructor to restore.
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(m_saved));
}

CInterruptsHeld::~CInterruptsHeld() {
    // A signal that came meanwhile is delivered here, after the last rename.
    if (!m_bKeep) pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(m_saved), nullptr);
}

bool CInterruptsHeld::Pending() const {
    sigset_t pending;
    // If the query fails, nothing counts as pending.
    if (sigpending(&pending) != 0) return false;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&pending, signal) == 1) return true;
    }
    return false;
}

void ReleaseInterrupts() {
    sigset_t held = Interrupts();
    // Unblocks just the three signals rather than restoring a saved mask; one that is pending is
    // delivered here.
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace halvic
