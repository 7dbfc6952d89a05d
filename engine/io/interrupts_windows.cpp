// Interrupts on Windows: the console's events, and the lock that holds them.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "engine/io/interrupts.h"
#include "engine/io/windows_file.h"

namespace halvic {

void RemoveFileNow(const char* path) noexcept {
    // Converted on the stack: an interrupt handler may call this while another thread allocates.
    wchar_t wide[kWidePathMax];
    if (::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, kWidePathMax) > 0) RemoveOwnName(wide);
}

namespace {

// Held while the targets are replaced: an interrupt then waits until the set is whole again.
SRWLOCK g_commitLock = SRWLOCK_INIT;
std::atomic<bool> g_interruptWaiting{false};
bool g_lockKept = false;  // by CInterruptsHeld::KeepHeld, until ReleaseInterrupts

// Runs in a thread of its own, which Windows starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            g_interruptWaiting = true;
            ::AcquireSRWLockExclusive(&g_commitLock);
            RemoveTemporaryFiles();
            if (const char* text = InterruptText()) {
                DWORD ignored = 0;
                ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text,
                            static_cast<DWORD>(std::strlen(text)), &ignored, nullptr);
            }
            // Ended here, as the default handler would end it: going on could create new
            // temporary files after they were removed.
            ::ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    return FALSE;
}

}  // namespace

void CleanUpOnInterrupt() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

CInterruptsHeld::CInterruptsHeld() {
    ::AcquireSRWLockExclusive(&g_commitLock);
}

CInterruptsHeld::~CInterruptsHeld() {
    if (m_bKeep) {
        g_lockKept = true;
    } else {
        ::ReleaseSRWLockExclusive(&g_commitLock);
    }
}

bool CInterruptsHeld::Pending() const {
    return g_interruptWaiting;
}

void ReleaseInterrupts() {
    if (g_lockKept) ::ReleaseSRWLockExclusive(&g_commitLock);
    g_lockKept = false;
}

}  // namespace halvic
