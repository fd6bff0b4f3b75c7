#pragma once
// How records and groups meet the command tree, each written once.
//
// An argument record lists its arguments as bindings, one statement per field:
//
//   Bindings<IssueDeleteArgs> IssueDeleteArgs::bindings() {
//       using R = IssueDeleteArgs;
//       return {bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
//               bind(&R::yes, Arg::flag("yes").short_('y').help_text("Skip the confirmation prompt"))};
//   }
//
// The same list adds the arguments to the command and fills the record from its parse result,
// so the two cannot disagree. The field's type settles what the argument's value must be
// (number, path, one of a choice table, several words) and, for an optional argument that fills
// a plain field, its default: the field's own initial value.
//
// A group enumeration (a struct with a `value` variant) names its subcommands in a table beside
// the variant, in the variant's order, with their about texts:
//
//   static constexpr auto subcommands = std::make_tuple(sub<Login>("login", "Log in ..."), ...);
//
// `declare<G>` builds the subcommands from it and `from_matches<G>` routes by name through it.
// A table that does not list the variant's alternatives in order does not compile.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cli/matches.hpp"
#include "cli/model.hpp"

namespace tolv::cli {

// ---- choice-valued enumerations ----------------------------------------------------------

// One value of a choice-valued enumeration: its text on the command line and its own help.
template <class E>
struct Choice {
    E value;
    const char* name;
    const char* help = "";
};

// An enumeration E takes part by declaring `std::span<const Choice<E>> choices(E)` next to it
// (found by argument-dependent look-up); the table lists the values in the order help shows them.
template <class E>
concept ChoiceEnum = std::is_enum_v<E> && requires(E e) {
    { choices(e) } -> std::convertible_to<std::span<const Choice<E>>>;
};

template <ChoiceEnum E>
std::string_view choice_name(E value) {
    for (const Choice<E>& c : choices(E{}))
        if (c.value == value) return c.name;
    return {};
}

// ---- argument bindings -------------------------------------------------------------------

// One argument and how it fills its field of record R.
template <class R>
struct Binding {
    using record = R;
    Arg arg;
    std::function<void(R&, const Matches&)> fill;
};

template <class R>
using Bindings = std::vector<Binding<R>>;

namespace binding_detail {

// The element type of `Wrapper<T>`, or void when `T` is not such a wrapper.
template <class T, template <class...> class Wrapper>
struct element_of {
    using type = void;
};
template <template <class...> class Wrapper, class T, class... Rest>
struct element_of<Wrapper<T, Rest...>, Wrapper> {
    using type = T;
};
template <class T>
using optional_of = element_of<T, std::optional>;
template <class T>
using vector_of = element_of<T, std::vector>;

// A fault in a binding: the program's own, found by the first build of the command tree.
[[noreturn]] inline void misbound(const Arg& arg, const char* what) {
    throw std::logic_error("argument '" + arg.id + "': " + what);
}

// Sets the value type (and choices) the field of type V asks for.
template <class V>
void type_value(Arg& arg) {
    if constexpr (std::is_same_v<V, std::string>) {
        arg.value_type = ValueType::Text;
    } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
        arg.value_type = ValueType::Path;
    } else if constexpr (std::is_same_v<V, std::uint32_t>) {
        arg.value_type = ValueType::U32;
    } else if constexpr (std::is_same_v<V, std::uint64_t>) {
        arg.value_type = ValueType::U64;
    } else if constexpr (std::is_same_v<V, bool>) {
        arg.choices({{"true", ""}, {"false", ""}});
    } else if constexpr (ChoiceEnum<V>) {
        std::vector<PossibleValue> values;
        for (const Choice<V>& c : choices(V{})) values.push_back({c.name, c.help});
        arg.choices(std::move(values));
    } else {
        static_assert(!sizeof(V), "no command-line value of this type");
    }
}

// The text of a field's initial value, as a default given on the command line would be.
template <class V>
std::string value_text(const V& v) {
    if constexpr (std::is_same_v<V, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
        return v.string();
    } else if constexpr (std::is_same_v<V, bool>) {
        return v ? "true" : "false";
    } else if constexpr (ChoiceEnum<V>) {
        return std::string(choice_name(v));
    } else {
        return std::to_string(v);
    }
}

// One value of type V from the parse result; the value is there (required, defaulted).
template <class V>
V read_one(const Matches& m, const std::string& id) {
    if constexpr (std::is_same_v<V, std::string>) {
        return m.text(id);
    } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
        return m.path(id);
    } else if constexpr (std::is_same_v<V, std::uint32_t>) {
        return m.u32(id);
    } else if constexpr (std::is_same_v<V, std::uint64_t>) {
        return m.u64(id);
    } else if constexpr (std::is_same_v<V, bool>) {
        std::optional<bool> v = m.opt_bool(id);
        if (!v) fail_missing_argument(id);
        return *v;
    } else {
        std::string text = m.text(id);
        for (const Choice<V>& c : choices(V{}))
            if (text == c.name) return c.value;
        throw FillError("invalid value '" + text + "' stored for " + id);
    }
}

