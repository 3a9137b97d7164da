/*
 * Measures a text: sizes its inline objects as chips, shapes and wraps each logical line, and adds
 * up the height of every visual line. measure_block_text drives the work and depends on its order:
 * chips come first, because relayout_line puts their advance in place of the object's own glyph
 * before wrapping, and the line boxes need both. A line memo passed in by the caller carries
 * shaped lines from one measure to the next, and splice_shape uses it to shape just the edited
 * part of a long line. Mention chips read their titles from a document index kept per thread,
 * whose generation rises with each change.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "src/text/detail.hpp"
#include "src/text/text.hpp"

namespace velto {

namespace {
// One index per thread: what one thread stores is not seen by mentions measured on another.
text::DocIndex& doc_index() {
    thread_local text::DocIndex index;
    return index;
}
// Rises with each store into this thread's index, so that a measure made with older titles can be
// recognised as stale.
std::uint64_t& doc_generation() {
    thread_local std::uint64_t generation = 0;
    return generation;
}
}  // namespace

// Replaces the whole index; entries missing from the new one then show as deleted in mentions.
void links::store_cached(text::DocIndex index) {
    doc_index() = std::move(index);
    ++doc_generation();
}

// Adds or replaces one entry. The generation rises even if the entry is equal to the old one.
void links::store_cached_entry(std::string doc_id, text::DocEntry entry) {
    doc_index().insert_or_assign(std::move(doc_id), std::move(entry));
    ++doc_generation();
}

namespace text {

using detail::max_n;
using detail::min_n;
using detail::to_fw;

std::uint64_t doc_index_generation() { return doc_generation(); }

// Hands out a copy, so the caller's entry survives a later store that replaces the index.
std::optional<DocEntry> cached_pair(std::string_view doc_id) {
    const auto& index = doc_index();
    auto it = index.find(std::string(doc_id));
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// The returned function holds a reference to `system`, which must therefore outlive it.
ShapeFn system_shaper(fw::TextSystem& system) {
    return [&system](std::string_view text, float font_size, std::span<const fw::TextRun> runs) {
        return system.shape_line(text, font_size, runs);
    };
}

namespace {

// Limits how much of a name or button label is shaped, so a huge one cannot make a measure slow.
constexpr std::size_t LABEL_CHARS = 200;

fw::Font label_font(float weight) {
    fw::Font f;
    f.family = detail::UI_FAMILY;
    f.fallbacks = {std::string(detail::CJK_FAMILY), std::string(detail::EMOJI_FAMILY)};
    f.weight = weight;
    return f;
}

// Shapes a label as one run over all its bytes. Without a shaper it returns a line that carries
// just the font size.
fw::ShapedLine shape_label(const TextServices& sv, std::string_view label, float size, const fw::Font& font,
                           fw::Hsla color) {
    if (!sv.shape) {
        fw::ShapedLine empty;
        empty.font_size = size;
        return empty;
    }
    fw::TextRun run;
    run.len = label.size();
    run.font = font;
    run.color = color;
    return sv.shape(label, size, std::span<const fw::TextRun>(&run, 1));
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

ButtonChipColors default_button_colors() {
    const fw::Hsla text = to_fw(theme::token_color(theme::UiToken::text));
    const fw::Hsla bg = to_fw(theme::token_color(theme::UiToken::fill_hover));
    return {text, bg, text, bg, text, to_fw(theme::token_color(theme::UiToken::fill_pressed)), bg};
}

// Sizes a button. At weight 400 it follows the line height with a 13 px label; any other weight
// takes label size and height from steps of the font size.
InlineChipLayout button_chip(const model::InlineButton& b, bool live, float A, const TextServices& sv,
                             const ChipStyle& st) {
    const float fs = st.font_size, lh = st.line_height, wt = st.font_weight;
    float f = 13, w = 400, g = 0, h = 0;
    if (wt == 400) {
        g = fs < 15 ? 20 : 22;
        h = lh;
    } else {
        w = 600;
        // Truncation goes towards zero: a font size of 18.5 gives step 2, a 14 px label 24 high,
        // while 15.5 still gives step 0. Sizes outside the steps use 13 and 22.
        const float k = std::trunc(fs - 16);
        if (k == 0) f = 13, g = 24;
        else if (k == 1) f = 13, g = 22;
        else if (k == 2) f = 14, g = 24;
        else if (k == 3) f = 15, g = 25;
        else if (k == 4) f = 13, g = 22;
        else if (k == 5) f = 16, g = 27;
        else f = 13, g = 22;
        h = g;
    }
    ButtonChip chip;
    chip.label = strings::take_chars(b.label, LABEL_CHARS);
    chip.font = label_font(w);
    chip.font_size = f;
    chip.color_name = b.color;
    chip.colors = sv.button_colors ? sv.button_colors(b.color) : default_button_colors();
    chip.follow_page = b.action == model::ButtonAction::FollowPage;
    chip.live = live;
    const float label_width = shape_label(sv, chip.label, f, chip.font, chip.colors.text).width;
    const float y0 = (lh - h) * 0.5f;
    const float H = max_n(g, h);
    chip.label_line_height = g;
    chip.selection_height = H;
    chip.padding = 8;

    InlineChipLayout out;
    // 8 px of padding on each side of the label. A label of 100 makes 116 and advances by 124;
    // with 60 px available the button is held to 52. It never gets narrower than its padding.
    out.width = min_n(label_width + 16, max_n(A - 8, 16));
    out.x_offset = 4;
    out.y_offset = y0;
    out.height = g;
    // Top and bottom tell measure_block_text how far the line must grow. A 27 px button in a 24 px
    // line has y0 -1.5, so top is -3.5 and bottom 27.5, and the visual line becomes 31 high.
    out.top = min_n(0, y0 - 2);
    out.bottom = max_n(lh, H + y0 + 2);
    out.advance = out.width + 8;
    out.centring_height = H + 4;
    out.kind = std::move(chip);
    return out;
}

// An icon followed by the file name. At font size 16 the icon is round(18.4) = 18 wide and the
// label starts at 24.
InlineChipLayout file_chip(const model::FileCard& file, float A, const TextServices& sv, const ChipStyle& st) {
    const float fs = st.font_size, lh = st.line_height;
    FileChip chip;
    chip.label = strings::take_chars(file.name, LABEL_CHARS);
    chip.font = label_font(st.font_weight);
    chip.font_size = fs;
    chip.file_kind = sv.file_kind ? sv.file_kind(file.name) : 10;
    const float icon = std::round(fs * 1.15f);
    chip.icon_size = icon;
    chip.icon_position = {2, (lh - icon) * 0.5f - 1};
    chip.label_x = icon + 6;
    const float label_width =
        shape_label(sv, chip.label, fs, chip.font, to_fw(theme::token_color(theme::UiToken::link))).width;
    InlineChipLayout out;
    // The width is held to the available room but never below the icon with its margins, so the
    // icon still fits in a very narrow column.
    out.width = min_n(label_width + icon + 8, max_n(A, icon + 8));
    out.height = lh;
    out.advance = out.width;
    out.kind = std::move(chip);
    return out;
}

// Takes title and icon from this thread's document index, so the chip's width changes with the
// index. A document not found there gets the deleted label and colour.
InlineChipLayout mention_chip(const model::DocMention& m, float A, const TextServices& sv, const ChipStyle& st) {
    const float fs = st.font_size, lh = st.line_height;
    MentionChip chip;
    // Mentions are drawn at weight 500 at least, even in lighter text.
    chip.font = label_font(max_n(st.font_weight, 500));
    chip.font_size = fs;
    if (auto entry = cached_pair(m.doc_id)) {
        chip.label = strings::take_chars(settings::display_title(entry->title), LABEL_CHARS);
        chip.color = to_fw(theme::token_color(theme::UiToken::link));
        // The icon is text itself, shaped at weight 400 whatever the weight of the line.
        if (entry->icon && !entry->icon->empty() && sv.shape)
            chip.icon = shape_label(sv, *entry->icon, fs, label_font(400), chip.color);
    } else {
        chip.label = strings::take_chars(i18n::tr("此文档已被删除"), LABEL_CHARS);
        chip.color = to_fw(theme::token_text_disabled());
        chip.deleted = true;
    }
    const float icon = std::round(fs);
    chip.icon_size = icon;
    chip.icon_position = {2, (lh - icon) * 0.5f};
    chip.label_x = icon + 4;
    const float label_width = shape_label(sv, chip.label, fs, chip.font, chip.color).width;
    InlineChipLayout out;
    out.width = min_n(label_width + icon + 6, max_n(A, icon + 6));
    out.height = lh;
    out.advance = out.width;
    out.kind = std::move(chip);
    return out;
}

// The expiry is in milliseconds, hence the division. Month and day are padded to two digits: month
// 3, day 7 reads 03-07. The second argument, the current time, has no part in this label.
std::string default_reminder_label(const model::Reminder& r, std::int64_t) {
    auto t = time::local_datetime(r.expire_time / 1000);
    return fmt::format("{}-{:02}-{:02}", t.year, t.month, t.day);
}

// Label and colours may depend on the current time, so a kept measure goes stale as time passes.
// The available width is not consulted: a reminder is never narrowed.
InlineChipLayout reminder_chip(const model::Reminder& r, const TextServices& sv, const ChipStyle& st) {
    const float fs = st.font_size, lh = st.line_height;
    const std::int64_t now = sv.now_millis ? sv.now_millis() : time::now_millis();
    const std::string label = sv.reminder_date_label ? sv.reminder_date_label(r, now) : default_reminder_label(r, now);
    ReminderChipColors colors;
    if (sv.reminder_chip_color) {
        colors = sv.reminder_chip_color(r.expire_time, now);
    } else {
        colors.text = colors.icon = to_fw(theme::token_color(theme::UiToken::text_caption));
    }
    ReminderChip chip;
    chip.label = shape_label(sv, label, fs, label_font(st.font_weight), colors.text);
    chip.icon_color = colors.icon;
    chip.notify = r.should_notify;
    const float p = 0.25f * fs;
    // The box is limited to the line height. At font size 16 in a 24 px line, 26.4 becomes 24, the
    // icon is 14 and the label starts at 22.
    const float c = min_n(1.65f * fs, lh);
    chip.icon_size = 0.875f * fs;
    chip.icon_position = {p, (c - chip.icon_size) * 0.56f + (lh - c) * 0.5f};
    chip.label_x = 1.375f * fs;
    InlineChipLayout out;
    // Leaves the same quarter of the font size after the label as `p` leaves before the box.
    out.advance = chip.label.width + 1.625f * fs;
    out.x_offset = p;
    out.width = out.advance - p;
    out.height = c;
    out.y_offset = (lh - c) * 0.5f;
    out.kind = std::move(chip);
    return out;
}

// A formula placeholder's box: 26 px high, centred on the line, advancing
// by its width plus 2 px within the available width.
InlineChipLayout placeholder_layout(FormulaPlaceholderChip chip, float width, bool display, float A) {
    InlineChipLayout out;
    // Vertical offsets now count from the line's centre instead of its top, so -13 puts half of
    // the 26 px above it.
    out.own_extent = false;
    out.x_offset = 1;
    out.y_offset = -13;
    out.width = width;
    out.height = 26;
    out.centring_height = 26;
    out.advance = min_n(width + 2, A);
    // A display formula keeps a line to itself even while its placeholder is shown.
    out.own_line = display;
    out.placeholder = true;
    out.kind = std::move(chip);
    return out;
}

// Stands for an empty formula, or with `invalid` for one that could not be laid out; the latter
// makes 18 px of room for an icon before the label.
InlineChipLayout formula_placeholder(bool invalid, bool display, float A, const TextServices& sv, const ChipStyle& st) {
    FormulaPlaceholderChip chip;
    const fw::Hsla color = to_fw(theme::token_color(invalid ? theme::UiToken::text : theme::UiToken::text_caption));
    chip.label =
        shape_label(sv, i18n::tr(invalid ? "无效公式" : "添加 LaTeX 公式"), 14, label_font(st.font_weight), color);
    const float iw = invalid ? 18 : 0;
    if (invalid) chip.icon_position = fw::Point{11, -7};
    const float asc = chip.label.ascent, desc = chip.label.descent;
    // Centres the label's text in a 20 px band around the line's centre. With ascent 12 and
    // descent 4 the baseline lies 2 - 10 + 12 = 4 px below the centre.
    chip.label_position = {iw + 11, (20 - asc - desc) * 0.5f - 10 + asc};
    const float width = chip.label.width + iw + 20;
    return placeholder_layout(std::move(chip), width, display, A);
}

// A formula still being laid out takes the room of its source in the code
// font, so the text does not jump much when the formula arrives.
InlineChipLayout formula_pending(std::string_view src, bool display, float A, const TextServices& sv) {
    FormulaPlaceholderChip chip;
    chip.pending = true;
    fw::Font font;
    font.family = std::string(themes::current_theme()->font("pre.font"));
    // The shaped line serves for its width alone, so its colour does not matter. The least width
    // is 16.
    const float width = max_n(shape_label(sv, strings::take_chars(src, LABEL_CHARS), 14, font, fw::Hsla{}).width, 16);
    return placeholder_layout(std::move(chip), width, display, A);
}

// True for the empty string as well.
bool blank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto ch = detail::char_at(s, i);
        if (!is_white_space(ch.c)) return false;
        // Moves on by at least one byte, so the loop ends even if a character decodes to no
        // length.
        i = std::max(ch.end, i + 1);
    }
    return true;
}

// Chooses among four outcomes: blank source gives the hint, no layout gives the invalid
// placeholder, a pending layout gives a box sized by its source, and a finished one gives the
// formula. Formulas are laid out at size 18, then once more at a smaller size if they do not fit.
InlineChipLayout formula_chip(const model::InlineFormula& f, float A, fw::Hsla color, std::uint32_t number,
                              const TextServices& sv, const ChipStyle& st) {
    const std::string_view src = f.latex;
    const bool display = sv.needs_display_mode && sv.needs_display_mode(src);
    if (blank(src)) return formula_placeholder(false, display, A, sv, st);
    std::optional<FormulaBox> box;
    // Without a layout service the box stays empty, and the formula is shown as invalid.
    if (sv.layout_formula) box = sv.layout_formula(src, display, 18, color, number);
    if (!box) return formula_placeholder(true, display, A, sv, st);
    if (box->pending) return formula_pending(src, display, A, sv);

    InlineChipLayout out;
    out.own_extent = false;
    out.x_offset = 1;
    FormulaChip chip;
    if (!display) {
        // Least values for ascent and depth keep small inline formulas at one height: with 8 and 2
        // the box is still 16.48 + 6.59 + 3 = 26.07 high.
        const float a = max_n(box->ascent, 16.48f), d = max_n(box->depth, 6.59f);
        const float w0 = max_n(box->width + 4, 16), h0 = a + d + 3;
        // With 104 px available and a formula 199 wide, s is 100 / 200 = 0.5, and the formula is
        // laid out again at size 9.
        float s = min_n((A - 4) / (box->width + 1), 1);
        // With 4 px or less available the scale would be zero or negative, and a NaN fails the
        // test too. The smallest positive float keeps the sizes above zero.
        if (!(s > 0)) s = std::numeric_limits<float>::min();
        if (s < 1)
            if (auto smaller = sv.layout_formula(src, false, 18 * s, color, number)) {
                if (smaller->pending) return formula_pending(src, display, A, sv);
                box->layout = smaller->layout;
            }
        out.y_offset = -h0 * 0.5f * s;
        out.width = w0 * s;
        out.height = h0 * s;
        // The line reserves the unscaled height, so shrinking a formula to fit the width does not
        // change the line's height.
        out.centring_height = h0;
        out.advance = min_n(w0 + 2, A);
        // The baseline, from the line's centre: with the least ascent and depth it is 16.48 -
        // 13.035, about 3.4 px below it.
        chip.position = {2 * s + 1, (a - h0 * 0.5f) * s};
    } else {
        float fw_ = box->width, a = box->ascent, d = box->depth;
        const float nw = box->number_width.value_or(0);
        // Without a width to fill (measuring for max-content) the chip takes
        // its natural size, centred, with room for its number.
        if (!std::isfinite(A)) A = fw_ + 2 * nw + 8;
        // The 33 px are 15 above the formula and 18 below it; the 15 returns in the baseline
        // positions further down.
        const float h1 = a + d + 33;
        float s = min_n((A - 4) / (fw_ + nw + 1), 1);
        if (!(s > 0)) s = std::numeric_limits<float>::min();
        // The number stands at the right edge and the formula stays centred, so the number's width
        // must be free on both sides. With 300 px, a formula of 250 and a number of 30 need 310 >
        // 296: an overflow although s is still 1.
        const bool overflow = box->number_width && fw_ + 2 * nw > A - 4;
        if (!overflow && !(s < 1)) {
            out.width = A - 2;
            out.height = h1;
            out.y_offset = -h1 * 0.5f;
            // Centres the formula in the available width: 100 px in 300 start at (300 - 6 - 100) /
            // 2 + 3 = 100.
            chip.position = {(A - 6 - fw_) * 0.5f + 3, a + 15 - h1 * 0.5f};
            if (box->number_width) chip.number_position = fw::Point{A - 3 - nw, chip.position.y};
        } else {
            // Too wide, or no room for a centred formula beside its number: the formula moves to
            // the left and the number follows it directly.
            if (s < 1) {
                if (auto smaller = sv.layout_formula(src, true, 18 * s, color, number)) {
                    if (smaller->pending) return formula_pending(src, display, A, sv);
                    // The whole box is replaced, so `box->width` in the number's position below is
                    // already the scaled width.
                    box = std::move(smaller);
                } else {
                    // No smaller layout could be made: the formula keeps its natural size, and the
                    // scale has to go back to 1 to match it.
                    s = 1;
                }
            } else {
                s = 1;
            }
            out.width = (fw_ + nw + 4) * s;
            out.height = h1 * s;
            out.y_offset = -h1 * 0.5f * s;
            chip.position = {2 * s + 1, (a + 15 - h1 * 0.5f) * s};
            if (box->number_width) chip.number_position = fw::Point{2 * s + 1 + box->width, chip.position.y};
        }
        // Takes the full width whatever the formula's own size, so no text fits beside it.
        out.advance = A;
        out.centring_height = h1;
        out.own_line = true;
    }
    chip.layout = box->layout;
    out.kind = std::move(chip);
    return out;
}

}  // namespace

// Makes one chip per object, in the order given. Later steps walk the chips once from left to
// right, so the objects must be sorted by offset. `equation` is read and advanced, letting
// numbering run on through the text.
std::vector<std::shared_ptr<const InlineChipLayout>> layout_inline_chips(std::span<const InlineObjectEntry> objects,
                                                                         float A, fw::Hsla formula_color,
                                                                         std::uint32_t& equation,
                                                                         const TextServices& sv,
                                                                         const ChipStyle& style) {
    std::vector<std::shared_ptr<const InlineChipLayout>> out;
    out.reserve(objects.size());
    ChipStyle st = style;
    // A NaN or infinite style value would spread into each chip's size, so defaults replace it
    // here once for all.
    st.font_size = finite_or(st.font_size, 16);
    st.line_height = finite_or(st.line_height, 22);
    st.font_weight = finite_or(st.font_weight, 400);
    for (const auto& e : objects) {
        InlineChipLayout chip;
        const auto& v = e.object.value;
        switch (v.tag()) {
        case model::InlineTag::Formula: {
            const auto& f = std::get<model::InlineFormula>(v);
            chip = formula_chip(f, A, formula_color, equation, sv, st);
            // Counted from the source and after the layout, so the formula itself gets the old
            // value. Starting at 1, a formula with two numbers makes the next one start at 3, and
            // one shown as a placeholder counts as well.
            if (sv.equation_number_count) equation += sv.equation_number_count(f.latex);
            break;
        }
        case model::InlineTag::File: chip = file_chip(std::get<model::FileCard>(v), A, sv, st); break;
        case model::InlineTag::Button: chip = button_chip(std::get<model::InlineButton>(v), e.live, A, sv, st); break;
        case model::InlineTag::Reminder: chip = reminder_chip(std::get<model::Reminder>(v), sv, st); break;
        case model::InlineTag::Mention: chip = mention_chip(std::get<model::DocMention>(v), A, sv, st); break;
        case model::InlineTag::Element:
            // An element this version does not know is kept for the file but
            // neither drawn nor given room.
            chip.kind = FormulaPlaceholderChip{};
            chip.bottom = st.line_height;
            break;
        }
        // Chips measured from the line's top that set no extent of their own, such as files,
        // mentions and reminders, reach down to the line height.
        if (chip.own_extent) {
            if (chip.bottom == 0) chip.bottom = st.line_height;
            if (chip.centring_height == 0) chip.centring_height = st.line_height;
        }
        chip.byte_index = e.offset;
        out.push_back(std::make_shared<const InlineChipLayout>(std::move(chip)));
    }
    return out;
}

// Moves each glyph by the entry for its byte index and leaves the source glyphs untouched, which
// matters because they may belong to a shared line.
std::vector<fw::ShapedGlyph> shift_glyphs(std::span<const fw::ShapedGlyph> glyphs, std::span<const float> offsets) {
    std::vector<fw::ShapedGlyph> out(glyphs.begin(), glyphs.end());
    if (offsets.empty()) return out;
    // An index past the table uses its last entry, the shift at the line's end. The early return
    // above keeps size() - 1 from wrapping round.
    for (auto& g : out) g.position.x += offsets[std::min(g.index, offsets.size() - 1)];
    return out;
}

// Applies letter spacing and chip widths to a shaped line in place, then wraps it, since both
// change where it must break. `offset` is the line's start in the whole text, which the chips'
// byte indices refer to. Running it twice on the same line would add the shifts twice.
void relayout_line(fw::WrappedLine& line, std::string_view text, float letter_spacing,
                   std::span<const std::shared_ptr<const InlineChipLayout>> chips, std::uint64_t offset, bool wrap,
                   std::optional<float> wrap_width) {
    fw::ShapedLine& shaped = line.unwrapped;
    const std::size_t n = std::min(shaped.len, text.size());
    if (!std::isfinite(letter_spacing)) letter_spacing = 0;
    // Entry i is how far the glyph at byte i moves; the one extra entry is for the line's end.
    std::vector<float> table(n + 1, 0.f);
    float sum = 0;
    std::size_t c = 0;  // next chip, chips being in text order
    for (std::size_t i = 0; i < n;) {
        const auto ch = detail::char_at(text, i);
        const std::size_t end = std::max(ch.end, i + 1);
        // All bytes of a character get the same shift, so any byte index inside it finds the right
        // value.
        for (std::size_t j = i; j < end && j < n; ++j) table[j] = sum;
        sum += letter_spacing;
        while (c < chips.size() && chips[c]->byte_index < offset + i) ++c;
        if (c < chips.size() && chips[c]->byte_index == offset + i) {
            // The chip takes the place of the object character's own width. With a glyph of 16, an
            // advance of 124 and a spacing of 1, everything after it moves by 1 + 108 = 109. The
            // glyphs must still be at their old positions here, so they are moved after the loop.
            const float own = shaped.x_for_index(end) - shaped.x_for_index(i);
            sum += finite_or(chips[c]->advance, 0) - own;
        }
        i = end;
    }
    table[n] = sum;
    for (auto& run : shaped.runs) run.glyphs = shift_glyphs(run.glyphs, table);
    // The sum includes the spacing after the last character.
    shaped.width += sum;

    // Boundaries found before the glyphs moved no longer hold.
    line.wrap_boundaries.clear();
    line.wrap_width.reset();
    if (wrap && wrap_width) {
        // wrap_line gets positions relative to the line, and is told which chips want a line of
        // their own. Their widths are already in the glyph positions.
        std::vector<ChipBreak> breaks;
        breaks.reserve(chips.size());
        for (const auto& chip : chips)
            if (chip->byte_index >= offset) breaks.push_back({chip->byte_index - offset, chip->own_line});
        line.wrap_boundaries = wrap_line(text, shaped, *wrap_width, breaks);
        line.wrap_width = wrap_width;
    }
}

namespace {

using detail::same_style;

// ---- shaping an edited long line ----

// Lines shorter than this are shaped whole. A paragraph of a sentence or
// two already costs several times more to shape whole than to splice.
constexpr std::size_t SPLICE_MIN = 64;
// How far from the edit a safe cut is looked for.
constexpr std::size_t CUT_REACH = 256;

// The ranges cover the right-to-left scripts; the single values are the marks that force that
// direction.
bool right_to_left(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B ||
           c == 0x202E || c == 0x2067;
}

bool has_right_to_left(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Bytes below 0xC0 are ASCII or the inside of a character. Neither can begin a
        // right-to-left one, so plain text is scanned without decoding.
        if (static_cast<unsigned char>(text[i]) < 0xC0) {
            ++i;
            continue;
        }
        const auto ch = detail::char_at(text, i);
        if (right_to_left(ch.c)) return true;
        i = ch.end;
    }
    return false;
}

// Joins to the character before it when shaped (marks, joiners, selectors).
bool joins_before(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_FORMAT_CHAR || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

// Whether shaping text[0, i) and text[i, ...) apart gives the glyphs of
// shaping it whole: after a space, or between two CJK ideographs, with
// nothing at i that joins the character before.
bool safe_cut(std::string_view text, std::size_t i) {
    // A cut at either end splits nothing.
    if (i == 0 || i >= text.size()) return true;
    // A cut inside a character's bytes would leave both halves unreadable.
    if (detail::is_continuation(text[i])) return false;
    const char32_t before = detail::char_before(text, i);
    const char32_t at = detail::char_at(text, i).c;
    if (joins_before(at)) return false;
    return before == U' ' || (fw::is_cjk_char(before) && fw::is_cjk_char(at));
}

// The runs over bytes [a, b) of a text they cover, cut at both ends.
std::vector<fw::TextRun> cut_runs(std::span<const fw::TextRun> runs, std::size_t a, std::size_t b) {
    // Runs of 5 and 10 bytes cut to [3, 8) give lengths 2 and 3. Runs that do not overlap the
    // range leave nothing behind.
    std::vector<fw::TextRun> out;
    std::size_t at = 0;
    for (const auto& r : runs) {
        const std::size_t lo = std::max(at, a), hi = std::min(at + r.len, b);
        if (hi > lo) {
            out.push_back(r);
            out.back().len = hi - lo;
        }
        at += r.len;
        if (at >= b) break;
    }
    return out;
}

// Colours and lines by run, as the text system gives them with its glyphs.
std::vector<fw::DecorationRun> decorations_for(std::size_t len, std::span<const fw::TextRun> runs) {
    // The lengths returned add up to `len`, whatever the runs cover.
    std::vector<fw::DecorationRun> out;
    std::size_t at = 0;
    for (const auto& r : runs) {
        if (at >= len) break;
        const std::size_t end = std::min(len, at + r.len);
        if (end > at) out.push_back({end - at, r.color, r.background_color, r.underline, r.strikethrough});
        at = end;
    }
    // Runs that end too early have their last decoration stretched to the end; with no runs at
    // all, one plain decoration covers the text.
    if (at < len) {
        if (!out.empty()) out.back().len += len - at;
        else out.push_back({len - at, {}, {}, {}, {}});
    }
    return out;
}

// Appends glyphs [first, last) moved by dx and renumbered by `index`, into
// the last run when it has the same font, so the line keeps few runs.
void append_glyphs(fw::ShapedLine& line, fw::FontId font, std::vector<fw::ShapedGlyph>::const_iterator first,
                   std::vector<fw::ShapedGlyph>::const_iterator last, float dx, std::ptrdiff_t index) {
    if (first == last) return;
    // Runs must be appended from left to right, since just the last one is considered for joining.
    if (line.runs.empty() || line.runs.back().font_id != font) line.runs.push_back({font, {}});
    auto& glyphs = line.runs.back().glyphs;
    // Glyphs already in the run are in place; the loop below must move the new ones alone.
    const std::size_t from = glyphs.size();
    glyphs.insert(glyphs.end(), first, last);
    if (dx == 0 && index == 0) return;
    for (std::size_t i = from; i < glyphs.size(); ++i) {
        glyphs[i].position.x += dx;
        glyphs[i].index = std::size_t(std::ptrdiff_t(glyphs[i].index) + index);
    }
}

// An edited long line from the shaped line it replaced: the glyphs before
// and after the edit are kept (the later ones moved), and only the stretch
// between two safe cuts around the edit is shaped again. None when the lines
// differ too much, when no safe cut is near, or for right-to-left text,
// whose visual order a cut would break; the caller then shapes the line
// whole.
std::optional<fw::ShapedLine> splice_shape(std::string_view text, std::span<const fw::TextRun> runs, float font_size,
                                           const LineMemo::Entry& old, const TextServices& sv) {
    const fw::ShapedLine* kept = old.shaped_line();
    if (text.size() < SPLICE_MIN || !kept || old.font_size != font_size) return std::nullopt;
    const std::string_view was = old.text;
    const fw::ShapedLine& before = *kept;
    // Kept glyphs that do not cover the old text cannot be matched to its bytes.
    if (before.len != was.size()) return std::nullopt;
    const std::size_t common = std::min(text.size(), was.size());
    // `p` counts the equal bytes at the front, `s` those at the back. Limiting `s` to common - p
    // stops the two from overlapping: from "aa" to "aaa", p is 2 and s is 0, an insertion at byte
    // 2.
    std::size_t p = 0;
    while (p < common && text[p] == was[p]) ++p;
    std::size_t s = 0;
    while (s < common - p && text[text.size() - 1 - s] == was[was.size() - 1 - s]) ++s;

    // Walks left to a cut that is safe in both texts. All bytes before `p` are equal, so `a` is
    // the same offset in both.
    std::size_t a = p;
    while (a > 0 && p - a < CUT_REACH && !(safe_cut(text, a) && safe_cut(was, a))) --a;
    // The walk may also have ended by running out of reach, so the cut is tested once more.
    if (!(safe_cut(text, a) && safe_cut(was, a))) return std::nullopt;
    const std::size_t tail = text.size() - s;  // the unchanged end starts here
    std::size_t b = std::max(tail, a);
    // Maps an offset in the unchanged end to the old text by its distance from the end: with 100
    // bytes now and 97 before, 80 becomes 77.
    const auto old_of = [&](std::size_t i) { return i - text.size() + was.size(); };
    while (b < text.size() && b - tail < CUT_REACH && !(safe_cut(text, b) && safe_cut(was, old_of(b)))) ++b;
    if (!(safe_cut(text, b) && safe_cut(was, old_of(b)))) return std::nullopt;
    // When over half of the line would be shaped again, splicing gains too little: a stretch of 51
    // bytes in 100 is refused.
    if ((b - a) * 2 > text.size() || has_right_to_left(text)) return std::nullopt;
    const std::size_t ob = old_of(b);

    // Styles outside the stretch must be those the kept glyphs were shaped with.
    if (cut_runs(runs, 0, a) != cut_runs(old.runs, 0, a) ||
        cut_runs(runs, b, text.size()) != cut_runs(old.runs, ob, was.size()))
        return std::nullopt;
    // The binary searches below need glyph indices in rising order within each run.
    for (const auto& run : before.runs)
        if (!run.glyphs.empty() && !detail::ascending(run)) return std::nullopt;

    const auto mid_runs = cut_runs(runs, a, b);
    fw::ShapedLine mid = sv.shape(text.substr(a, b - a), font_size, mid_runs);
    // Other fonts in the stretch could change the line's height: shape it whole.
    if (b > a && (mid.ascent != before.ascent || mid.descent != before.descent)) return std::nullopt;

    fw::ShapedLine out;
    out.font_size = before.font_size;
    out.ascent = before.ascent;
    out.descent = before.descent;
    out.len = text.size();
    const float xa = detail::x_at(before, a), xb = detail::x_at(before, ob);
    // How far the glyphs after the stretch move. If it spanned 40 to 70 before and is 45 wide now,
    // they move by 40 + 45 - 70 = 15.
    const float shift = xa + mid.width - xb;
    const auto before_a = [&](const fw::ShapedGlyph& g) { return g.index < a; };
    const auto before_b = [&](const fw::ShapedGlyph& g) { return g.index < ob; };
    out.runs.reserve(before.runs.size() + mid.runs.size());
    // Three passes in text order: the glyphs before the stretch as they were, the new ones moved
    // to where it starts, then the old end moved by the change in width and in bytes.
    for (const auto& run : before.runs) {
        const auto& g = run.glyphs;
        append_glyphs(out, run.font_id, g.begin(), std::partition_point(g.begin(), g.end(), before_a), 0, 0);
    }
    for (const auto& run : mid.runs)
        append_glyphs(out, run.font_id, run.glyphs.begin(), run.glyphs.end(), xa, std::ptrdiff_t(a));
    for (const auto& run : before.runs) {
        const auto& g = run.glyphs;
        // The byte shift is signed, because a deletion moves the later glyphs to smaller indices.
        append_glyphs(out, run.font_id, std::partition_point(g.begin(), g.end(), before_b), g.end(), shift,
                      std::ptrdiff_t(b) - std::ptrdiff_t(ob));
    }
    out.width = before.width + shift;
    // Built from the new runs, as the old decorations' lengths belong to the old text.
    out.decorations = decorations_for(text.size(), runs);
    return out;
}

}  // namespace

// Returns the size of the text and, if `cache` is set, leaves the full measure there. Each logical
// line goes through the same steps: find its runs and chips, take it from the memo or shape it,
// wrap it, then size its visual lines.
fw::Size measure_block_text(const MeasureInput& in, std::optional<float> known_width,
                            fw::layout::AvailableSpace available, const TextServices& sv) {
    std::optional<float> wrap_width;
    if (in.wrap) {
        // A known width wins over the available one. With neither, as when measuring for content
        // size, lines are not wrapped.
        if (known_width) wrap_width = known_width;
        else if (available.is_definite()) wrap_width = available.value;
    }
    if (wrap_width && !std::isfinite(*wrap_width)) wrap_width.reset();
    // The wrap width is all that is compared, so whoever holds the cache must empty it when the
    // text or its styles change.
    if (in.cache && *in.cache && (*in.cache)->wrap_width == wrap_width)
        return {known_width.value_or((*in.cache)->width), (*in.cache)->total_height};

    const std::string_view text = in.source ? std::string_view(in.source->shaped)
                                  : in.text ? std::string_view(*in.text)
                                            : std::string_view{};
    const std::vector<fw::TextRun>& in_runs = in.source ? in.source->runs : in.runs;
    const std::vector<InlineObjectEntry>& objects = in.source ? in.source->entries : in.objects;
    const float line_height = finite_or(in.line_height, 0);
    const float font_size = finite_or(in.font_size, 16);
    const float spacing = std::isfinite(in.letter_spacing) ? in.letter_spacing : 0;
    // Without spacing or objects no glyph has to move, and lines need wrapping at most.
    const bool rework = spacing != 0 || !objects.empty();

    MeasuredText m;
    m.wrap_width = wrap_width;
    m.line_height = line_height;

    // With no width known, chips see endless room and take their natural size.
    const float A = wrap_width ? *wrap_width : (known_width ? *known_width : std::numeric_limits<float>::infinity());
    std::uint32_t equation = in.first_equation;
    m.chips = layout_inline_chips(objects, A, in.formula_color, equation, sv, in.chip_style);

    // The new memo is built aside, because the old one is still searched while lines are added.
    LineMemo fresh;
    LineMemo* old = in.memo.get();
    std::ptrdiff_t line_shift = 0;
    std::size_t line_count = 0;
    if (old) {
        line_count = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
        line_shift = std::ptrdiff_t(old->lines.size()) - std::ptrdiff_t(line_count);
        fresh.lines.reserve(line_count);
    }
    // The memo holds the lines of the input the edit started from.
    const bool trusted = old && in.edit && in.edit_base != 0 && old->input_serial == in.edit_base &&
                         in.edit->head_lines + in.edit->tail_lines <= line_count;

    // Each logical line gets the runs that cover it, cut at its edges.
    std::size_t run_ix = 0, run_used = 0;
    std::size_t chip_ix = 0;
    float measured_width = 0;
    std::vector<fw::TextRun> runs;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    std::size_t line_no = 0;
    // Without a shaper no line is made at all. With one, even an empty text gives one line.
    for (std::size_t start = 0; sv.shape; ++line_no) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        // The runs over this line, as (run, bytes) pieces: copied out only
        // for a line that must be shaped.
        pieces.clear();
        // Runs of 8 and 20 bytes under a line of 10 give the pieces (0, 8) and (1, 2), and the
        // cursor stays 2 bytes into the second run. Runs of no length leave no piece.
        for (std::size_t need = end - start; need > 0 && run_ix < in_runs.size();) {
            const std::size_t left = in_runs[run_ix].len - run_used;
            const std::size_t take = std::min(left, need);
            if (take > 0) pieces.push_back({run_ix, take});
            need -= take;
            run_used += take;
            if (run_used >= in_runs[run_ix].len) ++run_ix, run_used = 0;
        }
        // The "\n" itself belongs to a run too.
        if (nl != std::string_view::npos && run_ix < in_runs.size()) {
            if (++run_used >= in_runs[run_ix].len) ++run_ix, run_used = 0;
        }
        // An empty line, or one past the last run, borrows the run at the cursor or the last one,
        // so the shaper still has a font to take the line's height from.
        if (pieces.empty() && !in_runs.empty()) pieces.push_back({std::min(run_ix, in_runs.size() - 1), end - start});
        runs.clear();
        auto line_runs = [&]() -> const std::vector<fw::TextRun>& {
            if (runs.empty())
                for (const auto& [ix, take] : pieces) {
                    runs.push_back(in_runs[ix]);
                    runs.back().len = take;
                }
            return runs;
        };
        auto same_line_runs = [&](const std::vector<fw::TextRun>& kept) {
            // Compares against the pieces directly, so a line found in the memo never has its runs
            // copied.
            if (kept.size() != pieces.size()) return false;
            for (std::size_t k = 0; k < kept.size(); ++k)
                if (kept[k].len != pieces[k].second || !same_style(kept[k], in_runs[pieces[k].first])) return false;
            return true;
        };
        const std::size_t len = end - start;
        const std::string_view line_text = text.substr(start, len);

        while (chip_ix < m.chips.size() && m.chips[chip_ix]->byte_index < start) ++chip_ix;
        // The line's chips are [chip_ix, chip_end), found without searching because chips are in
        // text order.
        std::size_t chip_end = chip_ix;
        while (chip_end < m.chips.size() && m.chips[chip_end]->byte_index < start + len) ++chip_end;
        std::span<const std::shared_ptr<const InlineChipLayout>> line_chips(m.chips.data() + chip_ix,
                                                                            chip_end - chip_ix);

        // The memo: the line at its place in the last measure, or shifted by
        // the lines added or taken out above it.
        LineMemo::Entry* memo = nullptr;
        if (in.memo) {
            // A line the edit left alone is the memo's, unexamined.
            auto kept = [&]() -> std::shared_ptr<LineMemo::Entry> {
                if (!trusted) return nullptr;
                std::ptrdiff_t at = -1;
                if (line_no < in.edit->head_lines) at = std::ptrdiff_t(line_no);
                else if (line_no + in.edit->tail_lines >= line_count) at = std::ptrdiff_t(line_no) + line_shift;
                if (at < 0 || std::size_t(at) >= old->lines.size()) return nullptr;
                const auto& e = old->lines[std::size_t(at)];
                return e && e->font_size == font_size ? e : nullptr;
            };
            // For lines the edit gives no word on: the entry counts if its text, font size and
            // runs are all equal.
            auto same = [&](std::ptrdiff_t at) -> std::shared_ptr<LineMemo::Entry> {
                if (at < 0 || std::size_t(at) >= old->lines.size()) return nullptr;
                const auto& e = old->lines[std::size_t(at)];
                if (e && e->font_size == font_size && e->text == line_text && same_line_runs(e->runs)) return e;
                return nullptr;
            };
            auto found = kept();
            if (!found) found = same(std::ptrdiff_t(line_no));
            if (!found && line_shift != 0) found = same(std::ptrdiff_t(line_no) + line_shift);
            if (!found) {
                found = std::make_shared<LineMemo::Entry>();
                // The text is copied because `line_text` just views the source, while the entry
                // outlives this call.
                found->text = std::string(line_text);
                found->runs = line_runs();
                found->font_size = font_size;
            }
            // The raw pointer stays valid after the move below, as the entry itself does not move
            // with its shared pointer.
            memo = found.get();
            fresh.lines.push_back(std::move(found));
        }

        std::shared_ptr<const fw::WrappedLine> finished;
        // Lines with chips are finished anew each time, because a chip's size can change while the
        // line's text stays the same.
        const bool plain = line_chips.empty();
        if (memo && plain && memo->finished && memo->letter_spacing == spacing && memo->wrap_width == wrap_width)
            finished = memo->finished;
        if (!finished) {
            fw::WrappedLine wl;
            // Spacing and chips move glyphs; a line without them keeps its
            // shaped glyphs in the finished line alone.
            const bool as_shaped = plain && spacing == 0;
            // Shaping does not depend on the wrap width, so a new width reuses these glyphs and
            // wraps a copy of them.
            if (const fw::ShapedLine* kept = memo ? memo->shaped_line() : nullptr) {
                wl.unwrapped = *kept;
            } else {
                std::optional<fw::ShapedLine> spliced;
                // The entry at this line number in the old memo is normally the line before the
                // edit. If it is some other line, splice_shape finds too little in common and the
                // line is shaped whole.
                if (old && line_no < old->lines.size() && old->lines[line_no])
                    spliced = splice_shape(line_text, line_runs(), font_size, *old->lines[line_no], sv);
                wl.unwrapped = spliced ? std::move(*spliced) : sv.shape(line_text, font_size, line_runs());
                // Later steps count bytes by this length, so it is set to the line's own whatever
                // the shaper reported.
                wl.unwrapped.len = len;
                // Must be saved before relayout_line moves the glyphs, or the next measure would
                // add the shifts to glyphs already moved.
                if (memo && !as_shaped) memo->shaped = std::make_shared<const fw::ShapedLine>(wl.unwrapped);
            }
            if (rework) {
                // Does its own wrapping, after moving the glyphs.
                relayout_line(wl, line_text, spacing, line_chips, start, in.wrap, wrap_width);
            } else if (wrap_width) {
                wl.wrap_boundaries = wrap_line(line_text, wl.unwrapped, *wrap_width);
                wl.wrap_width = wrap_width;
            }
            finished = std::make_shared<const fw::WrappedLine>(std::move(wl));
            if (memo && plain) {
                // Happens when the letter spacing changes from 0 to another value: until now the
                // finished line held the one copy of the unmoved glyphs.
                if (!as_shaped && !memo->shaped && memo->finished) {
                    // The finished line about to be replaced held the shaped one.
                    memo->shaped = std::make_shared<const fw::ShapedLine>(memo->finished->unwrapped);
                    memo->finished_is_shaped = false;
                }
                // Marks the finished line as also being the shaped one, which saves keeping the
                // glyphs twice.
                if (as_shaped && !memo->shaped) memo->finished_is_shaped = true;
                memo->finished = finished;
                memo->letter_spacing = spacing;
                memo->wrap_width = wrap_width;
            }
        }

        const auto& shaped = finished->unwrapped;
        // Leading is split evenly above and below. With a line height of 26, ascent 15 and descent
        // 5 the baseline is at 18, and for a centring font size of 16 the centre is at 12.
        const float half_leading = (line_height - shaped.ascent - shaped.descent) * 0.5f;
        const float baseline = shaped.ascent + half_leading;
        const float centre = baseline - 0.375f * in.centring_font_size;

        const std::size_t visual = finished->wrap_boundaries.size() + 1;
        for (std::size_t v = 0; v < visual; ++v) {
            // `h` is the lower edge and `t` the upper one, relative to the plain line's top; chips
            // push them apart.
            float h = line_height, t = 0;
            if (!line_chips.empty()) {
                const std::size_t lo = v == 0 ? 0 : finished->visual_line_start(v);
                const std::size_t hi = v + 1 < visual ? finished->visual_line_start(v + 1) : len + 1;
                for (const auto& chip : line_chips) {
                    const std::uint64_t rel = chip->byte_index - start;
                    // A chip stretches the one visual line it stands on, not the whole logical
                    // line.
                    if (rel < lo || rel >= hi) continue;
                    float bottom;
                    if (chip->own_extent) {
                        t = std::min(t, chip->top);
                        bottom = chip->bottom;
                    } else {
                        // With the centre at 12, a formula reserving 40 px reaches from -8 to 32.
                        // In a 26 px line that makes a box 40 high with a shift of 8.
                        bottom = centre + chip->centring_height * 0.5f;
                        t = std::min(t, centre - chip->centring_height * 0.5f);
                    }
                    h = max_n(h, bottom);
                }
            }
            // The shift is the room added above the text; prepare_layout moves text and chips down
            // by it.
            m.line_boxes.push_back({h - t, -t});
            m.total_height += h - t;
        }
        float w = shaped.width;
        // `shaped.width` is that of the whole unwrapped line, so a wrapped one counts as the wrap
        // width at most.
        if (finished->wrap_width) w = std::min(w, *finished->wrap_width);
        measured_width = std::max(measured_width, w);
        chip_ix = chip_end;

        m.lines.push_back({start, std::move(finished)});
        if (nl == std::string_view::npos) break;
        // A final "\n" leads to one more, empty line: "a\n" gives lines at offsets 0 and 2.
        start = nl + 1;
    }
    // Reached without a shaper: the text still takes the height of one line.
    if (m.lines.empty()) m.total_height = line_height;
    if (in.memo) {
        // Lets the next measure check that its edit started from this input. Storing the new memo
        // whole also drops the entries of lines that are gone.
        fresh.input_serial = in.source_serial;
        *in.memo = std::move(fresh);
    }

    m.width = measured_width;
    // A known width is returned as given, even when the lines are narrower or wider.
    const fw::Size size{known_width.value_or(measured_width), m.total_height};
    if (in.cache) *in.cache = std::move(m);
    return size;
}

}  // namespace text
}  // namespace velto
