#pragma once
// The configuration store reads the environment through the one lookup the whole program shares.
#include "youtrack_client/env.hpp"

namespace youtrack_config {

using Env = youtrack_client::Env;

}  // namespace youtrack_config
