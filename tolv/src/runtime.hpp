#pragma once
// The two process-wide output modes, set once before any command runs and only read afterwards.
#include <atomic>

namespace tolv::runtime {

inline std::atomic<bool> QUIET{false};
inline std::atomic<bool> DRY_RUN{false};

inline void install(bool quiet, bool dry_run) {
    QUIET.store(quiet, std::memory_order_relaxed);
    DRY_RUN.store(dry_run, std::memory_order_relaxed);
}

inline bool is_quiet() { return QUIET.load(std::memory_order_relaxed); }
inline bool is_dry_run() { return DRY_RUN.load(std::memory_order_relaxed); }

}  // namespace tolv::runtime
