/*
 * Holds the tables behind the slash, insert and turn-into menus and the pure functions that
 * search, filter and measure them. A query goes through filter_slash_items, which returns indices
 * into SLASH_ITEMS by rank; slash_menu_rows drops and regroups them for the context; slash_layout
 * turns the result into pieces and heights. Those indices are the shared currency, so the order of
 * the table matters throughout. Hints are looked up by label in TURN_INTO_ROWS. Apart from the
 * random callout emoji and the search names folded on first use, results follow from the
 * arguments, the tables and the shortcut lookup.
 */
#include "src/editor/overlays/menus.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <uuid/uuid.h>

#include "core/codelang/codelang.hpp"
#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/overlays/swatches.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::menus {

namespace {

using namespace std::string_view_literals;

// Search aliases, with pinyin both in full and by initials. Prefixes need no entry of their own:
// "zheng" already matches "zhengwen". SlashItem keeps only a span over each array, so the arrays
// must have static storage.
constexpr std::array K_TEXT = {"正文"sv,   "文字"sv, "text"sv,  "zhengwen"sv, "zw"sv,
                               "wenben"sv, "wb"sv,   "wenzi"sv, "wz"sv};
constexpr std::array K_H1 = {"yijibiaoti"sv, "yjbt"sv, "大标题"sv, "标题1"sv, "heading1"sv, "header1"sv, "h1"sv};
constexpr std::array K_H2 = {"erjibiaoti"sv, "ejbt"sv, "中标题"sv, "标题2"sv, "heading2"sv, "header2"sv, "h2"sv};
constexpr std::array K_H3 = {"sanjibiaoti"sv, "sjbt"sv, "小标题"sv, "标题3"sv, "heading3"sv, "header3"sv, "h3"sv};
// "sjbt" is also an alias in K_H3, since both pinyin names shorten to the same initials; typing it
// finds both headings, level 3 first by table order.
constexpr std::array K_H4 = {"sijibiaoti"sv, "sjbt"sv, "标题4"sv, "heading4"sv, "header4"sv, "h4"sv};
constexpr std::array K_H5 = {"wujibiaoti"sv, "wjbt"sv, "标题5"sv, "heading5"sv, "header5"sv, "h5"sv};
constexpr std::array K_ORDERED = {"youxuliebiao"sv, "yxlb"sv, "numbered"sv, "ordered"sv, "list"sv};
constexpr std::array K_BULLET = {"wuxuliebiao"sv, "wxlb"sv, "bullet"sv, "unordered"sv, "list"sv};
constexpr std::array K_TODO = {"todo"sv, "renwu"sv, "rw"sv};
constexpr std::array K_CODE = {"code"sv, "daimakuai"sv, "dmk"sv};
constexpr std::array K_QUOTE = {"quote"sv, "yinyong"sv, "yy"sv, "cite"sv};
constexpr std::array K_CALLOUT = {"callout"sv, "gaoliangkuai"sv, "glk"sv, "highlight"sv};
constexpr std::array K_DIVIDER = {"分割线"sv, "divider"sv, "fengexian"sv, "fgx"sv, "line"sv};
constexpr std::array K_LINK = {"lianjie"sv, "lj"sv, "link"sv, "url"sv, "hyperlink"sv};
constexpr std::array K_IMAGE = {"image"sv, "tupian"sv, "tp"sv};
constexpr std::array K_FILE = {"视频"sv,  "文件"sv,   "附件"sv,      "shipinhuowenjian"sv,
                               "sphwj"sv, "shipin"sv, "wenjian"sv,   "fujian"sv,
                               "file"sv,  "video"sv,  "attachment"sv};
constexpr std::array K_TABLE = {"table"sv, "biaoge"sv, "bg"sv};
constexpr std::array K_COLUMNS = {"column"sv, "fenlan"sv, "fl"sv, "grid"sv, "buju"sv};
constexpr std::array K_FORMULA = {"gongshi"sv, "gs"sv, "latex"sv, "formula"sv, "equation"sv, "math"sv};
constexpr std::array K_BUTTON = {"按钮"sv, "anniu"sv, "an"sv, "button"sv};
constexpr std::array K_SUBPAGES = {"ziyemianliebiao"sv, "zymlb"sv,   "子页面"sv, "子文档"sv,
                                   "subpage"sv,         "catalog"sv, "mulu"sv};
constexpr std::array K_REMINDER = {"日期提醒"sv, "riqitixing"sv, "rqtx"sv, "reminder"sv, "tixing"sv, "date"sv};
constexpr std::array K_COUNTDOWN = {"倒计时"sv, "djs"sv, "timer"sv, "daojishi"sv, "countdown"sv};

using K = SlashKind;

model::BlockKind build_paragraph() { return model::BlockKind::Paragraph{}; }
// The level is a template argument because TurnIntoRow::build is a plain function pointer without
// parameters, so each level needs its own function.
template <std::uint8_t L>
model::BlockKind build_heading() {
    return model::BlockKind::Heading{L, false};
}
model::BlockKind build_numbered() { return model::BlockKind::Numbered{}; }
model::BlockKind build_bulleted() { return model::BlockKind::Bulleted{}; }
model::BlockKind build_todo() { return model::BlockKind::Todo{false}; }
model::BlockKind build_code() { return code_kind(model::PLAIN_TEXT_LANGUAGE); }
model::BlockKind build_quote() { return model::BlockKind::Quote{}; }
// Draws a new random emoji on every call, which a kind stored ready-made in the table could not
// do.
model::BlockKind build_callout() { return callout_kind(std::nullopt); }

// Every row's names and every group's search names, folded once.
struct FoldedNames {
    std::array<std::vector<std::string>, SLASH_ITEM_COUNT> rows;
    std::array<std::array<std::string, 4>, 4> groups;
};

// Built on the first search and then reused, so a keystroke only folds the query. Each row's title
// is stored both as written and as i18n::tr returns it with true, so either form can be typed.
const FoldedNames& folded_names() {
    static const FoldedNames names = [] {
        FoldedNames n;
        for (std::size_t i = 0; i < SLASH_ITEM_COUNT; ++i) {
            const SlashItem& item = SLASH_ITEMS[i];
            n.rows[i].push_back(utf8::fold_case(item.title));
            n.rows[i].push_back(utf8::fold_case(i18n::tr(item.title, true)));
            for (std::string_view k : item.keywords) n.rows[i].push_back(utf8::fold_case(k));
        }
        for (std::size_t g = 0; g < SLASH_GROUPS.size(); ++g)
            for (std::size_t k = 0; k < 4; ++k) n.groups[g][k] = utf8::fold_case(SLASH_GROUPS[g].names[k]);
        return n;
    }();
    return names;
}

// An empty q would match every name; filter_slash_items returns before it gets here with one.
template <class Names>
bool any_starts(const Names& names, std::string_view q) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(q); });
}
template <class Names>
bool any_contains(const Names& names, std::string_view q) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return n.find(q) != std::string::npos; });
}

