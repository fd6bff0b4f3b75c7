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
// "sort by:" and what follows it is ignored. Any other "name: value" term is refused
// (QueryError): a misspelt or unsupported filter must fail a test instead of quietly
// matching more issues than the client meant.
#include <functional>
#include <stdexcept>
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

// A search text the fake cannot evaluate faithfully; the server answers it with 400.
struct QueryError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Throws QueryError for the first attribute term whose (lower-case) name `known` refuses.
void require_known_attributes(const std::vector<QueryTerm>& terms, const std::function<bool(const std::string&)>& known);

// ASCII lower case.
std::string lower(std::string_view text);

}  // namespace fake_youtrack
