/*
 * Parses argument words against a finished command tree, one level per command. `LevelParser`
 * consumes words from a shared vector at its position, dispatching long options, short clusters,
 * subcommand names and positionals; when a subcommand is named it hands the remaining words to a
 * nested parser and stops, so a deeper level finishes before its parent. Help, version and usage
 * errors end parsing by throwing `Stop`, caught only in `parse_tree`, which returns it with an
 * empty path. After a successful parse, `unify_globals` makes each root global agree across the
 * chain of matches.
 */
#include "cli/parser.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "youtrack_client/text.hpp"

namespace tolv::cli {

using youtrack_client::is_valid_utf8;

namespace {

// Thrown inside the parser to end it; caught once in parse_tree.
struct Stop {
    ParseStop value;
};

[[noreturn]] void usage_error(const CommandPath& path, std::string_view message,
                              const std::vector<std::string>& context = {}, const std::vector<std::string>& tips = {},
                              bool with_usage = true) {
    // Every usage error ends with status 2, an empty second field and the formatted message in the
    // third.
    throw Stop{ParseStop{2, "", format_usage_error(path, message, context, tips, with_usage)}};
}

std::string quoted_display(const Arg& a) { return "'" + a.display() + "'"; }

class LevelParser {
public:
    LevelParser(CommandPath path, const std::vector<std::string>& words, std::size_t pos)
        : path_(std::move(path)), cmd_(*path_.back()), words_(words), pos_(pos) {}

    // Parses this level and, recursively, the chosen subcommand; returns the full path.
    CommandPath run(Matches& m) {
        // Stays this level's path unless a subcommand is chosen, in which case the deeper path
        // replaces it.
        CommandPath chosen = path_;
        bool trailing = false;
        while (pos_ < words_.size()) {
            const std::string& w = words_[pos_++];
            // After "--" every word, even one starting with "-" or naming a subcommand, is a
            // positional.
            if (!trailing && w == "--") {
                trailing = true;
                continue;
            }
            // The size check leaves a bare "--" to the case above.
            if (!trailing && w.size() > 2 && w.compare(0, 2, "--") == 0) {
                long_option(m, w);
                continue;
            }
            // A lone "-" has size 1 and falls through to the positional handling.
            if (!trailing && w.size() > 1 && w[0] == '-') {
                short_cluster(m, w);
                continue;
            }
            // A word is read as a subcommand name only when the level has subcommands and no
            // positional slot is left to fill.
            if (!trailing && !cmd_.subcommands.empty() && next_positional() == nullptr) {
                if (!is_valid_utf8(w)) invalid_utf8();
                if (const Command* sub = cmd_.find_subcommand(w)) {
                    // `help_subcommand` never returns; it reads the rest of the words itself.
                    if (sub->is_help_command) help_subcommand();
                    CommandPath sub_path = path_;
                    sub_path.push_back(sub);
                    Matches sub_m;
                    // The inner parser starts at the word after the subcommand name and consumes
                    // the rest; the `break` ends this level's loop so it reads nothing more.
                    LevelParser inner(sub_path, words_, pos_);
                    chosen = inner.run(sub_m);
                    m.set_subcommand(sub->name, std::move(sub_m));
                    break;
                }
                std::vector<std::string> names;
                for (const Command& c : cmd_.subcommands) names.push_back(c.name);
                std::vector<std::string> tips;
                if (auto s = did_you_mean(w, names)) tips.push_back("a similar subcommand exists: '" + *s + "'");
                // Where a subcommand is expected, an unknown word is an error and is not kept as a
                // positional.
                usage_error(path_, "unrecognized subcommand '" + w + "'", {}, tips);
            }
            positional(m, w);
        }
        finish_level(m);
        return chosen;
    }

private:
    // Returns the positional at `positional_index_` among positionals in declaration order; e.g.
    // args [A, --x, B] with index 1 give B.
    const Arg* next_positional() const {
        std::size_t seen = 0;
        for (const Arg& a : cmd_.args) {
            if (!a.positional) continue;
            if (seen++ == positional_index_) return &a;
        }
        return nullptr;
    }

    void positional(Matches& m, const std::string& w) {
        const Arg* a = next_positional();
        if (a == nullptr) {
            std::vector<std::string> tips;
            usage_error(path_, "unexpected argument '" + w + "' found", {}, tips);
        }
        check_value(*a, w);
        MatchedArg& e = m.entry(a->id);
        e.values.push_back(w);
        e.source = ValueSource::CommandLine;
        e.occurrences++;
        // A `multiple` positional stays current, so it absorbs every remaining positional word.
        if (!a->multiple) ++positional_index_;
    }

