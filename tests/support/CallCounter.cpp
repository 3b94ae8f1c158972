/*
 * Replaces the global operators new and delete and four pthread lock functions, and tallies
 * allocations and lock entries while the calling thread has counting on. Each replacement notes
 * the call and then does the real work through malloc(), aligned_alloc() or the pthread function
 * it hides. The flag belongs to each thread but the two totals are shared, so only one thread may
 * count at a time.
 */
#include "tests/support/CallCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
// Being thread-local, it keeps the calls of other threads out of the totals.
thread_local bool counting = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

void* countedAllocation (std::size_t size, std::size_t alignment = 0) noexcept
{
    if (counting)
        allocations.fetch_add (1);
    // aligned_alloc() wants a size that is a multiple of the alignment: 100 bytes at 64 become
    // 128. malloc (0) may return null, which would look like a failure, so 1 byte is asked for.
    return alignment > alignof (std::max_align_t)
               ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
               : std::malloc (size == 0 ? 1 : size);
}

void countLock() noexcept
{
    if (counting)
        locks.fetch_add (1);
}

template <typename Function> Function realFunction (const char* name)
{
    // RTLD_NEXT skips the definition in this file; looking the name up normally could find the
    // replacement again and recurse without end.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

void CallCounter::start() noexcept
{
    allocations = 0;
    locks = 0;
    counting = true;
}

CallCounter::Counts CallCounter::stop() noexcept
{
    counting = false;
    return {allocations.load(), locks.load()};
}

void* operator new (std::size_t size)
{
    if (void* p = countedAllocation (size))
        return p;
    throw std::bad_alloc();
}
// Goes through the single-object form, so an array is counted once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation (size); }
void* operator new (std::size_t size, std::align_val_t a)
{
    if (void* p = countedAllocation (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t a) { return operator new (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
// Sized deallocation exists only where the compiler has it on (GCC by default, clang on request).
#if defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Looked up on the first call and kept for later ones.
    static const auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    countLock();
    return real (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    countLock();
    return real (mutex);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    static const auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    countLock();
    return real (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    static const auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    countLock();
    return real (lock);
}
