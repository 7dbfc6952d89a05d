// Interrupts (Ctrl+C, signals, a closed console) and the registry of the temporary files they
// remove: an interrupted conversion leaves no temporary file behind and every target as it was.
#pragma once

#include <string>

namespace halvic {

// While it lives, SIGINT, SIGTERM and SIGHUP wait (in the calling thread): the renames that replace
// the targets are then never cut off half-way, leaving some files new and others old.
class CInterruptsHeld {
  public:
    CInterruptsHeld();
    ~CInterruptsHeld();
    CInterruptsHeld(const CInterruptsHeld&) = delete;
    CInterruptsHeld& operator=(const CInterruptsHeld&) = delete;

    // Whether an interrupt came meanwhile and waits.
    bool Pending() const;
    // Keeps an interrupt that came waiting past the end of this object, until
    // ReleaseInterrupts: the caller first says what was done.
    void KeepHeld() { m_bKeep = true; }

  private:
    bool m_bKeep = false;
    // What was held before (a signal mask on POSIX systems).
    alignas(8) unsigned char m_saved[128];
};

// Lets an interrupt kept waiting by CInterruptsHeld::KeepHeld take its course.
void ReleaseInterrupts();

// Removes every temporary output file still open. Safe to call from a signal handler: an
// interrupted conversion leaves no temporary file behind and every target as it was.
void RemoveTemporaryFiles() noexcept;
// The temporaries RemoveTemporaryFiles removes (kept by interrupts.cpp): a name is registered
// before the file is created and unregistered once it is gone or in its target's place. -1: no
// room.
int RegisterTemporaryFile(const std::string& path);
void UnregisterTemporaryFile(int slot);
// Removes the file `path` without allocating memory, as an interrupt handler must.
void RemoveFileNow(const char* path) noexcept;
// What an interrupt that ends the program writes on standard error once the temporary files are
// removed: `text` (which must outlive its use) or, after nullptr, nothing. A program that rewrites
// a line in place, such as a progress line, sets what clears it while the line is shown. Text
// rather than a callback: it is written as only a signal handler may write, by this unit's code
// for each system.
void SetInterruptText(const char* text) noexcept;
const char* InterruptText() noexcept;

// For a program's start: Ctrl+C, Ctrl+Break and closing the console on Windows remove the
// temporary files before they end the program. On POSIX systems SIGINT, SIGTERM and SIGHUP then
// remove the temporary files before they end the program as they would have (a signal the caller
// ignores, as under nohup, stays ignored), and SIGXFSZ is ignored, so that a write past a file size
// limit fails with "File too large" and is cleaned up instead of killing the program.
void CleanUpOnInterrupt();

}  // namespace halvic
