#pragma once

#include <atomic>
#include <thread>

// A lock for short critical sections. Waiters spin briefly and then yield the processor, so a
// thread that holds it through a long match does not burn another core. Meets BasicLockable,
// so std::lock_guard and std::unique_lock work with it.
class SpinLock
{
public:
    void lock() noexcept
    {
        for (int spins = 0; m_flag.test_and_set(std::memory_order_acquire); ++spins) {
            if (spins >= 64)
                std::this_thread::yield();
        }
    }
    bool try_lock() noexcept { return !m_flag.test_and_set(std::memory_order_acquire); }
    void unlock() noexcept { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};