std::optional<MenuHint> action_hint(std::string_view action, std::string_view default_hint,
                                    std::optional<std::string_view> markdown) {
    return MenuHint{std::string(shortcuts::shortcut_hint(action, default_hint)), markdown};
}

// Each label must equal a label in TURN_INTO_ROWS exactly, because slash_item_hint uses it as the
// lookup key; a mismatch would silently lose the hint.
constexpr std::array<std::string_view, 5> HEADING_LABELS = {"一级标题", "二级标题", "三级标题", "四级标题", "五级标题"};

// Width is 30 px a column plus 46, capped at 314: nine columns would give 316 and are cut to 314,
// five give 196. Entry 0 is the table and entry 1 the columns, the order size_variant relies on.
const std::array<SizeVariant, 2> SIZE_VARIANTS = {{
    {"插入支持富文本的表格", 9, 9, 24, 0, std::min(9.0f * 30 + 46, 314.0f), 348},
    {"选择栏数", 1, 5, 80, 1, std::min(5.0f * 30 + 46, 314.0f), 164},
}};

}  // namespace

// Group 0 must stay in front and fill exactly SLASH_GRID_ROWS rows, and the array order is also
// the order within a search rank. Task and callout are listed in groups 0 and 1 on purpose;
// slash_menu_rows decides which copies show.
const std::array<SlashItem, SLASH_ITEM_COUNT> SLASH_ITEMS = {{
    {"文本", "type", K_TEXT, 0, 0x336DF4, K::Text, 0},
    {"一级标题", "heading-1", K_H1, 0, 0x336DF4, K::Heading, 1},
    {"二级标题", "heading-2", K_H2, 0, 0x336DF4, K::Heading, 2},
    {"三级标题", "heading-3", K_H3, 0, 0x336DF4, K::Heading, 3},
    {"四级标题", "heading-4", K_H4, 0, 0x336DF4, K::Heading, 4},
    {"五级标题", "heading-5", K_H5, 0, 0x336DF4, K::Heading, 5},
    {"有序列表", "list-ordered", K_ORDERED, 0, 0x5B65F5, K::Numbered, 0},
    {"无序列表", "list", K_BULLET, 0, 0x5B65F5, K::Bulleted, 0},
    {"任务", "todo", K_TODO, 0, 0x5B65F5, K::Todo, 0},
    {"代码块", "braces", K_CODE, 0, 0x35BD4B, K::Code, 0},
    {"引用", "quote", K_QUOTE, 0, 0x336DF4, K::Quote, 0},
    {"高亮块", "callout", K_CALLOUT, 0, 0xFF811A, K::Callout, 0},
    {"分隔线", "divider", K_DIVIDER, 0, 0xFF811A, K::Divider, 0},
    {"链接", "link", K_LINK, 0, 0x336DF4, K::Link, 0},
    {"任务", "todo", K_TODO, 1, 0x5B65F5, K::Todo, 0},
    {"图片", "image", K_IMAGE, 1, 0xFFC60A, K::Image, 0},
    {"视频或文件", "paperclip", K_FILE, 1, 0x1295CA, K::File, 0},
    {"表格", "table", K_TABLE, 1, 0x2DBEAB, K::Table, 0},
    {"分栏", "columns-2", K_COLUMNS, 1, 0x5B65F5, K::Columns, 0},
    {"高亮块", "callout", K_CALLOUT, 1, 0xFF811A, K::Callout, 0},
    {"公式", "sigma", K_FORMULA, 1, 0x2B2F36, K::Formula, 0},
    {"按钮", "button", K_BUTTON, 1, 0x336DF4, K::Button, 0},
    {"子页面列表", "list-tree", K_SUBPAGES, 1, 0x336DF4, K::SubPageList, 0},
    {"日期提醒", "alarm-clock", K_REMINDER, 2, 0xFF811A, K::Reminder, 0},
    {"倒计时", "timer", K_COUNTDOWN, 3, 0xFF811A, K::Countdown, 0},
}};