    void long_option(Matches& m, const std::string& w) {
        std::string name = w.substr(2);
        std::optional<std::string> inline_value;
        // "--sprint=5" splits at the first '=' into name "sprint" and value "5"; later '=' stay in
        // the value.
        if (std::size_t eq = name.find('='); eq != std::string::npos) {
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        const Arg* a = cmd_.find_long(name);
        if (a == nullptr) {
            std::vector<std::string> longs;
            for (const Arg& x : cmd_.args)
                if (!x.hidden && !x.positional && x.long_name) longs.push_back(*x.long_name);
            std::vector<std::string> tips;
            // A similar name is preferred as the tip; the "--" tip is offered only when the
            // command takes positionals.
            if (auto s = did_you_mean(name, longs)) {
                tips.push_back("a similar argument exists: '--" + *s + "'");
            } else if (cmd_.has_positionals()) {
                tips.push_back("to pass '" + w + "' as a value, use '-- " + w + "'");
            }
            usage_error(path_, "unexpected argument '--" + name + "' found", {}, tips);
        }
        // `long_name` is set here because `find_long` matched on it.
        apply(m, *a, inline_value, "--" + *a->long_name);
    }

    void short_cluster(Matches& m, const std::string& w) {
        // Each letter is its own short option, so "-vvy" applies v, v and y in turn.
        for (std::size_t i = 1; i < w.size(); ++i) {
            char c = w[i];
            const Arg* a = cmd_.find_short(c);
            if (a == nullptr) {
                std::vector<std::string> tips;
                if (cmd_.has_positionals()) tips.push_back("to pass '" + w + "' as a value, use '-- " + w + "'");
                usage_error(path_, std::string("unexpected argument '-") + c + "' found", {}, tips);
            }
            if (a->takes_value()) {
                std::string rest = w.substr(i + 1);
                std::optional<std::string> inline_value;
                // "-s5" and "-s=5" both give "5"; with nothing left the value comes from the next
                // word, and the rest of the cluster is never read as options.
                if (!rest.empty()) inline_value = rest[0] == '=' ? rest.substr(1) : rest;
                apply(m, *a, inline_value, std::string("-") + c);
                return;
            }
            std::optional<std::string> inline_value;
            // A flag followed by '=' gets an inline value only to have `apply` reject it, as in
            // "-y=x".
            if (i + 1 < w.size() && w[i + 1] == '=') {
                inline_value = w.substr(i + 2);
                apply(m, *a, inline_value, std::string("-") + c);
                return;
            }
            apply(m, *a, std::nullopt, std::string("-") + c);
        }
    }

    void apply(Matches& m, const Arg& a, const std::optional<std::string>& inline_value, const std::string& used) {
        switch (a.action) {
            case ArgAction::Help:
                if (inline_value) unexpected_value(a, *inline_value);
                // The flag is true only for "--help", so "-h" and "--help" may render different
                // pages.
                throw Stop{ParseStop{0, render_help(path_, used == "--help"), ""}};
            case ArgAction::Version:
                if (inline_value) unexpected_value(a, *inline_value);
                throw Stop{ParseStop{0, path_.front()->name + " " + path_.front()->version.value_or("") + "\n", ""}};
            case ArgAction::SetTrue: {
                if (inline_value) unexpected_value(a, *inline_value);
                MatchedArg& e = m.entry(a.id);
                // A fresh entry has source Default, so only an earlier use on the command line
                // makes this an error.
                if (e.source == ValueSource::CommandLine) given_twice(a);
                e.values = {"true"};
                e.source = ValueSource::CommandLine;
                e.occurrences = 1;
                return;
            }
            case ArgAction::Count: {
                if (inline_value) unexpected_value(a, *inline_value);
                MatchedArg& e = m.entry(a.id);
                // Saturates at 255; the count is also stored as text, e.g. "3" after three uses.
                e.occurrences = e.occurrences < 255 ? e.occurrences + 1 : 255;
                e.values = {std::to_string(e.occurrences)};
                e.source = ValueSource::CommandLine;
                return;
            }
            case ArgAction::Set:
            case ArgAction::Append: {
                std::string value;
                if (inline_value) {
                    value = *inline_value;
                } else if (pos_ < words_.size() && !(words_[pos_].size() > 1 && words_[pos_][0] == '-')) {
                    value = words_[pos_++];
                } else {
                    usage_error(path_, "a value is required for " + quoted_display(a) + " but none was supplied");
                }
                check_value(a, value);
                MatchedArg& e = m.entry(a.id);
                // Append accumulates one value per use; a second use of a Set option is an error.
                if (a.action == ArgAction::Set && e.source == ValueSource::CommandLine) given_twice(a);
                e.values.push_back(std::move(value));
                e.source = ValueSource::CommandLine;
                e.occurrences++;
                return;
            }
        }
    }

    [[noreturn]] void unexpected_value(const Arg& a, const std::string& v) {
        usage_error(path_, "unexpected value '" + v + "' for '" + option_name(a) + "' found; no more were expected");
    }

    [[noreturn]] void given_twice(const Arg& a) {
        usage_error(path_, "the argument " + quoted_display(a) + " cannot be used multiple times");
    }

    static std::string option_name(const Arg& a) {
        if (a.long_name) return "--" + *a.long_name;
        if (a.short_name) return std::string("-") + *a.short_name;
        return a.display();
    }

    void check_value(const Arg& a, const std::string& v) {
        switch (a.value_type) {
            case ValueType::None:
            // Paths may hold any bytes, and value-less arguments have nothing to check.
            case ValueType::Path:
                return;
            case ValueType::Text:
                if (!is_valid_utf8(v)) invalid_utf8();
                return;
            case ValueType::U32:
            case ValueType::U64: {
                std::uint64_t out = 0;
                // Both widths share one parser with a different ceiling, so "4294967296" fails for
                // U32 and passes for U64.
                std::uint64_t max = a.value_type == ValueType::U32 ? std::numeric_limits<std::uint32_t>::max()
                                                                   : std::numeric_limits<std::uint64_t>::max();
                if (auto err = parse_u64_text(v, max, out)) {
                    usage_error(path_, "invalid value '" + v + "' for " + quoted_display(a) + ": " + *err, {}, {},
                                false);
                }
                return;
            }
            case ValueType::Choice: {
                for (const PossibleValue& p : a.possible_values)
                    if (p.name == v) return;
                // The context line reads e.g. "[possible values: a, b]".
                std::string list = "[possible values: ";
                std::vector<std::string> names;
                for (std::size_t i = 0; i < a.possible_values.size(); ++i) {
                    if (i > 0) list += ", ";
                    list += a.possible_values[i].name;
                    names.push_back(a.possible_values[i].name);
                }
                list += "]";
                std::vector<std::string> tips;
                if (auto s = did_you_mean(v, names)) tips.push_back("a similar value exists: '" + *s + "'");
                usage_error(path_, "invalid value '" + v + "' for " + quoted_display(a), {list}, tips, false);
            }
        }
    }

    [[noreturn]] void invalid_utf8() {
        usage_error(path_, "invalid UTF-8 was detected in one or more arguments");
    }

    [[noreturn]] void help_subcommand() {
        CommandPath target = path_;
        // Each following word names a subcommand one level further down, e.g. "help issue list"
        // renders the page of root → issue → list.
        while (pos_ < words_.size()) {
            const std::string& name = words_[pos_++];
            if (name == "-h" || name == "--help") {
                // Help about the help command itself.
                CommandPath self = path_;
                self.push_back(cmd_.find_subcommand("help"));
                throw Stop{ParseStop{0, render_help(self, true), ""}};
            }
            const Command* sub = target.back()->find_subcommand(name);
            // `help help` shows the help command's own page; nothing can follow it.
            if (sub == nullptr || (sub->is_help_command && pos_ < words_.size())) {
                std::vector<std::string> names;
                // Suggestions leave out the generated help command.
                for (const Command& c : target.back()->subcommands)
                    if (!c.is_help_command) names.push_back(c.name);
                std::vector<std::string> tips;
                if (auto s = did_you_mean(name, names)) tips.push_back("a similar subcommand exists: '" + *s + "'");
                usage_error(target, "unrecognized subcommand '" + name + "'", {}, tips);
            }
            target.push_back(sub);
        }
        throw Stop{ParseStop{0, render_help(target, true), ""}};
    }

    // Fills in environment values and defaults, then checks the level as a whole.
    void finish_level(Matches& m) {
        // Computed before environment values and defaults are filled in, so it reflects only words
        // given on this level.
        bool user_values = std::any_of(m.args().begin(), m.args().end(), [](const auto& kv) {
            return kv.second.source == ValueSource::CommandLine;
        });
        for (const Arg& a : cmd_.args) {
            if (a.action == ArgAction::Help || a.action == ArgAction::Version) continue;
            // A command-line value wins; otherwise the environment, then the default, then an
            // implicit "false" or "0"; arguments with none of these stay absent.
            if (const MatchedArg* e = m.get(a.id); e != nullptr && e->source == ValueSource::CommandLine) continue;
            // An environment value that is not valid UTF-8 for a Text argument is skipped, and the
            // default applies.
            if (a.env_value && (a.value_type != ValueType::Text || is_valid_utf8(*a.env_value))) {
                m.set(a.id, MatchedArg{{*a.env_value}, ValueSource::Env, 0});
            } else if (a.default_value) {
                m.set(a.id, MatchedArg{{*a.default_value}, ValueSource::Default, 0});
            } else if (a.action == ArgAction::SetTrue) {
                m.set(a.id, MatchedArg{{"false"}, ValueSource::Default, 0});
            } else if (a.action == ArgAction::Count) {
                m.set(a.id, MatchedArg{{"0"}, ValueSource::Default, 0});
            }
        }

        if (!m.subcommand_name() && !cmd_.subcommands.empty()) {
            // A level that requires a subcommand and got no words at all prints its help on the
            // error stream with status 2 instead of an error message.
            if (cmd_.help_on_empty && !user_values) throw Stop{ParseStop{2, "", render_help(path_, false)}};
            if (cmd_.subcommand_required) {
                std::string list = "[subcommands: ";
                for (std::size_t i = 0; i < cmd_.subcommands.size(); ++i) {
                    if (i > 0) list += ", ";
                    list += cmd_.subcommands[i].name;
                }
                list += "]";
                std::string name;
                // Joins the path names with spaces, e.g. "tolv issue".
                for (const Command* c : path_) name += (name.empty() ? "" : " ") + c->name;
                usage_error(path_, "'" + name + "' requires a subcommand but one was not provided", {list});
            }
        }

        check_conflicts(m);
        check_required(m);
    }

    void check_conflicts(const Matches& m) {
        auto given = [&](const std::string& id) {
            const MatchedArg* e = m.get(id);
            return e != nullptr && e->source == ValueSource::CommandLine;
        };
        // In the order the arguments were first given, so the message names the earlier one first.
        for (const auto& [id, e] : m.args()) {
            if (e.source != ValueSource::CommandLine) continue;
            const Arg* a = cmd_.find_arg(id);
            if (a == nullptr) continue;
            for (const auto& [other_id, other] : m.args()) {
                if (other_id == id || other.source != ValueSource::CommandLine) continue;
                const Arg* b = cmd_.find_arg(other_id);
                if (b == nullptr) continue;
                // A conflict declared on either argument counts, so declaring it on one side is
                // enough.
                bool conflict = std::find(a->conflicts_with.begin(), a->conflicts_with.end(), other_id) !=
                                    a->conflicts_with.end() ||
                                std::find(b->conflicts_with.begin(), b->conflicts_with.end(), id) !=
                                    b->conflicts_with.end();
                if (conflict && given(other_id)) {
                    usage_error(path_, "the argument " + quoted_display(*a) + " cannot be used with " +
                                           quoted_display(*b));
                }
            }
        }
    }

    void check_required(const Matches& m) {
        std::vector<std::string> missing;
        for (const Arg& a : cmd_.args) {
            if (!a.required) continue;
            const MatchedArg* e = m.get(a.id);
            // Environment and default values count as provided, so only an argument with no value
            // from any source is listed.
            if (e == nullptr || e->values.empty()) missing.push_back(a.display());
        }
        if (!missing.empty()) usage_error(path_, "the following required arguments were not provided:", missing);
    }

    CommandPath path_;
    const Command& cmd_;
    const std::vector<std::string>& words_;
    std::size_t pos_;
    std::size_t positional_index_ = 0;
};

// Gives every level of the chosen path the same value for each global id: walking down, a
// level's value replaces the one above unless the one above came from a more explicit source.
void unify_globals(const Command& root, Matches& root_matches) {
    // Only globals declared on the root are unified.
    std::vector<std::string> ids;
    for (const Arg& a : root.args)
        if (a.global) ids.push_back(a.id);

    std::vector<Matches*> chain;
    // The chain follows the chosen subcommands from the root down to the deepest level parsed.
    for (Matches* m = &root_matches; m != nullptr; m = m->subcommand_matches_mut()) chain.push_back(m);

    std::map<std::string, MatchedArg> chosen;
    for (Matches* m : chain) {
        for (const std::string& id : ids) {
            const MatchedArg* here = m->get(id);
            if (here == nullptr) continue;
            auto it = chosen.find(id);
            // Sources compare by their enum order; an equal source lower down replaces the value
            // above, e.g. a subcommand's command-line value beats the root's, but its default
            // never beats the root's environment value.
            if (it != chosen.end() && it->second.source > here->source) continue;
            chosen[id] = *here;
        }
    }
    // Every level then gets the chosen value, including levels where the id was absent.
    for (Matches* m : chain)
        for (const auto& [id, value] : chosen) m->set(id, value);
}

}  // namespace

TreeParse parse_tree(const Command& root, const std::vector<std::string>& words) {
    TreeParse result;
    try {
        Matches m;
        // Parsing starts at the root with the first word.
        LevelParser parser({&root}, words, 0);
        result.path = parser.run(m);
        unify_globals(root, m);
        result.matches = std::move(m);
    } catch (Stop& s) {
        result.stop = std::move(s.value);
        // A stopped parse returns no path, and its matches stay empty.
        result.path.clear();
    }
    return result;
}

}  // namespace tolv::cli
