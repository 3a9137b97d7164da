#pragma once
// Each block kind's members, listed once: whatever walks a kind member by
// member (the editor's row-cache hash, the tests) goes through `fields(kind)`,
// and the lists are checked against the kinds themselves below.

#include <concepts>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/model/model.hpp"

namespace velto::model {

namespace fields_detail {
// Stands for any member in an unevaluated initialiser.
struct AnyMember {
    template <class T>
    operator T() const;
};
}  // namespace fields_detail

// A reference to T, const or not: each list below serves both.
template <class Ref, class T>
concept value_of = std::same_as<std::remove_const_t<Ref>, T>;

// The number of members of the aggregate T: the longest initialiser it takes.
template <class T, class... Seen>
consteval std::size_t member_count() {
    if constexpr (requires { T{Seen{}..., fields_detail::AnyMember{}}; })
        return member_count<T, Seen..., fields_detail::AnyMember>();
    else return sizeof...(Seen);
}

namespace kinds {
auto fields(value_of<Paragraph> auto&) { return std::tie(); }
auto fields(value_of<Heading> auto& k) { return std::tie(k.level, k.auto_number); }
auto fields(value_of<Bulleted> auto&) { return std::tie(); }
auto fields(value_of<Numbered> auto& k) { return std::tie(k.start); }
auto fields(value_of<Todo> auto& k) { return std::tie(k.done); }
auto fields(value_of<Code> auto& k) { return std::tie(k.wrap, k.language, k.caption); }
auto fields(value_of<Quote> auto&) { return std::tie(); }
auto fields(value_of<Callout> auto& k) { return std::tie(k.emoji, k.background, k.border, k.text_color); }
auto fields(value_of<Divider> auto&) { return std::tie(); }
auto fields(value_of<Grid> auto&) { return std::tie(); }
auto fields(value_of<Column> auto& k) { return std::tie(k.width_ratio); }
auto fields(value_of<SubPageList> auto&) { return std::tie(); }
auto fields(value_of<Raw> auto& k) { return std::tie(k.tag, k.xml); }
}  // namespace kinds

auto fields(value_of<MediaSource> auto& v) { return std::tie(v.kind, v.value); }
auto fields(value_of<CropRect> auto& v) { return std::tie(v.left, v.top, v.right, v.bottom); }
auto fields(value_of<ImageBlock> auto& k) { return std::tie(k.source, k.width, k.height, k.caption, k.crop); }
auto fields(value_of<CountdownBlock> auto& k) {
    return std::tie(k.duration, k.start_time, k.notify, k.color, k.timing, k.days, k.hours, k.minutes, k.seconds,
                    k.date, k.time);
}
auto fields(value_of<FileCard> auto& k) { return std::tie(k.source, k.name, k.view_type); }
// A cell's blocks are rows of their own: walkers take them as a count.
auto fields(value_of<TableCell> auto& c) { return std::tie(c.blocks, c.background, c.valign, c.colspan, c.rowspan); }
auto fields(value_of<Table> auto& k) { return std::tie(k.widths, k.rows, k.header_rows, k.header_column); }

// T's list names every one of its members.
template <class T>
concept lists_every_member = std::tuple_size_v<decltype(fields(std::declval<const T&>()))>
== member_count<T>();

namespace fields_detail {
template <class T>
struct Unboxed {
    using type = T;
};
template <class T>
struct Unboxed<Boxed<T>> {
    using type = T;
};
template <class... Kinds>
consteval bool every_kind_lists_its_members(const std::variant<Kinds...>*) {
    return (lists_every_member<typename Unboxed<Kinds>::type> && ...);
}
}  // namespace fields_detail

// A kind added to the variant, or a member added to a kind or to a value it
// holds, needs its list here.
static_assert(fields_detail::every_kind_lists_its_members(static_cast<const BlockKind::variant*>(nullptr)));
static_assert(lists_every_member<MediaSource> && lists_every_member<CropRect> && lists_every_member<TableCell>);

}  // namespace velto::model
