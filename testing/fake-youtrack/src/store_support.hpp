#pragma once
// What the parts of the store share (private to the library): entity id numbering, custom
// field kinds and the readers of fixture-shaped JSON.
#include <chrono>
#include <cstdint>
#include <string>

#include "fake_youtrack/store.hpp"

namespace fake_youtrack::store_detail {

// Entity id prefixes, after the service's own numbering of entity types.
enum IdType : int {
    kProject = 0,
    kUser = 1,
    kIssue = 2,
    kComment = 4,
    kTag = 6,
    kAttachment = 8,
    kWorkItemType = 53,
    kCustomField = 58,
    kBundle = 63,
    kBundleElement = 67,
    kProjectField = 92,
    kLinkType = 114,
    kWorkItem = 115,
    kAgile = 124,
    kSprint = 125,
    kPeriod = 151,
    kVcsServer = 173,
    kVcsProcessor = 174,
    kArticle = 186,
    kTextValue = 194,
};

struct FieldKind {
    std::string issue_type;    // $type of the IssueCustomField
    std::string project_type;  // $type of the ProjectCustomField
    std::string bundle_type;   // empty when the field has no value bundle
    std::string element_type;
    bool multi = false;
    bool user = false;
    bool period = false;
    bool text = false;
};

// The kind of a field from its type in the fixture ("enum[1]", "user[*]", "period", ...).
FieldKind field_kind(const std::string& type);

// Readers of one key of a fixture-shaped object: absent or null gives the fallback, a value of
// the wrong type is a FixtureError.
std::string str(const json& obj, const char* key, std::string fallback = {});
std::int64_t num(const json& obj, const char* key, std::int64_t fallback);
json opt_num(const json& obj, const char* key);
bool flag(const json& obj, const char* key);
const json& array_of(const json& obj, const char* key);

inline std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace fake_youtrack::store_detail
