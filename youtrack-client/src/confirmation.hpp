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
    // ask for something back.
    bool may_be_empty = false;
    // A list of the records made (an upload), not one record.
    bool list = false;
    // The id of the record changed, when the caller knows it; the answer must not name another.
    std::string_view record;
};

// Why an answer does not confirm a change.
struct Unconfirmed {
    std::string reason;  // "an error object: Database is read-only"
    // Set when the only fault is that the answer names another record than the one expected,
    // or names it by its readable id alone where a database id was expected: the ids it
    // carries (the caller may know that both name one record).
    struct Named {
        std::optional<std::string> id, id_readable;
    };
    std::optional<Named> other_record;
};

// Why `body`, the 2xx answer to a change sent to `url`, is not its confirmation; nothing when
// it is. Where the URL's `fields` parameter asks for something, the answer must carry at least
// one of its top-level names, and the record ids it asks for (`id`, `idReadable`) with a
// character that is not a blank. An object with `error` or `error_description` is an error.
// The body is scanned, not decoded: nothing but those few values is kept.
std::optional<Unconfirmed> why_unconfirmed(std::string_view url, std::string_view body, const ExpectedAnswer& expected);

// Whether `id` has the shape of a database id ("2-17"), which names a record whatever its
// readable id is.
bool is_database_id(std::string_view id);

// Whether the ids an answer carries and those that a read of the record gives name one record:
// the same readable id ignoring ASCII case, or the same database id where both carry one.
bool same_record(const Unconfirmed::Named& a, const Unconfirmed::Named& b);

}  // namespace youtrack_client::client
