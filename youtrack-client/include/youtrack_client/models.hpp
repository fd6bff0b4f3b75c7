/*
 * Plain structs with default member values hold the decoded data, and each has a `json::Record`
 * specialisation that gives it a name and a tuple of `field(key, member, flags)` entries. Records
 * nest: an Issue holds CustomField and Sprint lists, an IssueLink holds Issues, and an
 * IssueInspect gathers an Issue with its comments, work items, sprints and links. Each nested
 * member is read and written through its own type's table. The flags say how each key behaves, so
 * two structs with the same members can still read differently.
 */
#pragma once
// The service's records, with keys named as the service names them. Each record's field
// table (`json::Record<T>`) drives both its reader and its writer; the key order of the
// table is the order in which the writer emits the keys.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "youtrack_client/json_read.hpp"

namespace youtrack_client::models {

using json::Value;

// ---- Issues, custom fields, sprints --------------------------------------------------------

struct CustomField {
    std::string name;
    json::RawValue value;  // exactly as the service sent it (null when missing)
};

struct Sprint {
    std::string id;
    std::string name;
    bool is_current = false;
    // Optional, so a sprint that has no start or finish is told apart from one that has the value
    // 0.
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> finish;
    bool archived = false;
};

struct Issue {
    std::string id_readable;
    std::string summary;
    std::string description;
    // Written with kOmitIfAbsent, so an issue with no value here gets no "resolved" key at all,
    // rather than one set to null.
    std::optional<std::int64_t> resolved;
    // Carries no flag, so the writer always emits "customFields", even as an empty list.
    std::vector<CustomField> custom_fields;
    // Marked kOmitIfEmpty, so an issue in no sprint is written without a "sprints" key.
    std::vector<Sprint> sprints;
};

struct AgileBoard {
    std::string id;
    std::string name;
};

// ---- People and projects -------------------------------------------------------------------

struct User {
    std::string id;
    std::string login;
    std::string full_name;
    std::string email;
    bool banned = false;
};

struct Author {
    std::string login;
    std::string full_name;
};

struct Project {
    std::string id;
    std::string short_name;
    std::string name;
    std::string description;
    bool archived = false;
    // Read through `Record<User>`, whose keys are all optional and null-tolerant, so a partial
    // leader object still gives a User.
    std::optional<User> leader;
};

struct BundleValue {
    std::string name;
    std::string description;
    bool is_resolved = false;
};

// ---- Comments, work items, links, inspection ------------------------------------------------

struct IssueComment {
    std::string id;
    std::optional<std::int64_t> created;
    std::optional<std::int64_t> updated;
    std::string text;
    Author author;
};

struct WorkDuration {
    // Neither key of WorkDuration is flagged, so `minutes` keeps 0 and `presentation` stays empty
    // when their keys are missing.
    std::int64_t minutes = 0;
    std::string presentation;
};

struct WorkItem {
    std::int64_t date = 0;
    WorkDuration duration;
    Author author;
    std::string text;
};

// Holds the same members as WorkItem plus an `id`, which its table does not mark required. A
// missing "id" leaves it empty, unlike IssueComment, where a missing "id" fails the read.
struct WorkItemFull {
    std::string id;
    std::int64_t date = 0;
    WorkDuration duration;
    Author author;
    std::string text;
};

struct IssueLinkType {
    std::string name;
    // Together with the two members below, this is written with kOmitIfAbsent, so link types
    // without these names write no such keys.
    std::optional<std::string> localized_name;
    std::optional<std::string> source_to_target;
    std::optional<std::string> target_to_source;
    // Its table entry is kNullAsEmpty, so a null "directed" reads as false.
    bool directed = false;
};

struct IssueLink {
    IssueLinkType link_type;
    // Each linked issue is read with `Record<Issue>`, so a linked issue without "idReadable" fails
    // the whole link's read.
    std::vector<Issue> issues;
};

// Written only: the result of inspecting one issue.
struct IssueInspect {
    Issue issue;
    std::vector<IssueComment> comments;
    std::vector<WorkItem> work_items;
    std::vector<Sprint> sprints;
    std::vector<IssueLink> links;
    std::vector<std::string> warnings;
};

}  // namespace youtrack_client::models