// SlashItem::group is an index into this array, so reordering the groups means renumbering the
// items.
const std::array<SlashGroup, 4> SLASH_GROUPS = {{
    {"基础", {"基础", "basic", "jichu", "jc"}},
    {"常用", {"常用", "common", "changyong", "cy"}},
    {"团队协作", {"团队协作", "collaboration", "tuanduixiezuo", "tdxz"}},
    {"小应用", {"小应用", "miniapp", "xiaoyingyong", "xyy"}},
}};

// The result can be SLASH_ITEM_COUNT, one past the last row, so check it before indexing. Table,
// for example, is only in group 1, so asking with the default group gives 25.
std::size_t slash_row(SlashKind kind, std::uint8_t group) {
    for (std::size_t i = 0; i < SLASH_ITEM_COUNT; ++i)
        if (SLASH_ITEMS[i].kind == kind && SLASH_ITEMS[i].group == group) return i;
    return SLASH_ITEM_COUNT;
}

bool is_grid_row(std::size_t index) {
    return index < SLASH_ITEM_COUNT && SLASH_ITEMS[index].group == SLASH_BASIC_GROUP;
}

// Sorts matches into four buckets: own name starts with the query, group name starts with it, own
// name contains it, group name contains it. Among the keywords, "ordered" starts one of the
// numbered list's but only sits inside the bulleted list's "unordered", so the numbered list comes
// first.
std::vector<std::size_t> filter_slash_items(std::string_view query) {
    const std::string q = utf8::fold_case(utf8::trim_space(query));
    std::vector<std::size_t> out;
    out.reserve(SLASH_ITEM_COUNT);
    if (q.empty()) {
        for (std::size_t i = 0; i < SLASH_ITEM_COUNT; ++i) out.push_back(i);
        return out;
    }
    const FoldedNames& names = folded_names();
    std::array<std::vector<std::size_t>, 4> by_rank;
    for (std::size_t i = 0; i < SLASH_ITEM_COUNT; ++i) {
        const auto& own = names.rows[i];
        const auto& group = names.groups[SLASH_ITEMS[i].group];
        // The else-if chain puts a row in its best bucket only, so no index comes out twice.
        if (any_starts(own, q)) by_rank[0].push_back(i);
        else if (any_starts(group, q)) by_rank[1].push_back(i);
        else if (any_contains(own, q)) by_rank[2].push_back(i);
        else if (any_contains(group, q)) by_rank[3].push_back(i);
    }
    for (const auto& rank : by_rank) out.insert(out.end(), rank.begin(), rank.end());
    return out;
}

