#pragma once
// What the fake server recorded, in the short forms the command tests compare.
//
//   EXPECT_EQ(tolv::testing::writes(server), (std::vector<std::string>{"DELETE /api/issues/DEMO-1"}));
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"

namespace tolv::testing {

// Every request that is not a read, as "METHOD target".
inline std::vector<std::string> writes(const fake_youtrack::FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.method != "GET") out.push_back(r.method + " " + r.target);
    return out;
}

// The same with the body: "METHOD target body".
inline std::vector<std::string> writes_with_bodies(const fake_youtrack::FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.method != "GET") out.push_back(r.method + " " + r.target + " " + r.body);
    return out;
}

}  // namespace tolv::testing
