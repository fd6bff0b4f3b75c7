/*
 * Hands out the registry URL defined by the build; a build without TOLV_REGISTRY_BASE_URL fails.
 */
#include "registry_base.hpp"

#ifndef TOLV_REGISTRY_BASE_URL
#error "TOLV_REGISTRY_BASE_URL must be set by the build"
#endif

namespace tolv {

const char* registry_base_url() { return TOLV_REGISTRY_BASE_URL; }

}  // namespace tolv