// Given all 25 rows, a list without the grid loses the basic task and callout and keeps 23. The
// grid loses the text row when the block is otherwise empty, or the basic task row when it is
// busy, and keeps 24 either way.
std::vector<std::size_t> slash_menu_rows(std::span<const std::size_t> matched, SlashContext context) {
    // The basic blocks' callout and task rows repeat rows of the next group
    // and show only in the grid.
    static const std::size_t text_row = slash_row(SlashKind::Text);
    static const std::size_t todo_row = slash_row(SlashKind::Todo);
    static const std::size_t callout_row = slash_row(SlashKind::Callout);
    std::vector<std::size_t> kept;
    kept.reserve(matched.size());
    for (std::size_t row : matched) {
        // Indices past the table are dropped here, because the code below and slash_layout index
        // SLASH_ITEMS without a check.
        if (row >= SLASH_ITEM_COUNT) continue;
        bool keep = true;
        if (row == callout_row) keep = context.grid;
        else if (row == todo_row) keep = context.grid && !context.busy;
        // Turning a block with text into text changes nothing.
        else if (row == text_row) keep = !context.grid || context.busy;
        if (keep) kept.push_back(row);
    }
    // Search ranks can interleave groups, while slash_layout starts a header at each change of
    // group. Collecting the groups in order of first appearance and then gathering their rows
    // gives one header per group: rows 17, 6, 14 (groups 1, 0, 1) become 17, 14, 6.
    std::vector<std::uint8_t> order;
    for (std::size_t row : kept) {
        const std::uint8_t g = SLASH_ITEMS[row].group;
        if (std::find(order.begin(), order.end(), g) == order.end()) order.push_back(g);
    }
    std::vector<std::size_t> out;
    out.reserve(kept.size());
    for (std::uint8_t g : order)
        for (std::size_t row : kept)
            if (SLASH_ITEMS[row].group == g) out.push_back(row);
    return out;
}

// ---- turn-into choices

const std::array<TurnIntoRow, 12> TURN_INTO_ROWS = {{
    {"正文", "editor::TurnText", "type", "正文", build_paragraph, "⌘ + ⌥ + 0", std::nullopt},
    {"一级标题", "editor::TurnH1", "heading-1", "一级标题", build_heading<1>, "⌘ + ⌥ + 1", "# 空格"},
    {"二级标题", "editor::TurnH2", "heading-2", "二级标题", build_heading<2>, "⌘ + ⌥ + 2", "## 空格"},
    {"三级标题", "editor::TurnH3", "heading-3", "三级标题", build_heading<3>, "⌘ + ⌥ + 3", "### 空格"},
    {"四级标题", "editor::TurnH4", "heading-4", "四级标题", build_heading<4>, "⌘ + ⌥ + 4", "#### 空格"},
    {"五级标题", "editor::TurnH5", "heading-5", "五级标题", build_heading<5>, "⌘ + ⌥ + 5", "##### 空格"},
    {"有序列表", "editor::TurnOrdered", "list-ordered", "有序列表", build_numbered, "⌘ + Shift + 7", "1. 空格"},
    {"无序列表", "editor::TurnBullet", "list", "无序列表", build_bulleted, "⌘ + Shift + 8", "- 空格 或 * 空格"},
    {"任务", "editor::TurnTodo", "todo", "任务列表", build_todo, "⌘ + ⌥ + T", "[] 空格"},
    {"代码块", "editor::TurnCode", "braces", "代码块", build_code, "⌘ + ⌥ + C", "``` 空格 或 ``` 代码语言 空格"},
    {"引用", "editor::TurnQuote", "quote", "引用", build_quote, "⌘ + Shift + >", "> 空格"},
    {"高亮块", "", "callout", "高亮块", build_callout, std::nullopt, std::nullopt},
}};

