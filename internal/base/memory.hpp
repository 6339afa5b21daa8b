#pragma once
// Giving freed memory back to the system. The program's allocator keeps the
// pages a thread freed for that thread's later allocations, and what a thread
// that has ended still held (blocks other threads free later) waits for
// another thread to take it over, which the allocator does for the main thread
// when asked. Calls run on request threads and read in parallel on threads of
// their own, so without asking every call would leave some pages behind. Which
// allocator that is is the program's choice (main/allocator.cpp sets the hooks
// before main); the layers that know when a call has ended ask through here,
// and without hooks (the sanitizers' builds, the tests) nothing is done.

#include <cstddef>
#include <string>

namespace tolvia::base {

struct AllocatorUpkeep {
  void (*this_thread)() = nullptr;    // the calling thread's freed pages back to the system
  void (*ended_threads)() = nullptr;  // what ended threads left, taken over and given back; main thread only
};
// Set once, before any other thread starts.
void SetAllocatorUpkeep(AllocatorUpkeep upkeep);

// The calling thread's freed pages back to the system.
void ReturnThreadMemory();
// What threads that have ended left behind, taken over and given back. On the
// program's main thread only: the allocator takes it over for no other.
void ReturnEndedThreadsMemory();

// For a main thread that otherwise only waits (tolvia-serve): RunMemoryUpkeep
// runs ReturnEndedThreadsMemory each time AskForMemoryUpkeep was called since
// its last run, until StopMemoryUpkeep. Asks made while it runs are joined.
void AskForMemoryUpkeep();
void RunMemoryUpkeep();
void StopMemoryUpkeep();

// The pages of the program's own executable file (its code and read-only data,
// the embedded interface among them) that the process has read, taken out of
// its resident memory: a program idle on one page keeps the code of starting
// and of every call it has answered, which it may not run again for a long
// time. What runs again is read back from the page cache. Writable pages stay,
// and so do pages shared with another process that maps the same file.
// Answers how many bytes of mappings were handed to the kernel (0 when it
// cannot do this).
std::size_t ReleaseProgramFilePages();
// The same for the read-only mappings of the file at `path`.
std::size_t ReleaseMappedFilePages(const std::string& path);

}  // namespace tolvia::base
