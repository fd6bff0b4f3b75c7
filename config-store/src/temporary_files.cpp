/*
 * Holds the one process-wide TemporaryFileWatch pointer; set_temporary_file_watch swaps it and
 * returns the previous watch.
 */
#include "temporary_files.hpp"

namespace youtrack_config {
namespace {

TemporaryFileWatch* g_watch = nullptr;

}  // namespace

TemporaryFileWatch* set_temporary_file_watch(TemporaryFileWatch* watch) noexcept {
    TemporaryFileWatch* previous = g_watch;
    g_watch = watch;
    return previous;
}

namespace detail {

TemporaryFileWatch* temporary_file_watch() noexcept { return g_watch; }

}  // namespace detail
}  // namespace youtrack_config