// Kinds not named here fall to None, for which turn_into_rows_for returns an empty list; a new
// kind that can be converted needs a case.
TurnIntoMode turn_into_mode(model::BlockTag kind) {
    using T = model::BlockTag;
    switch (kind) {
    case T::Paragraph:
    case T::Heading:
    case T::Bulleted:
    case T::Numbered:
    case T::Todo:
    case T::Quote: return TurnIntoMode::All;
    case T::Code: return TurnIntoMode::Code;
    case T::Callout: return TurnIntoMode::Callout;
    default: return TurnIntoMode::None;
    }
}

// Returns pointers into rows, so the caller's table must outlive the result. From the 12 entries
// of TURN_INTO_ROWS, All keeps 12, Code 11 and Callout 10. The exclusions compare labels, so
// renaming a label there means changing it here too.
std::vector<const TurnIntoRow*> turn_into_rows_for(std::span<const TurnIntoRow> rows, TurnIntoMode mode) {
    std::vector<const TurnIntoRow*> out;
    if (mode == TurnIntoMode::None) return out;
    for (const TurnIntoRow& row : rows) {
        if (mode == TurnIntoMode::Code && row.label == "高亮块") continue;
        if (mode == TurnIntoMode::Callout && (row.label == "代码块" || row.label == "引用")) continue;
        out.push_back(&row);
    }
    return out;
}

// A known label without shortcut or Markdown, such as the callout's, still gives a MenuHint with
// both fields empty; nullopt means the label is unknown.
std::optional<MenuHint> turn_into_hint(std::string_view label) {
    for (const TurnIntoRow& row : TURN_INTO_ROWS) {
        if (row.label != label) continue;
        MenuHint out{std::nullopt, row.markdown};
        if (row.default_hint) out.hint = std::string(shortcuts::shortcut_hint(row.action, *row.default_hint));
        return out;
    }
    return std::nullopt;
}

std::optional<MenuHint> slash_item_hint(SlashKind kind, std::uint8_t level) {
    switch (kind) {
    case K::Text: return action_hint("editor::TurnText", "⌘ + ⌥ + 0", std::nullopt);
    // The clamp keeps the index within the five labels: level 0 reads as heading 1 and level 9 as
    // heading 5.
    case K::Heading: return turn_into_hint(HEADING_LABELS[std::clamp<std::uint8_t>(level, 1, 5) - 1]);
    case K::Numbered: return turn_into_hint("有序列表");
    case K::Bulleted: return turn_into_hint("无序列表");
    case K::Code: return action_hint("editor::TurnCode", "⌘ + ⌥ + C", "``` 空格 或 ``` 代码语言 空格");
    case K::Quote: return action_hint("editor::TurnQuote", "⌘ + Shift + >", "> 空格");
    case K::Divider: return action_hint("editor::InsertDivider", "⌘ + ⌥ + S", "---");
    case K::Link: return action_hint("editor::Link", "⌘ + K", std::nullopt);
    default: return std::nullopt;
    }
}

std::string hint_tooltip_text(std::string_view label, const std::optional<MenuHint>& hint) {
    if (!hint) return ui::tooltip_text(label, std::nullopt, std::nullopt);
    // The view points into hint's own string, which stays alive for the length of the call.
    return ui::tooltip_text(label, hint->hint ? std::optional<std::string_view>(*hint->hint) : std::nullopt,
                            hint->markdown);
}

// ---- kinds built for new blocks

