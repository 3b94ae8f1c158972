#pragma once

#include "engine/TuningTable.h"

#include <array>
#include <atomic>

/** Passes tuning tables from the thread that builds them to the audio thread without a lock or an
    allocation: three slots, one the writer fills, one the reader holds, and one in between whose
    index and a "new" mark travel in one atomic. The writer never waits for the reader, and the
    reader gets the newest complete table. One writer at a time (callers serialise their writes);
    one reader, the audio thread. */
class TuningHandOver
{
public:
    /** Writer: offers a copy of the table to the reader. */
    void publish (const TuningTable& table) noexcept
    {
        slots[(size_t) writeSlot] = table;
        const unsigned previous =
            middle.exchange ((unsigned) writeSlot | freshMark, std::memory_order_acq_rel);
        writeSlot = (int) (previous & slotMask);
    }

    /** Reader: the newest table published since the last call, or nullptr when there is none. The
        pointer stays valid until the next call. */
    const TuningTable* takeNewest() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshMark) == 0)
            return nullptr;
        const unsigned previous = middle.exchange ((unsigned) readSlot, std::memory_order_acq_rel);
        readSlot = (int) (previous & slotMask);
        return &slots[(size_t) readSlot];
    }

private:
    static constexpr unsigned slotMask = 3;
    static constexpr unsigned freshMark = 4;

    std::array<TuningTable, 3> slots{};
    std::atomic<unsigned> middle{1};
    int writeSlot = 0; // the writer's alone
    int readSlot = 2;  // the reader's alone

    static_assert (std::atomic<unsigned>::is_always_lock_free);
};
