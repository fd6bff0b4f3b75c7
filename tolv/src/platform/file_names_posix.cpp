/*
 * Non-Windows builds always report the POSIX file-name rules.
 */
#include "platform/file_names.hpp"

namespace tolv::platform {

FileNameRules native_file_name_rules() { return FileNameRules::posix; }

}  // namespace tolv::platform
