#pragma once
// What each block kind is, as one table beside the kind variant: the facts
// code asks about a kind instead of comparing its position among the kinds.

#include <array>
#include <cstddef>
#include <type_traits>
#include <variant>

#include "core/model/model.hpp"

namespace velto::model {

struct KindFacts {
    BlockTag tag;
    // Its text is what the caret edits: the rich-text kinds and code.
    bool text = false;
    // Its text takes styles, the Markdown shortcuts and the typed menus
    // (code's plain text does not).
    bool styled_text = false;
    // Its children are rows of their own, indented under it: it takes
    // children by indenting, and they are drawn, folded and outlined as rows.
    bool child_rows = false;
    // Its background runs on beside its children's rows.
    bool background_spans_children = false;
    // A caret on it draws the ring around the block.
    bool caret_ring = false;
    // A text selection running over it is drawn on the block itself; the
    // containers leave it to their children.
    bool own_selection = false;
    // Its row may be kept between frames while nothing in it changed.
    bool keepable_row = false;
};

// One row per kind, in BlockTag order. The columns: text, styled text,
// child rows, background spans children, caret ring, own selection,
// keepable row.
inline constexpr std::array<KindFacts, 17> KIND_FACTS = {{
    {BlockTag::Paragraph, true, true, true, true, true, true, true},
    {BlockTag::Heading, true, true, true, true, true, true, true},
    {BlockTag::Bulleted, true, true, true, true, true, true, true},
    {BlockTag::Numbered, true, true, true, true, true, true, true},
    {BlockTag::Todo, true, true, true, true, true, true, true},
    {BlockTag::Code, true, false, false, false, true, true, false},
    {BlockTag::Quote, false, false, false, true, false, false, true},
    {BlockTag::Callout, false, false, false, false, false, false, false},
    {BlockTag::Divider, false, false, false, false, true, true, false},
    {BlockTag::Image, false, false, false, false, false, true, false},
    {BlockTag::Table, false, false, false, false, false, true, false},
    {BlockTag::Grid, false, false, false, false, false, false, false},
    {BlockTag::Column, false, false, false, false, false, false, false},
    {BlockTag::SubPageList, false, false, false, false, true, true, false},
    {BlockTag::Countdown, false, false, false, false, true, true, false},
    {BlockTag::File, false, false, false, false, false, true, false},
    {BlockTag::Raw, false, false, false, false, true, true, false},
}};

constexpr const KindFacts& kind_facts(BlockTag tag) { return KIND_FACTS[static_cast<std::size_t>(tag)]; }
constexpr bool is_text_kind(BlockTag tag) { return kind_facts(tag).text; }
constexpr bool has_styled_text(BlockTag tag) { return kind_facts(tag).styled_text; }
constexpr bool holds_child_rows(BlockTag tag) { return kind_facts(tag).child_rows; }
constexpr bool background_spans_children(BlockTag tag) { return kind_facts(tag).background_spans_children; }
constexpr bool draws_caret_ring(BlockTag tag) { return kind_facts(tag).caret_ring; }
constexpr bool draws_own_selection(BlockTag tag) { return kind_facts(tag).own_selection; }
constexpr bool keeps_row(BlockTag tag) { return kind_facts(tag).keepable_row; }

namespace detail {
template <BlockTag Tag, class Kind>
inline constexpr bool kind_at =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(Tag), BlockKind::variant>, Kind>;
constexpr bool facts_in_tag_order() {
    for (std::size_t i = 0; i < KIND_FACTS.size(); ++i)
        if (static_cast<std::size_t>(KIND_FACTS[i].tag) != i) return false;
    return true;
}
}  // namespace detail

// A kind added to the variant needs its tag and its row here.
static_assert(KIND_FACTS.size() == std::variant_size_v<BlockKind::variant>);
static_assert(detail::facts_in_tag_order());
static_assert(
    detail::kind_at<BlockTag::Paragraph, kinds::Paragraph> && detail::kind_at<BlockTag::Heading, kinds::Heading> &&
    detail::kind_at<BlockTag::Bulleted, kinds::Bulleted> && detail::kind_at<BlockTag::Numbered, kinds::Numbered> &&
    detail::kind_at<BlockTag::Todo, kinds::Todo> && detail::kind_at<BlockTag::Code, Boxed<kinds::Code>> &&
    detail::kind_at<BlockTag::Quote, kinds::Quote> && detail::kind_at<BlockTag::Callout, Boxed<kinds::Callout>> &&
    detail::kind_at<BlockTag::Divider, kinds::Divider> && detail::kind_at<BlockTag::Image, Boxed<ImageBlock>> &&
    detail::kind_at<BlockTag::Table, Boxed<model::Table>> && detail::kind_at<BlockTag::Grid, kinds::Grid> &&
    detail::kind_at<BlockTag::Column, kinds::Column> && detail::kind_at<BlockTag::SubPageList, kinds::SubPageList> &&
    detail::kind_at<BlockTag::Countdown, Boxed<CountdownBlock>> && detail::kind_at<BlockTag::File, Boxed<FileCard>> &&
    detail::kind_at<BlockTag::Raw, Boxed<kinds::Raw>>);

}  // namespace velto::model