template <class M>
M read(const Matches& m, const std::string& id) {
    using Opt = typename optional_of<M>::type;
    using Vec = typename vector_of<M>::type;
    if constexpr (!std::is_void_v<Opt>) {
        if (!m.opt_text(id)) return std::nullopt;
        return read_one<Opt>(m, id);
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
        return m.texts(id);
    } else {
        static_assert(std::is_void_v<Vec>, "lists of this type are not supported");
        return read_one<M>(m, id);
    }
}

}  // namespace binding_detail

// Binds `arg` to the field `member` of R. A flag fills a bool, a counted flag a std::uint8_t;
// an argument that takes values fills a value, an optional value or (repeated option, positional
// list) a list of texts.
template <class R, class M>
Binding<R> bind(M R::*member, Arg arg) {
    using namespace binding_detail;
    using Opt = typename optional_of<M>::type;
    using Vec = typename vector_of<M>::type;
    using Value = std::conditional_t<!std::is_void_v<Opt>, Opt, std::conditional_t<!std::is_void_v<Vec>, Vec, M>>;

    std::function<void(R&, const Matches&)> fill;
    if (arg.action == ArgAction::SetTrue) {
        if constexpr (!std::is_same_v<M, bool>) misbound(arg, "a flag fills a bool field");
        fill = [member, id = arg.id](R& r, const Matches& m) {
            if constexpr (std::is_same_v<M, bool>) r.*member = m.flag(id);
        };
    } else if (arg.action == ArgAction::Count) {
        if constexpr (!std::is_same_v<M, std::uint8_t>) misbound(arg, "a counted flag fills a std::uint8_t field");
        fill = [member, id = arg.id](R& r, const Matches& m) {
            if constexpr (std::is_same_v<M, std::uint8_t>) r.*member = m.count(id);
        };
    } else if (arg.takes_value()) {
        if constexpr (std::is_same_v<M, bool> || std::is_same_v<M, std::uint8_t>) {
            misbound(arg, "a value-taking argument cannot fill a bool or std::uint8_t field");
        } else {
            type_value<Value>(arg);
            constexpr bool list = !std::is_void_v<Vec>;
            if (list && arg.positional) arg.multiple = true;
            if (list != (arg.multiple || arg.action == ArgAction::Append))
                misbound(arg, "a list field takes a repeated option or a positional list, and nothing else does");
            // An optional argument with a plain field defaults to the field's initial value.
            if constexpr (std::is_void_v<Opt> && !list) {
                if (!arg.required && !arg.default_value) arg.default_value = value_text<M>(R{}.*member);
            }
            fill = [member, id = arg.id](R& r, const Matches& m) { r.*member = read<M>(m, id); };
        }
    } else {
        misbound(arg, "help and version arguments fill no field");
    }
    return Binding<R>{std::move(arg), std::move(fill)};
}

// Adds the arguments of `bindings` to `c`, in order.
template <class R>
void declare_bindings(Command& c, const Bindings<R>& bindings) {
    for (const Binding<R>& b : bindings) c.arg(b.arg);
}

// Fills `record` from `m` through `bindings`, in order: the first field without a value names
// itself in the FillError.
template <class R>
void fill_bindings(R& record, const Matches& m, const Bindings<R>& bindings) {
    for (const Binding<R>& b : bindings) b.fill(record, m);
}

// ---- subcommand tables -------------------------------------------------------------------

// One entry of a group's subcommand table: the alternative `Alt` of the group's variant.
template <class Alt>
struct Sub {
    using type = Alt;
    const char* name;
    const char* about;
};

template <class Alt>
constexpr Sub<Alt> sub(const char* name, const char* about) {
    return {name, about};
}

