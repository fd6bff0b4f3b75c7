#pragma once
// Whether the 2xx answer to a change is YouTrack's own confirmation of it. A gateway or a
// broken server may answer 200 with anything (an error object, "OK", a page); only an answer
// that shows the change made lets a command report it done.
#include <optional>
#include <string>
#include <string_view>

namespace youtrack_client::client {

// What the answer to one change must be.
struct ExpectedAnswer {
    // The caller keeps nothing of it: an empty answer confirms, unless the request's `fields`
    // ask for the record back.
    bool may_be_empty = false;
    // A list of the records made (an upload), not one record.
    bool list = false;
    // The id of the record changed, when the caller knows it; the answer must not name another.
    std::string_view record;
};

// Why `body`, the 2xx answer to a change sent to `url`, is not its confirmation ("an error
// object: Database is read-only"); nothing when it is. The record ids that the URL's `fields`
// parameter asks for (`id`, `idReadable`) must be there, not empty. The body is scanned, not
// decoded: nothing but those few values is kept.
std::optional<std::string> why_unconfirmed(std::string_view url, std::string_view body, const ExpectedAnswer& expected);

// Whether `id` has the shape of a database id ("2-17"), which names a record whatever its
// readable id is.
bool is_database_id(std::string_view id);

}  // namespace youtrack_client::client
