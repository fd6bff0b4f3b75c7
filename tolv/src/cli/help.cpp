/*
 * Renders the usage line, help pages and error messages for the command at the end of a
 * `CommandPath`, and suggests a close name for a mistyped word. `render_help` gathers visible
 * subcommands, positionals and options into `Entry` rows and hands each group to `write_section`,
 * which lays them out either in two columns or with the help under each spec. Short help keeps
 * env, default and value lists inline. Long help applies only when some visible argument has
 * per-value help, and then turns those values into a paragraph. `did_you_mean` ranks candidates by
 * Jaro similarity.
 */
#include "cli/help.hpp"

#include <algorithm>

#include "cli/parser.hpp"
#include "presentation/text.hpp"
#include "presentation/wrap.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::cli {

namespace {

// Target line width. `kNextLineIndent` is the indent used for help placed below its spec.
constexpr std::size_t kWidth = 100;
constexpr std::size_t kNextLineIndent = 10;

std::string pad(std::string_view s, std::size_t width) {
    std::string out;
    presentation::append_padded(out, s, width);
    return out;
}

// Writes `text` after a first-line prefix of `indent` columns, wrapped with the same hanging
// indent on the following lines.
void write_wrapped(std::string& out, std::string_view text, std::size_t indent) {
    // Keeps at least 10 columns: an indent of 10 leaves 90, while an indent of 95 fails the test
    // 100 > 105 and falls back to 10.
    std::size_t room = kWidth > indent + 10 ? kWidth - indent : 10;
    const std::vector<std::string> lines = presentation::wrap_words(text, room);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
            // Empty wrapped lines get no indent, so no trailing spaces are written.
            if (!lines[i].empty()) out.append(indent, ' ');
        }
        out += lines[i];
    }
}

// Joins the command names from the root down, for example `tolv auth use`.
std::string program_path(const CommandPath& path) {
    std::string out;
    for (const Command* c : path) {
        if (!out.empty()) out += ' ';
        out += c->name;
    }
    return out;
}

bool visible(const Arg& a) { return !a.hidden; }

std::string option_spec(const Arg& a) {
    std::string out;
    if (a.short_name) {
        out = std::string("-") + *a.short_name;
        if (a.long_name) out += ", ";
    } else {
        // Four spaces take the place of the `-x, ` prefix, so long names line up with options that
        // also have a short form.
        out = "    ";
    }
    if (a.long_name) out += "--" + *a.long_name;
    if (a.action == ArgAction::Count) out += "...";
    if (a.takes_value()) out += " <" + a.value_name + ">";
    return out;
}

bool values_have_help(const Arg& a) {
    return std::any_of(a.possible_values.begin(), a.possible_values.end(),
                       [](const PossibleValue& v) { return !v.help.empty(); });
}