namespace binding_detail {

template <class T>
concept Group = requires { T::subcommands; T::value; };

template <class T>
concept Record = requires { T::bindings(); };

template <class T>
concept HoldsGroup = requires(T t) { t.subcommand; };

template <class Variant, class Table>
struct table_matches : std::false_type {};
template <class... A, class... S>
struct table_matches<std::variant<A...>, std::tuple<Sub<S>...>>
    : std::is_same<std::tuple<A...>, std::tuple<S...>> {};

// The class that declares the member (for alternatives derived from a group or a record).
template <class C, class M>
C declaring_class(M C::*);

template <class T>
using group_base = decltype(declaring_class(&T::value));

template <class T>
using record_base = typename decltype(T::bindings())::value_type::record;

template <class G>
constexpr void check_table() {
    static_assert(table_matches<decltype(G::value), std::remove_const_t<decltype(G::subcommands)>>::value,
                  "the subcommand table must list the variant's alternatives in the variant's order");
}

}  // namespace binding_detail

template <class T>
void declare(Command& c);
template <class T>
T from_matches(const Matches& m);

// Whether `name` is one of the subcommands of group G.
template <binding_detail::Group G>
bool has_subcommand(std::string_view name) {
    return std::apply([&](const auto&... s) { return ((name == s.name) || ...); }, G::subcommands);
}

// The chosen subcommand of group G, or nothing when none of G's subcommands was given.
template <binding_detail::Group G>
std::optional<G> optional_subcommand(const Matches& m) {
    const std::optional<std::string>& name = m.subcommand_name();
    if (!name || !has_subcommand<G>(*name)) return std::nullopt;
    return from_matches<G>(m);
}

// Adds to `c` what T asks for: a record its arguments; a group its subcommands; an alternative
// holding a group (`subcommand` member) that group's subcommands, required unless optional;
// an empty alternative nothing.
template <class T>
void declare(Command& c) {
    using namespace binding_detail;
    if constexpr (Group<T>) {
        check_table<T>();
        std::apply(
            [&](const auto&... s) {
                (
                    [&] {
                        using Alt = typename std::remove_cvref_t<decltype(s)>::type;
                        Command sub_command(s.name, s.about);
                        // A group as an alternative must be given one of its subcommands.
                        if constexpr (Group<Alt>) sub_command.require_subcommand();
                        declare<Alt>(sub_command);
                        c.subcommand(std::move(sub_command));
                    }(),
                    ...);
            },
            T::subcommands);
    } else if constexpr (HoldsGroup<T>) {
        using Held = decltype(T::subcommand);
        using Opt = typename optional_of<Held>::type;
        if constexpr (std::is_void_v<Opt>) {
            c.require_subcommand();
            declare<Held>(c);
        } else {
            declare<Opt>(c);
        }
    } else if constexpr (Record<T>) {
        declare_bindings(c, T::bindings());
    } else {
        static_assert(std::is_empty_v<T>, "an alternative is a record, a group, holds a group, or is empty");
    }
}

// Fills T from the parse result of its command, the counterpart of `declare<T>`.
template <class T>
T from_matches(const Matches& m) {
    using namespace binding_detail;
    if constexpr (Group<T>) {
        using Base = group_base<T>;
        if constexpr (!std::is_same_v<Base, T>) {
            return T{from_matches<Base>(m)};
        } else {
            check_table<T>();
            // Named variables, not a structured binding: clang 14 (the fuzz build) cannot
            // capture bindings in the lambdas below.
            const auto chosen = m.required_subcommand();
            const std::string& name = chosen.first;
            const Matches* sub_matches = chosen.second;
            std::optional<T> out;
            std::apply(
                [&](const auto&... s) {
                    (
                        [&] {
                            using Alt = typename std::remove_cvref_t<decltype(s)>::type;
                            if (!out && name == s.name) out.emplace(T{from_matches<Alt>(*sub_matches)});
                        }(),
                        ...);
                },
                T::subcommands);
            if (!out) fail_unknown_subcommand(name);
            return std::move(*out);
        }
    } else if constexpr (HoldsGroup<T>) {
        using Held = decltype(T::subcommand);
        using Opt = typename optional_of<Held>::type;
        if constexpr (std::is_void_v<Opt>) {
            return T{from_matches<Held>(m)};
        } else {
            return T{optional_subcommand<Opt>(m)};
        }
    } else if constexpr (Record<T>) {
        using Base = record_base<T>;
        Base record{};
        fill_bindings(record, m, T::bindings());
        if constexpr (std::is_same_v<Base, T>) {
            return record;
        } else {
            return T{std::move(record)};
        }
    } else {
        static_assert(std::is_empty_v<T>, "an alternative is a record, a group, holds a group, or is empty");
        return T{};
    }
}

}  // namespace tolv::cli
