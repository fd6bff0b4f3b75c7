/*
 * Builds the argument lists of the six article subcommands. Each bindings() list both adds its
 * arguments to the command and fills the record from the parse result, in the listed order. The
 * field's type decides the value kind: std::optional fields stay empty when the argument is
 * absent, std::uint32_t takes a number, std::filesystem::path a path, and bool fields take flags.
 */
#include "cli/article.hpp"

namespace tolv::cli {

// Every argument here is optional: project, query and top stay empty unless given, and json is
// false unless the flag appears.
Bindings<ArticleListArgs> ArticleListArgs::bindings() {
    using R = ArticleListArgs;
    return {
        bind(&R::project, Arg::option("project").help_text("Restrict to one project (short name, e.g. \"ABC\")")),
        // Declared before the copied global `-q`, so `-q` here means --query.
        bind(&R::query,
             Arg::option("query").short_('q').help_text("Free-text query, joined with --project when both are given")),
        bind(&R::top, Arg::option("top").help_text("Return at most this many articles")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a table")),
    };
}

// article_id is a plain std::string field, but it is required, so bind takes no default from the
// field's empty initial value.
Bindings<ArticleInspectArgs> ArticleInspectArgs::bindings() {
    using R = ArticleInspectArgs;
    return {
        bind(&R::article_id, Arg::positional_arg("article_id").require()),
        bind(&R::full, Arg::flag("full").help_text("Print the full content body (default: first 20 lines)")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a formatted summary")),
    };
}

// out is an optional path, so it stays empty when absent; the default named in its help text is
// not set here.
Bindings<ArticlePullArgs> ArticlePullArgs::bindings() {
    using R = ArticlePullArgs;
    return {
        bind(&R::article_id, Arg::positional_arg("article_id").require()),
        bind(&R::out, Arg::option("out").help_text("Output path. Default: ./<id>.md in the current directory")),
        bind(&R::overwrite, Arg::flag("overwrite").help_text("Overwrite the output file if it already exists")),
    };
}

// file fills a std::filesystem::path field, so its value is typed as a path; both flags fill bools
// that start false.
Bindings<ArticlePushArgs> ArticlePushArgs::bindings() {
    using R = ArticlePushArgs;
    return {
        bind(&R::file, Arg::positional_arg("file").require().help_text(
                           "Markdown file produced by `tolv article pull` (or `create`)")),
        bind(
            &R::ignore_stale,
            Arg::flag("ignore_stale")
                .help_text("Push even when the remote `updated` is newer than the local snapshot (default: refuse, to "
                           "avoid clobbering a concurrent edit). The flag is `--ignore-stale` rather than `--force` to "
                           "match the no-force-flag rule")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a status line")),
    };
}

// project, parent and summary are optional fields, so an omitted option stays empty and can be
// told apart from one that was given.
Bindings<ArticleCreateArgs> ArticleCreateArgs::bindings() {
    using R = ArticleCreateArgs;
    return {
        bind(&R::file, Arg::positional_arg("file").require().help_text(
                           "Local Markdown file. Frontmatter is optional; if `project:` is set in frontmatter and "
                           "`--project` is omitted, the frontmatter wins")),
        bind(&R::project, Arg::option("project").help_text(
                              "Project short name. Overrides any `project:` in the file's frontmatter")),
        bind(&R::parent, Arg::option("parent").help_text("Parent article id (creates a nested article). Overrides "
                                                         "`parent:` in the file's frontmatter if both are "
                                                         "present")),
        bind(&R::summary, Arg::option("summary").help_text("Override the `summary:` frontmatter field (or use the "
                                                           "first H1 of the body if no frontmatter exists)")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a status line")),
    };
}

// yes fills a bool, so without the flag it keeps its initial false.
Bindings<ArticleDeleteArgs> ArticleDeleteArgs::bindings() {
    using R = ArticleDeleteArgs;
    return {
        bind(&R::article_id, Arg::positional_arg("article_id").require()),
        bind(&R::yes, Arg::flag("yes").short_('y').help_text("Skip the confirmation prompt")),
    };
}

}  // namespace tolv::cli
