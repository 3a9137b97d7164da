/*
 * Builds the sample document that shows how a theme looks at a given scale. theme_preview wraps
 * the theme and the scale in a Sample, and the block helpers read sizes, fonts and colours through
 * it and return elements that are stacked in one column. A colour the theme does not name falls
 * back to a token or to the page colour. The helpers share nothing but this read-only Sample, so
 * the document's order is set solely by the column in theme_preview. The horizontal rule is the
 * one block drawn by hand: its canvas calls paint_rule, which gets its count from rule_marks.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/flags/flags.hpp"
#include "framework/label/label.hpp"
#include "src/settings/settings.hpp"
#include "src/ui/widgets.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::settings {

namespace {

using theme::UiToken;

using i18n::english;
// Reads the language flag on each call, so a preview built after a language switch comes out in
// the new language. Keep the results out of statics for that reason.
std::string pick(std::string_view zh, std::string_view en) { return std::string(english() ? en : zh); }

// These lengths are not multiplied by the preview scale. DASH_STEP runs from the start of one dash
// to the start of the next, so a dash of 4 leaves a gap of 4.
constexpr float DOT_GAP = 2.5f;
constexpr float DASH_LENGTH = 4;
constexpr float DASH_STEP = 8;
constexpr float MIN_RULE = 0.6f;

// Everything the sample reads from one theme at one scale.
struct Sample {
    // A reference, not a copy: the theme must outlive the Sample, and a callback that runs at
    // paint time must not capture the Sample.
    const theme::Theme& t;
    float s;

    fw::Hsla token(UiToken tk) const {
        // The theme's own token wins and goes through adapt_color; without one, the default is
        // chosen by the theme's base. The enum's value is the index, so the tokens array must
        // follow the order of UiToken.
        const auto& own = t.tokens[static_cast<std::size_t>(tk)];
        return ui::fw_color(own ? theme::adapt_color(*own) : theme::token_default(tk, t.base));
    }
    // The fallback is an ordinary argument and is computed even when the theme has the key. Nested
    // fallbacks such as color(a, page_color()) therefore do all their lookups.
    fw::Hsla color(std::string_view key, fw::Hsla fallback) const {
        auto c = t.color(key);
        return c ? ui::fw_color(*c) : fallback;
    }
    float num(std::string_view key) const { return t.number(key); }
    // Keeps text sizes and line heights above zero: 12 at scale 0.5 gives 6, while 0.6 at scale
    // 0.5 would give 0.3 and is raised to 0.5.
    float scaled(std::string_view key) const { return std::max(num(key) * s, 0.5f); }
    fw::Hsla page_color() const { return color("page.color", token(UiToken::text)); }
    float body_size() const { return scaled("page.size"); }
    float body_line() const { return scaled("page.line"); }
    std::string font(std::string_view key) const { return std::string(t.font(key)); }
    // The floor of 10 leaves room for a marker when the scale is small: an indent of 24 at 0.5
    // gives 12, at 0.25 it gives 10 instead of 6.
    float marker_width() const { return std::max(num("list.indent") * s, 10.0f); }

    fw::Div body() const { return fw::div().text_size(body_size()).line_height(body_line()); }
    fw::Div text(std::string content) const { return body().child(std::move(content)); }
};

fw::Div title(const Sample& x) {
    // The line height comes from the title size, not from a key of its own: size 28 at scale 0.5
    // gives text of 14 and a line of 17.5.
    return fw::div()
        .text_size(x.scaled("title.size"))
        .line_height(std::max(x.num("title.size") * 1.25f * x.s, 0.5f))
        .font_weight(x.num("title.weight"))
        .font_family(x.font("title.font"))
        .text_color(x.color("title.color", x.page_color()))
        .child(pick("开始指南", "Getting started"));
}

fw::Div paragraph(const Sample& x) {
    auto chip = fw::div()
                    .p_x(std::max(x.num("code.pad") * x.s, 2.0f))
                    .rounded(x.num("code.radius") * x.s)
                    .bg(x.color("code.bg", x.token(UiToken::code_chip)))
                    .border(1)
                    .border_color(x.color("code.border", x.token(UiToken::code_chip_border)))
                    .font_family(x.font("pre.font"))
                    .text_color(x.color("code.color", x.page_color()))
                    .child(std::string("/"));
    auto link = fw::div()
                    .id("preview-link")
                    .text_color(x.color("a.color", x.page_color()))
                    .underline(x.t.flag("a.underline"))
                    .child(pick("写作基础", "Writing basics"));
    // A piece's trailing space is dropped by the text layout, so the spaces
    // between pieces are leading ones, and a quarter of the body size beside
    // the chip and before the link.
    const float space = x.body_size() * 0.25f;
    // Wrapping happens between pieces and not inside them, since the text itself may not wrap. The
    // link and its full stop share an inner row so that the stop cannot land alone on the next
    // line. English needs a space before the link and gets it as a margin; Chinese gets 0.
    return x.body()
        .flex_row()
        .flex_wrap()
        .items_center()
        .whitespace_nowrap()
        .child(pick("velto.md 是一款", "velto.md is a"))
        .child(fw::div()
                   .font_weight(x.num("strong.weight"))
                   .text_color(x.color("strong.color", x.page_color()))
                   .child(pick("轻快、离线可用的本地笔记应用", " fast, offline-ready local notes app")))
        .child(pick("，", ","))
        .child(pick("文档就是电脑上的文件。", " your notes are files."))
        .child(pick("输入", " Type"))
        .child(std::move(chip).m_x(space))
        .child(pick("插入内容，", "to insert,"))
        .child(pick("详见", " see"))
        .child(fw::div().flex_row().ml(english() ? space : 0).child(std::move(link)).child(pick("。", ".")));
}

fw::Div callout(const Sample& x) {
    // The fill is looked for in three steps: the theme's palette, then the built-in colour for the
    // theme's base, then the code chip token if both come back empty.
    auto fill = x.t.palette_color("callout", "light-yellow");
    if (!fill) fill = x.t.base == 1 ? theme::feishu_callout_color("light-yellow") : theme::tint_color("light-yellow");
    auto box = fw::div()
                   .id("preview-callout")
                   .p_x(x.num("callout.pad-x") * x.s)
                   .p_y(x.num("callout.pad-y") * x.s)
                   .rounded(x.num("callout.radius") * x.s)
                   .bg(fill ? ui::fw_color(*fill) : x.token(UiToken::code_chip));
    // The test uses the unscaled number, so a border the theme asks for stays visible at small
    // scales: 1 at scale 0.5 would be 0.5 and is drawn as 1. With 0 no border is set.
    if (x.num("callout.border") > 0) {
        auto line = x.t.palette_color("border", "yellow");
        if (!line) line = x.t.base == 1 ? theme::feishu_border_color("yellow") : theme::named_color("yellow");
        // The result of the chain is dropped here, so this relies on the setters changing box in
        // place. The same pattern recurs below wherever a style is added conditionally.
        std::move(box)
            .border(std::max(std::max(x.num("callout.border") * x.s, 0.5f), 1.0f))
            .border_color(line ? ui::fw_color(*line) : x.token(UiToken::code_chip_border));
    }
    return std::move(box).child(
        x.body()
            .flex_row()
            .gap(6)
            .child(std::string("💡"))
            .child(pick("一边读一边动手试，记得最快。", "Try things as you read; it sticks faster.")));
}

fw::Div heading(const Sample& x, int level, std::string content) {
    // Builds the theme key from level and field, so level 2 and "size" read "h2.size". The level
    // must be one that themes define keys for.
    auto key = [level](std::string_view field) { return fmt::format("h{}.{}", level, field); };
    return fw::div()
        .text_size(x.scaled(key("size")))
        .line_height(x.scaled(key("line")))
        .font_weight(x.num(key("weight")))
        .text_color(x.color(key("color"), x.page_color()))
        .child(std::move(content));
}

fw::Div list_item(const Sample& x, std::string_view id, fw::AnyElement marker, fw::Div text) {
    // The marker sits centred in a column of fixed width that may not shrink, so the texts of
    // bullets, numbers and tasks start at the same x whatever the marker's own width.
    return fw::div()
        .flex_row()
        .items_center()
        .child(fw::div()
                   .id(fw::ElementId(id))
                   .flex_none()
                   .w(x.marker_width())
                   .flex_row()
                   .items_center()
                   .justify_center()
                   .child(std::move(marker)))
        .child(std::move(text));
}

fw::Div todo_box(const Sample& x, bool checked) {
    const float size = x.num("task.size") * x.s;
    auto box = fw::div().size(size).rounded(x.num("task.radius") * x.s).flex_row().items_center().justify_center();
    // The tick takes three quarters of the box, rounded to a whole size: a box of 14 gives 10.5,
    // hence 11. A checked box is filled and has no border; an unchecked one is only outlined.
    if (checked) {
        return std::move(box)
            .bg(x.color("task.checked", x.token(UiToken::primary)))
            .child(ui::icon("todo-check", std::round(size * 0.75f), x.color("task.check", fw::white())));
    }
    return std::move(box).border(1).border_color(x.color("task.border", x.token(UiToken::todo_box)));
}

fw::Div lists(const Sample& x) {
    // A function rather than one element, because each element is moved into the tree and every
    // list item needs its own. The dot is 6 at full scale and stops shrinking at 3, which it
    // reaches at scale 0.5.
    auto bullet = [&] {
        const float d = std::max(6 * x.s, 3.0f);
        return fw::into_any(fw::div().size(d).rounded_full().bg(x.color("bullet.color", x.page_color())));
    };
    auto number = [&](std::string n) {
        return fw::into_any(x.text(std::move(n)).text_color(x.color("number.color", x.page_color())));
    };
    auto done =
        x.text(pick("打开这份指南", "Open this guide")).text_color(x.color("done.color", x.token(UiToken::todo_done)));
    if (x.t.flag("done.strike")) std::move(done).line_through();
    // The same clamp as the gap of the outer column in theme_preview, so the groups inside this
    // block are spaced like the blocks around it. A gap of 16 at scale 0.5 gives 8; 24 would give
    // 12 and is held at 9. Change both together.
    return fw::div()
        .flex_col()
        .gap(std::clamp(x.num("p.gap") * x.s, 4.0f, 9.0f))
        .child(fw::div()
                   .flex_col()
                   .child(list_item(x, "preview-marker", fw::into_any(todo_box(x, true)), std::move(done)))
                   .child(list_item(x, "preview-marker-todo", fw::into_any(todo_box(x, false)),
                                    x.text(pick("按 ⌘ N 新建一篇文档", "Press ⌘ N for a new document")))))
        .child(heading(x, 2, pick("三种输入方式", "Three ways to write")))
        .child(
            fw::div()
                .flex_col()
                .child(list_item(
                    x, "preview-bullet", bullet(),
                    x.text(pick("斜杠菜单：输入 / 插入任意内容块", "Slash menu: type / to insert any block"))))
                .child(list_item(x, "preview-bullet-2", bullet(),
                                 x.text(pick("Markdown：# 加空格变标题", "Markdown: # and a space make a heading")))))
        .child(fw::div()
                   .flex_col()
                   .child(list_item(x, "preview-number", number("1."),
                                    x.text(pick("先读「写作基础」", "Read Writing basics first"))))
                   .child(list_item(x, "preview-number-2", number("2."),
                                    x.text(pick("再看「内容块」", "Then Content blocks")))));
}

fw::Div quote(const Sample& x) {
    // The indent counts from the bar's left edge, so the bar's width is taken off: indent 20 and
    // bar 3 at scale 0.5 leave 8.5 beside a bar of 1.5, which puts the text at 10. The floor of 4
    // applies before scaling, so the final gap can be smaller than 4.
    const float gap = std::max(x.num("quote.indent") - x.num("quote.bar"), 4.0f) * x.s;
    return fw::div()
        .flex_row()
        .gap(gap)
        .child(fw::div()
                   .id("preview-quote-bar")
                   .flex_none()
                   .w(std::max(std::max(x.num("quote.bar") * x.s, 0.5f), 1.0f))
                   .rounded(1)
                   .bg(x.color("quote.bar-color", x.token(UiToken::quote_bar))))
        .child(x.text(pick("每一篇指南都是用 velto.md 写成的，放心修改。",
                           "Every guide is written in velto.md. Edit them freely."))
                   .text_color(x.color("quote.color", x.page_color()))
                   .italic(x.t.flag("quote.italic")));
}

fw::Div table(const Sample& x) {
    const fw::Hsla line = x.color("table.line", x.token(UiToken::table_line));
    // Row 0 is the header. The array is local and not static because its texts depend on the
    // interface language.
    const std::array<std::array<std::string, 2>, 3> cells = {{{pick("按键", "Keys"), pick("作用", "Does")},
                                                              {"⌘ N", std::string(i18n::tr("新建文档"))},
                                                              {"⌘ J", pick("搜索所有文档", "Search documents")}}};
    auto t = fw::div()
                 .w_full()
                 .flex_col()
                 .rounded(x.num("table.radius") * x.s)
                 .border(1)
                 .border_color(line)
                 .overflow_hidden()
                 .text_size(x.scaled("table.size"))
                 .line_height(x.scaled("table.line-height"));
    for (std::size_t r = 0; r < cells.size(); ++r) {
        auto row = fw::div().flex_row();
        // The last row gets no line below it, as the table's outer border already closes it there;
        // for the same reason only the first column draws a right border.
        if (r + 1 < cells.size()) std::move(row).border_b(1).border_color(line);
        for (std::size_t c = 0; c < 2; ++c) {
            // Equal flex shares with a minimum width of 0 let both columns keep the same width
            // even when one text is longer.
            auto cell = fw::div().flex_1().min_w(0).p_x(6).p_y(3).child(cells[r][c]);
            if (c == 0) std::move(cell).border_r(1).border_color(line);
            if (r == 0) std::move(cell).bg(x.color("th.bg", x.token(UiToken::table_header))).font_weight(600);
            std::move(row).child(std::move(cell));
        }
        std::move(t).child(std::move(row));
    }
    return t;
}

fw::Div rule(const Sample& x) {
    const float scaled = x.num("hr.width") * x.s;
    // Keeps a thin rule visible: a width of 1 at scale 0.5 would be 0.5 and becomes 0.6. The same
    // value sets the canvas height and the thickness of the marks, so the two agree.
    const float w = scaled <= MIN_RULE ? MIN_RULE : scaled;
    const fw::Hsla color = x.color("hr.color", x.token(UiToken::separator_dots));
    const auto style = static_cast<std::uint8_t>(x.t.line_style("hr.style"));
    // The canvas paints after this function has returned, when the Sample is gone, so its callback
    // captures width, colour and style by value. The first callback has nothing to prepare and
    // returns a dummy 0, which the painter ignores.
    return fw::div()
        .id("preview-rule")
        .w_full()
        .p_y(2)
        .child(fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                          [w, color, style](fw::Bounds b, int&, fw::Window& window, fw::App&) {
                              paint_rule(b, w, color, style, window);
                          })
                   .w_full()
                   .h(w));
}

fw::Div code_block(const Sample& x) {
    // The values index KIND_KEYS, so a new kind needs its key at the same position. Plain holds a
    // slot just to keep the positions aligned; its colour is chosen below without a lookup.
    enum Kind { Plain, Comment, Function, Keyword, Attr, String };
    static constexpr std::string_view KIND_KEYS[] = {
        "", "syntax.comment", "syntax.function", "syntax.keyword", "syntax.attr", "syntax.string"};
    struct Span {
        std::string text;
        Kind kind;
    };
    // Spans are joined without a separator, so the blanks between words have to be part of the
    // span texts.
    const std::vector<std::vector<Span>> lines = {
        {{"# ", Comment}, {pick("备份文档库", "back up your documents"), Comment}},
        {{"cd ", Function},
         {"~/Documents ", Plain},
         {"&& ", Keyword},
         {"tar ", Function},
         {"-czf ", Attr},
         {"\"Velto.tar.gz\" ", String},
         {"Velto.md", Plain}},
        {{"echo ", Function}, {"\"done\"", String}},
    };
    const bool numbers = x.t.flag("pre.numbers");
    const fw::Hsla c = x.page_color();
    auto block = fw::div()
                     .id("preview-code")
                     .w_full()
                     .flex_col()
                     .overflow_hidden()
                     .p_x(10)
                     .p_y(7)
                     .rounded(x.num("pre.radius") * x.s)
                     .bg(x.color("pre.bg", x.token(UiToken::code_bg)))
                     .border(1)
                     .border_color(x.color("pre.border", x.token(UiToken::code_border)))
                     .font_family(x.font("pre.font"))
                     .text_size(x.scaled("pre.size"))
                     .line_height(x.scaled("pre.line"))
                     .text_color(x.color("pre.color", x.token(UiToken::code_text)));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto line = fw::div().flex_row().whitespace_nowrap();
        if (numbers) {
            // The id uses the index from 0 and the label shows it plus 1. The fixed width keeps
            // the code of all lines aligned, and the number stays outside the styled text and its
            // runs.
            std::move(line).child(fw::div()
                                      .id(fw::ElementId("preview-line-number", static_cast<std::int64_t>(i)))
                                      .flex_none()
                                      .w(16)
                                      .mr(8)
                                      .text_color(x.color("pre.number-color", x.token(UiToken::code_line_number)))
                                      .child(std::to_string(i + 1)));
        }
        // One styled line, so the spaces between spans are kept.
        std::string text;
        std::vector<fw::TextRun> runs;
        for (const Span& span : lines[i]) {
            fw::TextRun run;
            // Run lengths count bytes, not characters, and together must cover the joined text
            // exactly: "echo " is 5 and the quoted word 6, for a text of 11. Each run and its text
            // must therefore be appended in the same pass.
            run.len = span.text.size();
            run.font.family = x.font("pre.font");
            run.color = span.kind == Plain ? c : x.color(KIND_KEYS[span.kind], c);
            runs.push_back(std::move(run));
            text += span.text;
        }
        std::move(line).child(fw::styled_text(std::move(text), std::move(runs)));
        std::move(block).child(std::move(line));
    }
    return block;
}

}  // namespace

std::size_t rule_marks(float length, float width, std::uint8_t style) {
    // An empty or negative size yields no marks, so paint_rule draws nothing, and the divisions
    // below work on positive sizes.
    if (length <= 0 || width <= 0) return 0;
    // n dots take n widths and n - 1 gaps, hence the count of steps after the first dot plus one.
    // Length 100 and width 1.5 give floor(98.5 / 4) = 24, plus 1 is 25, and the last dot ends at
    // 97.5.
    if (style == 0)
        return static_cast<std::size_t>(std::floor((length - width) / (width + DOT_GAP))) + (length >= width ? 1 : 0);
    // The first dash needs its full length, and each further one needs a whole step. Length 100
    // gives floor(96 / 8) + 1 = 13, the last dash running from 96 to 100; below 4 there is none.
    if (style == 2)
        return length >= DASH_LENGTH ? static_cast<std::size_t>(std::floor((length - DASH_LENGTH) / DASH_STEP)) + 1 : 0;
    // A solid rule is a single mark over the whole length, and so is any style byte other than 0
    // and 2; paint_rule branches the same way.
    return 1;
}

void paint_rule(fw::Bounds bounds, float width, fw::Hsla color, std::uint8_t style, fw::Window& window) {
    const float len = bounds.size.width;
    // Marks are laid from the left edge, and whatever length is left over stays blank at the
    // right. The thickness comes from width, not from the height of the bounds.
    const std::size_t marks = rule_marks(len, width, style);
    for (std::size_t i = 0; i < marks; ++i) {
        fw::Quad q;
        q.background = color;
        if (style == 0) {
            q.bounds = {{bounds.left() + i * (width + DOT_GAP), bounds.top()}, {width, width}};
            // A radius of half the side turns the square into a round dot.
            q.corner_radii = fw::Corners<float>::all(width / 2);
        } else if (style == 2) {
            q.bounds = {{bounds.left() + i * DASH_STEP, bounds.top()}, {DASH_LENGTH, width}};
        } else {
            q.bounds = {bounds.origin, {len, width}};
        }
        window.paint_quad(q);
    }
}

fw::AnyElement theme_preview(const themes::ThemeEntry& entry, float scale) {
    // An entry can come without a loaded theme; it gets an empty element, and the dereference
    // below relies on this check.
    if (!entry.theme) return fw::into_any(fw::div());
    const Sample x{*entry.theme, scale};
    const fw::Hsla page_bg = x.color("page.bg", x.token(UiToken::bg_body));
    // The same colour with alpha 0, so that the fade at the bottom changes only in opacity and
    // keeps the page's hue.
    fw::Hsla clear = page_bg;
    clear.a = 0;
    // The column may be wider than the scaled page by about a third, up to 760: a page width of
    // 700 at scale 0.5 gives 350 * 1.35 = 472.5.
    const float max_width = std::min(x.scaled("page.width") * 1.35f, 760.0f);
    auto content = fw::div()
                       .id("preview-content")
                       .w_full()
                       .max_w(max_width)
                       .min_w(0)
                       .overflow_hidden()
                       .p_x(32)
                       .pt(22)
                       .flex_col()
                       .gap(std::clamp(x.num("p.gap") * x.s, 4.0f, 9.0f))
                       .child(title(x))
                       .child(paragraph(x))
                       .child(callout(x))
                       .child(heading(x, 1, pick("五分钟上手", "Five minutes")))
                       .child(lists(x))
                       .child(quote(x))
                       .child(heading(x, 3, pick("最常用的快捷键", "Shortcuts to know")))
                       .child(table(x))
                       .child(rule(x))
                       .child(code_block(x));
    // The root clips content that is taller than the preview. The strip of 56 at the bottom is
    // positioned against the root, takes no room in the row, and is added after the content so
    // that it lies over it and fades the cut edge into the page background.
    return fw::into_any(fw::div()
                            .id("theme-preview")
                            .size_full()
                            .relative()
                            .flex_row()
                            .justify_center()
                            .items_start()
                            .bg(page_bg)
                            .font_family(x.font("page.font"))
                            .text_color(x.page_color())
                            .overflow_hidden()
                            .rounded(7)
                            .child(std::move(content))
                            .child(fw::div().absolute().left(0).right(0).bottom(0).h(56).rounded_b(7).bg(
                                fw::LinearGradient{180, clear, page_bg, 0, 1})));
}

}  // namespace velto::settings
