#pragma once
// The calls that put a finished file where nothing may be replaced, in the order they are tried:
// a hard link, then a rename that refuses to replace (for file systems without hard links: FAT,
// exFAT, SMB shares, many FUSE systems), then creating the file exclusively (where that rename is
// not supported either). Tests swap them to take each way.
namespace youtrack_config::detail {

struct NoReplaceCalls {
    int (*link)(const char* from, const char* to);
    int (*rename_noreplace)(const char* from, const char* to);
};

NoReplaceCalls& no_replace_calls();

}  // namespace youtrack_config::detail