std::string spec_values(const Arg& a, bool long_help) {
    std::vector<std::string> parts;
    // Shows the variable together with the value held in `env_value`, or nothing after the `=`
    // when there is none.
    if (a.env) parts.push_back("[env: " + *a.env + "=" + a.env_value.value_or("") + "]");
    if (a.default_value) parts.push_back("[default: " + *a.default_value + "]");
    // In long help with per-value texts, the values go into `arg_entry`'s paragraph instead, so
    // they are not listed twice.
    if (!a.possible_values.empty() && !(long_help && values_have_help(a))) {
        std::string pv = "[possible values: ";
        for (std::size_t i = 0; i < a.possible_values.size(); ++i) {
            if (i > 0) pv += ", ";
            pv += a.possible_values[i].name;
        }
        parts.push_back(pv + "]");
    }
    // Each bracketed part is kept whole when the help text is wrapped.
    std::string out;
    for (std::string p : parts) {
        std::replace(p.begin(), p.end(), ' ', presentation::kNoBreakSpace);
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

// Long help is worth its layout only if some visible argument has a value with help. Otherwise
// `render_help` falls back to the short layout.
bool command_wants_long(const Command& cmd) {
    return std::any_of(cmd.args.begin(), cmd.args.end(),
                       [](const Arg& a) { return !a.hidden && values_have_help(a); });
}

struct Entry {
    std::string spec;
    std::string help;
    std::vector<std::string> extra;  // long-form paragraphs (possible values)
};

void write_section(std::string& out, const char* title, const std::vector<Entry>& entries, bool next_line) {
    if (entries.empty()) return;
    out += "\n";
    out += title;
    out += ":\n";
    std::size_t longest = 0;
    for (const Entry& e : entries) longest = std::max(longest, presentation::display_width(e.spec));
    // Long option signatures with long help texts read better with the help below them.
    if (!next_line) {
        // Switches to the next-line layout when the spec column, which is longest plus 4, is wider
        // than 40 and some help is wider than the space left. With longest 40, taken is 44 and 440
        // > 400, so any help wider than 56 moves every entry's help below its spec.
        std::size_t taken = longest + 4;
        for (const Entry& e : entries) {
            if (taken * 10 > kWidth * 4 && presentation::words_width(e.help) > kWidth - std::min(kWidth, taken))
                next_line = true;
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // In this layout, extra paragraphs follow the help after blank lines, and a blank line
        // separates consecutive entries.
        if (next_line) {
            out += "  " + e.spec + "\n";
            std::string body = e.help;
            for (const std::string& x : e.extra) {
                if (!body.empty()) body += "\n\n";
                body += x;
            }
            if (!body.empty()) {
                out.append(kNextLineIndent, ' ');
                write_wrapped(out, body, kNextLineIndent);
                out += "\n";
            }
            if (i + 1 < entries.size()) out += "\n";
        } else {
            // Pads the spec to the longest one plus two spaces, so help starts at column longest
            // plus 4, the same indent `write_wrapped` gives continuation lines. An entry without
            // help gets no padding.
            std::string line = "  " + (e.help.empty() ? e.spec : pad(e.spec, longest) + "  ");
            out += line;
            write_wrapped(out, e.help, longest + 4);
            out += "\n";
        }
    }
}

Entry arg_entry(const Arg& a, bool long_help) {
    Entry e;
    e.spec = a.positional ? a.display() : option_spec(a);
    std::string specs = spec_values(a, long_help);
    e.help = a.help;
    if (!specs.empty()) {
        // The bracketed parts follow the help on the same line in short help, and form their own
        // paragraph in long help.
        if (!e.help.empty()) e.help += long_help ? "\n\n" : " ";
        e.help += specs;
    }
    if (long_help && values_have_help(a)) {
        std::size_t longest = 0;
        for (const PossibleValue& v : a.possible_values)
            longest = std::max(longest, presentation::display_width(v.name));
        std::string pv = "Possible values:";
        for (const PossibleValue& v : a.possible_values) {
            // Each name is padded together with its colon to longest plus 1, so the help texts
            // align. With `project` and `none`, longest is 7 and `none:` fills 8 columns before
            // the space.
            pv += "\n- " + (v.help.empty() ? v.name : pad(v.name + ":", longest + 1) + " " + v.help);
        }
        e.extra.push_back(pv);
    }
    return e;
}

}  // namespace

std::string render_usage(const CommandPath& path) {
    const Command& cmd = *path.back();
    std::string out = program_path(path);
    // A help command's usage is fixed and ignores its own arguments.
    if (cmd.is_help_command) return out + " [COMMAND]...";
    bool has_optional = false;
    std::vector<std::string> required_opts;
    for (const Arg& a : cmd.args) {
        if (a.positional || !visible(a)) continue;
        if (a.required) {
            required_opts.push_back(a.display());
        } else {
            has_optional = true;
        }
    }
    // The order is `[OPTIONS]` once if any visible option is optional, then each required option,
    // then visible positionals in declaration order, then `<COMMAND>` or `[COMMAND]`. Hidden
    // arguments never appear.
    if (has_optional) out += " [OPTIONS]";
    for (const std::string& r : required_opts) out += " " + r;
    for (const Arg& a : cmd.args)
        if (a.positional && visible(a)) out += " " + a.display();
    if (!cmd.subcommands.empty()) out += cmd.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return out;
}

std::string render_help(const CommandPath& path, bool long_help) {
    const Command& cmd = *path.back();
    long_help = long_help && command_wants_long(cmd);
    std::string out;
    if (!cmd.about.empty()) out += cmd.about + "\n\n";
    out += "Usage: " + render_usage(path) + "\n";

    std::vector<Entry> commands;
    // The Commands section starts in two-column mode, but `write_section` may still switch it to
    // the next-line layout.
    for (const Command& sub : cmd.subcommands) commands.push_back(Entry{sub.name, sub.about, {}});
    write_section(out, "Commands", commands, false);

    std::vector<Entry> positionals;
    std::vector<Entry> options;
    for (const Arg& a : cmd.args) {
        if (!visible(a)) continue;
        (a.positional ? positionals : options).push_back(arg_entry(a, long_help));
    }
    write_section(out, "Arguments", positionals, long_help);
    write_section(out, "Options", options, long_help);
    return out;
}

std::string format_usage_error(const CommandPath& path, std::string_view message,
                               const std::vector<std::string>& context_lines,
                               const std::vector<std::string>& tips, bool with_usage) {
    std::string out = "error: ";
    // Messages quote the user's words, which need not be UTF-8.
    out += youtrack_client::utf8_lossy(message);
    out += "\n";
    // Context lines are indented two spaces. Tips follow after a blank line, each prefixed with
    // `tip:`.
    for (const std::string& line : context_lines) out += "  " + line + "\n";
    if (!tips.empty()) {
        out += "\n";
        for (const std::string& t : tips) out += "  tip: " + t + "\n";
    }
    if (with_usage) out += "\nUsage: " + render_usage(path) + "\n";
    out += "\nFor more information, try '--help'.\n";
    return out;
}

// Returns a score from 0 to 1. Characters match when they are equal within a window of half the
// longer length minus one, and each character of `b` is used at most once. Matched characters that
// are out of order count as transpositions, which are then halved. For `lsit` against `list`, the
// window is 1 and all 4 characters match; 2 are out of order, giving (1 + 1 + (4 - 1)/4) / 3 ≈
// 0.917.
double jaro_similarity(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    std::size_t range = std::max(a.size(), b.size()) / 2;
    // For example, a longer length of 4 or 5 gives a window of 1, a length of 6 gives 2, and
    // lengths 1 or 0 give 0.
    range = range > 0 ? range - 1 : 0;
    std::vector<bool> a_match(a.size(), false);
    std::vector<bool> b_match(b.size(), false);
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::size_t lo = i > range ? i - range : 0;
        std::size_t hi = std::min(b.size(), i + range + 1);
        for (std::size_t j = lo; j < hi; ++j) {
            if (b_match[j] || a[i] != b[j]) continue;
            a_match[i] = b_match[j] = true;
            ++matches;
            break;
        }
    }
    if (matches == 0) return 0.0;
    std::size_t transpositions = 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a_match[i]) continue;
        while (!b_match[k]) ++k;
        if (a[i] != b[k]) ++transpositions;
        ++k;
    }
    double m = static_cast<double>(matches);
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            (m - static_cast<double>(transpositions) / 2.0) / m) /
           3.0;
}

// Returns the highest-scoring candidate whose score is strictly above 0.7, keeping the earliest
// one on ties. Returns none when no candidate passes or the list is empty.
std::optional<std::string> did_you_mean(std::string_view input, const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    double best_score = 0.7;
    for (const std::string& c : candidates) {
        double score = jaro_similarity(input, c);
        if (score > best_score) {
            best_score = score;
            best = c;
        }
    }
    return best;
}

}  // namespace tolv::cli
