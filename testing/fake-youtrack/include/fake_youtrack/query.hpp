#pragma once
// The part of YouTrack's search language that the fake server understands.
//
// Supported terms (case-insensitive names and values):
//   #Unresolved, #Resolved, #<project short name>
//   for: me | for: <login> | assignee: me | assignee: <login> | assignee: unassigned | for: unassigned
//   project: <short name or name> | in: <short name>
//   Board <board name>: {<sprint name>}   (also Board <name>: <sprint-word>)
//   <custom field>: <value> | <custom field>: {<value with blanks>}   (State, Priority, Type, ...)
//   an issue id (DEMO-12), and free words that must all occur in summary or description.
// Other "name: value" terms and "sort by:" are ignored, as an unknown attribute would be.
#include <string>
#include <string_view>
#include <vector>

namespace fake_youtrack {

struct QueryTerm {
    enum class Kind { Resolved, Unresolved, Hash, Attribute, Board, Word };
    Kind kind;
    std::string name;   // attribute name (lower case) or board name
    std::string value;  // attribute value, sprint name, hash value or word (as written)
};

std::vector<QueryTerm> parse_query(std::string_view text);

// ASCII lower case.
std::string lower(std::string_view text);

}  // namespace fake_youtrack
