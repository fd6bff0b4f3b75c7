#include "tolv/build_info.hpp"
