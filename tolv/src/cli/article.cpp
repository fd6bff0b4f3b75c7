#include "cli/article.hpp"

namespace tolv::cli {

void ArticleListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("project").help_text("Restrict to one project (short name, e.g. \"ABC\")"));
    // Declared before the copied global `-q`, so `-q` here means --query.
    c.arg(Arg::option("query").short_('q').help_text("Free-text query, joined with --project when both are given"));
    c.arg(Arg::option("top", ValueType::U32).help_text("Return at most this many articles"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a table"));
    c.group("ArticleListArgs", first);
}

ArticleListArgs ArticleListArgs::from_matches(const Matches& m) {
    ArticleListArgs r;
    r.project = m.opt_text("project");
    r.query = m.opt_text("query");
    r.top = m.opt_u32("top");
    r.json = m.flag("json");
    return r;
}

void ArticleInspectArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("article_id").require());
    c.arg(Arg::flag("full").help_text("Print the full content body (default: first 20 lines)"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a formatted summary"));
    c.group("ArticleInspectArgs", first);
}

ArticleInspectArgs ArticleInspectArgs::from_matches(const Matches& m) {
    ArticleInspectArgs r;
    r.article_id = m.text("article_id");
    r.full = m.flag("full");
    r.json = m.flag("json");
    return r;
}

void ArticlePullArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("article_id").require());
    c.arg(Arg::option("out", ValueType::Path).help_text("Output path. Default: ./<id>.md in the current directory"));
    c.arg(Arg::flag("overwrite").help_text("Overwrite the output file if it already exists"));
    c.group("ArticlePullArgs", first);
}

ArticlePullArgs ArticlePullArgs::from_matches(const Matches& m) {
    ArticlePullArgs r;
    r.article_id = m.text("article_id");
    r.out = m.opt_path("out");
    r.overwrite = m.flag("overwrite");
    return r;
}

void ArticlePushArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("file", ValueType::Path)
              .require()
              .help_text("Markdown file produced by `tolv article pull` (or `create`)"));
    c.arg(Arg::flag("ignore_stale")
              .help_text("Push even when the remote `updated` is newer than the local snapshot (default: refuse, to "
                         "avoid clobbering a concurrent edit). The flag is `--ignore-stale` rather than `--force` to "
                         "match the no-force-flag rule"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a status line"));
    c.group("ArticlePushArgs", first);
}

ArticlePushArgs ArticlePushArgs::from_matches(const Matches& m) {
    ArticlePushArgs r;
    r.file = m.path("file");
    r.ignore_stale = m.flag("ignore_stale");
    r.json = m.flag("json");
    return r;
}

void ArticleCreateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("file", ValueType::Path)
              .require()
              .help_text("Local Markdown file. Frontmatter is optional; if `project:` is set in frontmatter and "
                         "`--project` is omitted, the frontmatter wins"));
    c.arg(Arg::option("project").help_text("Project short name. Overrides any `project:` in the file's frontmatter"));
    c.arg(Arg::option("parent").help_text(
        "Parent article id (creates a nested article). Overrides `parent:` in the file's frontmatter if both are "
        "present"));
    c.arg(Arg::option("summary").help_text(
        "Override the `summary:` frontmatter field (or use the first H1 of the body if no frontmatter exists)"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a status line"));
    c.group("ArticleCreateArgs", first);
}

ArticleCreateArgs ArticleCreateArgs::from_matches(const Matches& m) {
    ArticleCreateArgs r;
    r.file = m.path("file");
    r.project = m.opt_text("project");
    r.parent = m.opt_text("parent");
    r.summary = m.opt_text("summary");
    r.json = m.flag("json");
    return r;
}

void ArticleDeleteArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("article_id").require());
    c.arg(Arg::flag("yes").short_('y').help_text("Skip the confirmation prompt"));
    c.group("ArticleDeleteArgs", first);
}

ArticleDeleteArgs ArticleDeleteArgs::from_matches(const Matches& m) {
    ArticleDeleteArgs r;
    r.article_id = m.text("article_id");
    r.yes = m.flag("yes");
    return r;
}

void ArticleCommands::declare(Command& article) {
    Command list("list", "List Knowledge Base articles");
    ArticleListArgs::declare(list);
    Command inspect("inspect", "Inspect a single article (metadata + content preview)");
    ArticleInspectArgs::declare(inspect);
    Command pull("pull", "Download one article to a local Markdown file with YAML frontmatter");
    ArticlePullArgs::declare(pull);
    Command push("push", "Push edits from a local Markdown file back to YouTrack");
    ArticlePushArgs::declare(push);
    Command create("create", "Create a new article from a local Markdown file");
    ArticleCreateArgs::declare(create);
    Command del("delete", "Delete an article");
    ArticleDeleteArgs::declare(del);
    article.subcommand(std::move(list))
        .subcommand(std::move(inspect))
        .subcommand(std::move(pull))
        .subcommand(std::move(push))
        .subcommand(std::move(create))
        .subcommand(std::move(del));
}

ArticleCommands ArticleCommands::from_matches(const Matches& article) {
    auto [name, m] = article.required_subcommand();
    if (name == "list") return {List{ArticleListArgs::from_matches(*m)}};
    if (name == "inspect") return {Inspect{ArticleInspectArgs::from_matches(*m)}};
    if (name == "pull") return {Pull{ArticlePullArgs::from_matches(*m)}};
    if (name == "push") return {Push{ArticlePushArgs::from_matches(*m)}};
    if (name == "create") return {Create{ArticleCreateArgs::from_matches(*m)}};
    if (name == "delete") return {Delete{ArticleDeleteArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

}  // namespace tolv::cli