const std::array<std::string_view, 30> CALLOUT_DEFAULT_EMOJI = {
    "💡", "👍",    "🌟", "🎉", "📌", "📚",       "✏️",  "✍️",  "❤️", "📍",    "🥖", "⚽", "🎹", "🎼",    "⛱️",
    "🎨", "🥇", "🏆", "🎁", "🌅", "🏕️", "🏖️", "🏝️", "🚅",      "🥛", "🌰",    "🍰", "🍞", "🦄", "🐵",
};

std::array<std::uint8_t, 16> random_uuid_bytes() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), uuid, bytes.size());
    return bytes;
}

// Shifts the bytes in one at a time, first byte highest, into a 128-bit value. With count 30,
// fifteen zero bytes and a final 31 give 31 % 30 = 1, the second entry. A count of 0 would divide
// by zero.
std::size_t random_index(const std::array<std::uint8_t, 16>& random, std::size_t count) {
    unsigned __int128 value = 0;
    for (std::uint8_t b : random) value = (value << 8) | b;
    return static_cast<std::size_t>(value % count);
}

std::string_view callout_emoji_for(const std::array<std::uint8_t, 16>& random) {
    return CALLOUT_DEFAULT_EMOJI[random_index(random, CALLOUT_DEFAULT_EMOJI.size())];
}

// Only nullopt asks for a random emoji; an empty string counts as given and is kept.
model::BlockKind callout_kind(std::optional<std::string_view> emoji) {
    model::BlockKind::Callout callout;
    if (emoji) {
        callout.emoji = std::string(*emoji);
    } else {
        callout.emoji = std::string(callout_emoji_for(random_uuid_bytes()));
    }
    callout.background = model::ColorName("light-orange");
    callout.border = model::ColorName("orange");
    return callout;
}

model::BlockKind code_kind(std::string_view language) {
    return model::BlockKind::Code{false, std::string(language), std::nullopt};
}

// ---- the slash menu's geometry

bool has_submenu(std::size_t index, bool typed) {
    if (index >= SLASH_ITEM_COUNT) return false;
    const SlashKind kind = SLASH_ITEMS[index].kind;
    if (kind == SlashKind::Button) return true;
    return !typed && (kind == SlashKind::Table || kind == SlashKind::Columns);
}

// Walks the rows once, adding pieces and summing their heights, so the height always fits the
// pieces. Needs valid indices with each group's rows together, as slash_menu_rows returns them.
// highlighted is a position in rows, not an index into SLASH_ITEMS.
SlashLayout slash_layout(std::span<const std::size_t> rows, bool grid, std::size_t highlighted, bool typed) {
    SlashLayout out;
    float h = 16;
    std::optional<std::uint8_t> group;
    bool in_grid = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t index = rows[i];
        const std::uint8_t g = SLASH_ITEMS[index].group;
        // group starts empty, and an empty optional differs from any value, so the first row gets
        // a header too.
        if (g != group) {
            group = g;
            in_grid = false;
            out.pieces.push_back({SlashPiece::Header, g, 0});
            h += 32;
            if (grid && is_grid_row(index)) {
                // Counts the whole run of basic rows at once; in_grid then makes the loop skip
                // those rows, so they don't appear again as single rows.
                std::size_t n = 0;
                while (i + n < rows.size() && is_grid_row(rows[i + n])) ++n;
                // Six cells to a line, rounded up: 13 items give (13 + 5) / 6 = 3 lines, so the
                // grid adds 24 * 3 + 12 * 2 + 8 = 104.
                const float r = static_cast<float>((n + 5) / 6);
                h += 24 * r + 12 * std::max(r - 1, 0.0f) + 8;
                out.pieces.push_back({SlashPiece::Grid, i, n});
                in_grid = true;
            }
        }
        if (in_grid && is_grid_row(index)) continue;
        in_grid = false;
        // Read before this row's height is added, so it is the row's top. The sum starts at 16, of
        // which 8 is taken off here: a first row under a single header gets 16 + 32 - 8 = 40.
        if (i == highlighted && has_submenu(index, typed)) out.submenu_row_top = h - 8;
        out.pieces.push_back({SlashPiece::Row, i, 1});
        h += SLASH_ROW_HEIGHT;
    }
    // Without rows the loop adds no header, only this one placeholder of a row's height, for a
    // total of 48.
    if (rows.empty()) {
        out.pieces.push_back({SlashPiece::Empty, 0, 0});
        h += SLASH_ROW_HEIGHT;
    }
    out.content_height = h;
    out.visible_height = std::min(h, SLASH_LIST_MAX_HEIGHT);
    return out;
}

