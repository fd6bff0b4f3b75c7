#pragma once
// Which names the platform's file system reads as one ordinary file in the current directory.

namespace tolv::platform {

enum class FileNameRules {
    // Any name without "/" and NUL.
    posix,
    // Windows also reads ":" as a drive or a data stream, forbids `<>"|?*`, opens the devices
    // CON, PRN, AUX, NUL, COM0..COM9 and LPT0..LPT9 (with any extension, in any case) in place of
    // files, drops a trailing dot or space, so that "report." names the file "report", and opens
    // a long file by its short 8.3 alias ("IMPORT~1.TXT" for "Important document.txt").
    windows,
};

// The rules of the platform the program runs on.
FileNameRules native_file_name_rules();

}  // namespace tolv::platform
