// The ready-made world of the project commands (see fixture.hpp).
#include <fmt/format.h>

#include "fake_youtrack/fixture.hpp"

namespace fake_youtrack {

// Builds three users, then `count` generated projects, then CORE, Core and BARE, then two VCS
// servers and three processors that all belong to CORE. In the generated projects, i % 3 == 0
// gives a description, i % 7 == 0 archives the project, and i % 10 == 0 leaves it without a
// leader. Otherwise leaders[i % 4] is the leader. For example, i = 7 gives leader "me", archived,
// and i = 10 gives an empty leader.
Fixture project_world(std::size_t count) {
    Fixture f;
    f.user("alice", "Alice Liddell");
    // Bob is added directly rather than through user(), so the world holds a user with a blank
    // full name and an email address.
    f.add("users", {{"login", "bob"}, {"fullName", ""}, {"email", "bob@example.com"}});
    f.user("carol", "Carol Danvers");

    // Indexed by i % 4, so i = 1, 2, 3 and 4 give bob, carol, me and alice.
    const char* leaders[] = {"alice", "bob", "carol", "me"};
    for (std::size_t i = 1; i <= count; ++i) {
        // "P{:03}" zero-pads to three digits, giving P001 to P999. A count above 999 gives
        // four-digit names such as P1000.
        json p = {{"shortName", fmt::format("P{:03}", i)},
                  {"name", fmt::format("Project {}", i)},
                  {"description", i % 3 == 0 ? fmt::format("Work stream number {}.", i) : std::string()},
                  {"leader", i % 10 == 0 ? std::string() : std::string(leaders[i % 4])},
                  {"archived", i % 7 == 0},
                  // A short field list keeps a world of many projects quick to load and list.
                  {"fields", json::array({{{"name", "State"}, {"type", "state[1]"},
                                           {"values", json::array({{{"name", "Open"}, {"isResolved", false}},
                                                                   {{"name", "Done"}, {"isResolved", true}}})}},
                                          {{"name", "Assignee"}, {"type", "user[1]"}}})}};
        f.add("projects", std::move(p));
    }

    // CORE carries one field each of enum, state, user, period, version, integer, date and text
    // types. Its state values mix resolved and unresolved entries, and some have descriptions.
    f.add("projects",
          {{"shortName", "CORE"},
           {"name", "Core Platform"},
           {"description", "Shared services and the build."},
           {"leader", "alice"},
           {"fields",
            json::array({
                {{"name", "Priority"}, {"type", "enum[1]"},
                 {"values", json::array({{{"name", "Critical"}}, {{"name", "Normal"}}, {{"name", "Minor"}}})}},
                {{"name", "State"},
                 {"type", "state[1]"},
                 {"values", json::array({
                                {{"name", "Open"}, {"description", "Nobody has started yet"}, {"isResolved", false}},
                                {{"name", "In Progress"}, {"isResolved", false}},
                                {{"name", "Fixed"}, {"description", "Merged to main"}, {"isResolved", true}},
                                {{"name", "Won't fix"}, {"isResolved", true}},
                            })}},
                {{"name", "Assignee"}, {"type", "user[1]"}},
                {{"name", "Estimation"}, {"type", "period"}},
                {{"name", "Fix versions"}, {"type", "version[*]"}, {"values", json::array({"1.0", "1.1"})}},
                {{"name", "Story points"}, {"type", "integer"}},
                {{"name", "Due Date"}, {"type", "date"}},
                {{"name", "Notes"}, {"type", "text"}},
            })}});
    // This short name differs from "CORE" only in letter case. Its only field is an enum with the
    // values Bug and Task.
    f.add("projects", {{"shortName", "Core"},
                       {"name", "Core (old)"},
                       {"leader", "bob"},
                       {"fields", json::array({{{"name", "Type"}, {"type", "enum[1]"},
                                                {"values", json::array({{{"name", "Bug"}}, {{"name", "Task"}}})}}})}});
    // BARE has an empty field list and no description.
    f.add("projects", {{"shortName", "BARE"}, {"name", "Bare"}, {"leader", "carol"}, {"fields", json::array()}});

    f.add("vcsServers", {{"url", "https://gitea.example.com"}, {"type", "GiteaServer"}});
    f.add("vcsServers", {{"url", "https://github.com/"}, {"type", "GitHubServer"}});
    // Processors name their project by short name and their server by the same URL string used in
    // vcsServers.
    f.add("vcsProcessors", {{"project", "CORE"},
                            {"server", "https://gitea.example.com"},
                            {"path", "acme/core"},
                            {"type", "GiteaChangesProcessor"},
                            {"enabled", true},
                            {"branchSpecification", "+:refs/heads/*"},
                            {"committers", "Developers"}});
    // This processor is disabled, has an empty branch specification and has no committers key.
    f.add("vcsProcessors", {{"project", "CORE"},
                            {"server", "https://github.com/"},
                            {"path", "acme/core-mirror"},
                            {"type", "GitHubChangesProcessor"},
                            {"enabled", false},
                            {"branchSpecification", ""}});
    // The third processor shares the first one's server and differs in its path and branch
    // specification.
    f.add("vcsProcessors", {{"project", "CORE"},
                            {"server", "https://gitea.example.com"},
                            {"path", "acme/core-experiments"},
                            {"type", "GiteaChangesProcessor"},
                            {"enabled", true},
                            {"branchSpecification", "+:refs/heads/wip/*"}});
    return f;
}

}  // namespace fake_youtrack