namespace youtrack_client::json {

// Field tables. Flags: kRequired (missing key fails), kNullAsEmpty (null reads as the default),
// kOmitIfAbsent / kOmitIfEmpty (left out by the writer).

template <>
struct Record<models::CustomField> {
    static constexpr std::string_view name = "CustomField";
    // Only the name is required. The value has no flag and goes into a RawValue whatever its JSON
    // type.
    static constexpr auto fields = std::make_tuple(field("name", &models::CustomField::name, kRequired),
                                                   field("value", &models::CustomField::value));
};

template <>
struct Record<models::Sprint> {
    static constexpr std::string_view name = "Sprint";
    // Both "id" and "name" are required, so a sprint object missing either fails the read of
    // whatever holds it, such as an Issue's sprint list.
    static constexpr auto fields = std::make_tuple(
        field("id", &models::Sprint::id, kRequired), field("name", &models::Sprint::name, kRequired),
        field("isCurrent", &models::Sprint::is_current), field("start", &models::Sprint::start),
        field("finish", &models::Sprint::finish), field("archived", &models::Sprint::archived));
};

template <>
struct Record<models::Issue> {
    static constexpr std::string_view name = "Issue";
    // "idReadable" is the only required key. A null summary or description reads as empty text, so
    // later code can treat both as plain strings.
    static constexpr auto fields = std::make_tuple(
        field("idReadable", &models::Issue::id_readable, kRequired),
        field("summary", &models::Issue::summary, kNullAsEmpty),
        field("description", &models::Issue::description, kNullAsEmpty),
        field("resolved", &models::Issue::resolved, kOmitIfAbsent),
        field("customFields", &models::Issue::custom_fields),
        field("sprints", &models::Issue::sprints, kOmitIfEmpty));
};

template <>
struct Record<models::AgileBoard> {
    static constexpr std::string_view name = "AgileBoard";
    static constexpr auto fields = std::make_tuple(field("id", &models::AgileBoard::id, kRequired),
                                                   field("name", &models::AgileBoard::name, kRequired));
};

template <>
struct Record<models::User> {
    static constexpr std::string_view name = "User";
    // No key is required and each text key tolerates null, so even `{}` reads as a User with empty
    // texts and `banned` false.
    static constexpr auto fields = std::make_tuple(
        field("id", &models::User::id, kNullAsEmpty), field("login", &models::User::login, kNullAsEmpty),
        field("fullName", &models::User::full_name, kNullAsEmpty),
        field("email", &models::User::email, kNullAsEmpty), field("banned", &models::User::banned));
};

template <>
struct Record<models::Author> {
    static constexpr std::string_view name = "Author";
    static constexpr auto fields = std::make_tuple(field("login", &models::Author::login, kNullAsEmpty),
                                                   field("fullName", &models::Author::full_name, kNullAsEmpty));
};

template <>
struct Record<models::Project> {
    static constexpr std::string_view name = "Project";
    // A project must carry both "id" and "shortName". These are the two values that project
    // look-ups compare and use in request paths.
    static constexpr auto fields = std::make_tuple(
        field("id", &models::Project::id, kRequired), field("shortName", &models::Project::short_name, kRequired),
        field("name", &models::Project::name, kNullAsEmpty),
        field("description", &models::Project::description, kNullAsEmpty),
        field("archived", &models::Project::archived), field("leader", &models::Project::leader));
};

template <>
struct Record<models::BundleValue> {
    static constexpr std::string_view name = "BundleValue";
    static constexpr auto fields = std::make_tuple(
        field("name", &models::BundleValue::name, kNullAsEmpty),
        field("description", &models::BundleValue::description, kNullAsEmpty),
        field("isResolved", &models::BundleValue::is_resolved));
};

template <>
struct Record<models::IssueComment> {
    static constexpr std::string_view name = "IssueComment";
    // Only "id" is required. The author has no flag, while its own table reads null login and
    // fullName as empty.
    static constexpr auto fields = std::make_tuple(
        field("id", &models::IssueComment::id, kRequired), field("created", &models::IssueComment::created),
        field("updated", &models::IssueComment::updated), field("text", &models::IssueComment::text, kNullAsEmpty),
        field("author", &models::IssueComment::author));
};

template <>
struct Record<models::WorkDuration> {
    static constexpr std::string_view name = "WorkDuration";
    static constexpr auto fields = std::make_tuple(field("minutes", &models::WorkDuration::minutes),
                                                   field("presentation", &models::WorkDuration::presentation));
};

// A work item whose text or author is null reads as empty: the service sends null for both
// on items whose author was deleted or that carry no description.
template <>
struct Record<models::WorkItem> {
    static constexpr std::string_view name = "WorkItem";
    static constexpr auto fields = std::make_tuple(
        field("date", &models::WorkItem::date), field("duration", &models::WorkItem::duration),
        field("author", &models::WorkItem::author, kNullAsEmpty),
        field("text", &models::WorkItem::text, kNullAsEmpty));
};

template <>
struct Record<models::WorkItemFull> {
    static constexpr std::string_view name = "WorkItemFull";
    // Key order here is also the order of output, so "id" comes first, then date, duration, author
    // and text.
    static constexpr auto fields = std::make_tuple(
        field("id", &models::WorkItemFull::id), field("date", &models::WorkItemFull::date),
        field("duration", &models::WorkItemFull::duration),
        field("author", &models::WorkItemFull::author, kNullAsEmpty),
        field("text", &models::WorkItemFull::text, kNullAsEmpty));
};

template <>
struct Record<models::IssueLinkType> {
    static constexpr std::string_view name = "IssueLinkType";
    static constexpr auto fields = std::make_tuple(
        field("name", &models::IssueLinkType::name, kNullAsEmpty),
        field("localizedName", &models::IssueLinkType::localized_name, kOmitIfAbsent),
        field("sourceToTarget", &models::IssueLinkType::source_to_target, kOmitIfAbsent),
        field("targetToSource", &models::IssueLinkType::target_to_source, kOmitIfAbsent),
        field("directed", &models::IssueLinkType::directed, kNullAsEmpty));
};

template <>
struct Record<models::IssueLink> {
    static constexpr std::string_view name = "IssueLink";
    static constexpr auto fields = std::make_tuple(field("linkType", &models::IssueLink::link_type),
                                                   field("issues", &models::IssueLink::issues));
};

template <>
struct Record<models::IssueInspect> {
    static constexpr std::string_view name = "IssueInspect";
    // None of these keys carry an omit flag, so an inspection always writes all six keys in this
    // order. Empty lists such as "warnings" are included.
    static constexpr auto fields = std::make_tuple(
        field("issue", &models::IssueInspect::issue), field("comments", &models::IssueInspect::comments),
        field("workItems", &models::IssueInspect::work_items), field("sprints", &models::IssueInspect::sprints),
        field("links", &models::IssueInspect::links), field("warnings", &models::IssueInspect::warnings));
};

}  // namespace youtrack_client::json