// The thumb's length is the visible share of the track, at least 20 px, and its travel leaves 2 px
// free at each end. For visible 349, content 698 and scroll -349, the height is 172.5 and the top
// 174.5, so it ends at 347. content must be above zero; when nothing scrolls the thumb stays at
// the top.
Thumb slash_thumb(float visible, float content, float scroll) {
    const float t = std::max(visible * (visible - 4) / content, 20.0f);
    const float range = content - visible;
    const float f = range > 0 ? std::clamp(-scroll / range, 0.0f, 1.0f) : 0.0f;
    return {f * (visible - 4 - t) + 2, t};
}

// Exactly 240 px of room still opens downwards: in an 800 px viewport, an anchor bottom of 560
// opens down and 561 opens up.
bool opens_upward(float viewport_height, float anchor_bottom) {
    return viewport_height - anchor_bottom < SLASH_MIN_ROOM_BELOW;
}

float insert_below_offset(std::optional<model::BlockTag> kind) {
    // The block menu opens 4 px below the handle; the submenu stands level
    // with its "在下方添加" row.
    return kind ? overlays::add_row_top(*kind) + 4 : 4;
}

// Pulls the menu up until its bottom clears the viewport's edge by 10 px. The outer max wins over
// that: in a 300 px viewport a 349 px list would start at -59, so it starts at 8 and runs over the
// bottom instead of losing its top.
float insert_below_top(float preferred, float visible, float viewport_height) {
    return std::max(std::min(preferred, viewport_height - 8 - visible - 2), 8.0f);
}

// Centres the submenu on the row, 16 being half of SLASH_ROW_HEIGHT, then applies the same kind of
// limits as insert_below_top. With menu_top 100, row_top 40, no scroll and height 112 it prefers
// 101. scroll is zero or negative, so it is added.
float submenu_top(float menu_top, float row_top, float scroll, float height, float viewport_height) {
    const float preferred = menu_top + 1 + row_top + scroll + 16 - height / 2;
    return std::max(std::min(preferred, viewport_height - 8 - height), 8.0f);
}

// ---- the size picker

const SizeVariant& size_variant(SlashKind kind) { return SIZE_VARIANTS[kind == K::Columns ? 1 : 0]; }

// hover holds counts, rows first and columns second. The table's minimum is 0, so one cell is
// enough; the column picker's is 1, so (1, 1) marks nothing and (1, 2) does.
bool size_marked(const SizeVariant& v, std::pair<std::uint32_t, std::uint32_t> hover) {
    return hover.first > v.minimum || hover.second > v.minimum;
}

// Columns are printed before rows, the reverse of the pair's order: a hover of (2, 3) reads "3 x
// 2" for a table and "3" for columns.
std::string size_count_text(SlashKind kind, std::pair<std::uint32_t, std::uint32_t> hover) {
    if (kind == K::Columns) return fmt::format("{}", hover.second);
    return fmt::format("{} x {}", hover.second, hover.first);
}

// row and column count from 0 while hover holds counts, hence the strict comparisons. In the
// column picker with hover (1, 3), cell 0 is Fixed, 1 and 2 are Marked, 3 and 4 Plain. A table has
// no Fixed cells, its minimum being 0.
CellLook size_cell_look(const SizeVariant& v, std::pair<std::uint32_t, std::uint32_t> hover, std::uint32_t row,
                        std::uint32_t column) {
    if (row < v.minimum && column < v.minimum) return CellLook::Fixed;
    if (size_marked(v, hover) && row < hover.first && column < hover.second) return CellLook::Marked;
    return CellLook::Plain;
}

// ---- the button type menu

const std::array<ButtonTypeRow, 2> BUTTON_TYPE_ROWS = {{
    {model::ButtonAction::OpenLink, "button-link", "打开超链接"},
    {model::ButtonAction::DuplicatePage, "copy", "创建副本"},
}};

}  // namespace velto::menus
