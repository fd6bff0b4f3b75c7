#pragma once

namespace tolv {

// The package URL of the update registry, fixed when the executable is built.
const char* registry_base_url();

}  // namespace tolv
