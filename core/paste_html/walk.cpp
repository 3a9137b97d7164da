#include <gumbo.h>
#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <iterator>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/paste_html/detail.hpp"
#include "core/utf8/utf8.hpp"
#include "core/paste_markdown/paste_markdown.hpp"

namespace velto::paste {

using detail::children_of;
using detail::is_element;
using detail::is_text_node;
using detail::ascii_lower;

bool detail::is_dropped_name(std::string_view name) {
    static const detail::NameSet DROPPED = {"head",   "meta",   "link",   "math",     "svg",      "map",    "area",
                                            "title",  "style",  "script", "noscript", "template", "iframe", "object",
                                            "embed",  "video",  "audio",  "source",   "track",    "canvas", "input",
                                            "button", "select", "option", "textarea"};
    return DROPPED.contains(name);
}

namespace {

using detail::is_dropped_name;

// Freed pieces are poisoned under the address sanitizer, so a read after free
// in the parser is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VELTO_POISON(p, n) __asan_poison_memory_region((p), (n))
#define VELTO_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define VELTO_POISON(p, n) ((void)0)
#define VELTO_UNPOISON(p, n) ((void)0)
#endif

// Slabs of memory the arenas of one paste take and give back: a piece
// parsed after another reuses the pages the earlier one touched, where a
// fresh mapping would cost a page fault per page again. They are unmapped
// when the paste is done.
class SlabPool {
public:
    struct Slab {
        void* data = nullptr;
        std::size_t size = 0;
    };
    SlabPool() = default;
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;
    ~SlabPool() {
        for (const Slab& slab : free_) unmap(slab);
    }

    // A slab of at least `need` bytes: the largest free one when it is
    // large enough, else a new one of `size` bytes.
    std::optional<Slab> take(std::size_t need, std::size_t size) {
        {
            std::lock_guard hold(lock_);
            auto largest = std::max_element(free_.begin(), free_.end(),
                                            [](const Slab& a, const Slab& b) { return a.size < b.size; });
            if (largest != free_.end() && largest->size >= need) {
                const Slab slab = *largest;
                *largest = free_.back();
                free_.pop_back();
                return slab;
            }
        }
        return map(size);
    }
    static std::optional<Slab> map(std::size_t size) {
        void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) return std::nullopt;
        detail::advise_large_pages(data, size);
        return Slab{data, size};
    }
    void give(const Slab& slab) {
        VELTO_POISON(slab.data, slab.size);
        std::lock_guard hold(lock_);
        free_.push_back(slab);
    }
    static void unmap(const Slab& slab) {
        VELTO_UNPOISON(slab.data, slab.size);  // the next mapping may land here
        munmap(slab.data, slab.size);
    }

private:
    std::mutex lock_;
    std::vector<Slab> free_;
};

// The parser's own allocator. Gumbo frees its tree recursively, which a
// deeply nested paste would turn into a stack overflow, and it makes millions
// of small allocations and frees (growing vectors by copying) that bring the
// C library's allocator to a crawl on large pastes. Pieces here come in fixed
// size classes carved from large slabs; a freed piece is reused by the next
// request of its class, and everything goes at once when the piece is done,
// its slabs back to the pool when there is one.
class GumboArena {
public:
    // `input` is the size of the HTML parsed: a small paste maps a small
    // first slab, so that it touches few pages.
    explicit GumboArena(std::size_t input, SlabPool* pool = nullptr) : pool_(pool) {
        const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(input, 1) * 16);
        first_slab_ = std::clamp(wanted, MIN_SLAB, FIRST_SLAB);
    }
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;
    ~GumboArena() {
        for (const SlabPool::Slab& slab : slabs_) {
            if (pool_) pool_->give(slab);
            else SlabPool::unmap(slab);
        }
        for (Header* big : big_) std::free(big);
    }

    static void* allocate(void* self, size_t size) { return static_cast<GumboArena*>(self)->take(size); }
    static void release(void* self, void* p) {
        if (p) static_cast<GumboArena*>(self)->give_back(static_cast<Header*>(p) - 1);
    }

private:
    // Placed before each piece; `link` chains free pieces of a class, and for
    // a piece of its own allocation it holds its place in `big_`.
    struct alignas(std::max_align_t) Header {
        std::size_t size_class = 0;
        std::size_t link = 0;
    };
    static constexpr std::size_t STEP = sizeof(Header);
    // Classes step by 16 bytes up to 4 KB, then by powers of two up to 256 KB;
    // larger pieces are allocated on their own.
    static constexpr std::size_t FINE_LIMIT = 4096;
    static constexpr std::size_t FINE_CLASSES = FINE_LIMIT / STEP;
    static constexpr std::size_t COARSE_CLASSES = 6;  // 8 KB … 256 KB
    static constexpr std::size_t CLASSES = FINE_CLASSES + COARSE_CLASSES;
    static constexpr std::size_t BIG = CLASSES;
    // The first slab is of 64 KB to 2 MB by the input's size, the next of
    // 2 MB, and each one after doubles up to 64 MB, so a large paste maps
    // few of them.
    static constexpr std::size_t MIN_SLAB = std::size_t{64} << 10;
    static constexpr std::size_t FIRST_SLAB = std::size_t{2} << 20;
    static constexpr std::size_t LAST_SLAB = std::size_t{64} << 20;

    static std::size_t class_of(std::size_t bytes) {
        if (bytes <= FINE_LIMIT) return (bytes + STEP - 1) / STEP - 1;
        std::size_t size = FINE_LIMIT * 2;
        for (std::size_t c = FINE_CLASSES; c < CLASSES; ++c, size *= 2)
            if (bytes <= size) return c;
        return BIG;
    }
    static std::size_t class_bytes(std::size_t c) {
        return c < FINE_CLASSES ? (c + 1) * STEP : FINE_LIMIT << (c - FINE_CLASSES + 1);
    }

    void* take(std::size_t size) {
        if (size > SIZE_MAX / 2) return nullptr;
        const std::size_t bytes = sizeof(Header) + size;
        const std::size_t c = class_of(bytes);
        Header* header = nullptr;
        if (c == BIG) {
            header = static_cast<Header*>(std::malloc(bytes));
            if (!header) return nullptr;
            header->link = big_.size();
            big_.push_back(header);
        } else if (free_[c]) {
            header = free_[c];
            free_[c] = reinterpret_cast<Header*>(header->link);
        } else {
            const std::size_t need = class_bytes(c);
            if (left_ < need && !add_slab(need)) return nullptr;
            header = reinterpret_cast<Header*>(next_);
            VELTO_UNPOISON(header, sizeof(Header));  // a slab given back is poisoned whole
            next_ += need;
            left_ -= need;
        }
        header->size_class = c;
        VELTO_UNPOISON(header + 1, size);
        return header + 1;
    }

    bool add_slab(std::size_t need) {
        // Past the first, slabs fill whole large pages.
        const std::size_t size =
            slabs_.empty() ? first_slab_ : std::clamp(slabs_.back().size * 2, FIRST_SLAB, LAST_SLAB);
        std::optional<SlabPool::Slab> slab;
        if (pool_) slab = pool_->take(std::max(need, size / 2), std::max(need, size));
        else slab = SlabPool::map(std::max(need, size));
        if (!slab) return false;
        slabs_.push_back(*slab);
        next_ = static_cast<char*>(slab->data);
        left_ = slab->size;
        return true;
    }

    void give_back(Header* header) {
        if (header->size_class == BIG) {
            Header* last = big_.back();
            last->link = header->link;
            big_[header->link] = last;
            big_.pop_back();
            std::free(header);
            return;
        }
        header->link = reinterpret_cast<std::size_t>(free_[header->size_class]);
        free_[header->size_class] = header;
        VELTO_POISON(header + 1, class_bytes(header->size_class) - sizeof(Header));
    }

    SlabPool* pool_ = nullptr;
    std::size_t first_slab_ = FIRST_SLAB;
    std::array<Header*, CLASSES> free_{};
    std::vector<SlabPool::Slab> slabs_;
    std::vector<Header*> big_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

#undef VELTO_POISON
#undef VELTO_UNPOISON

bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_container_name(std::string_view name) {
    static const detail::NameSet CONTAINERS = {
        "p",     "div",      "section",    "article", "header",  "footer", "main",   "aside",
        "nav",   "figure",   "figcaption", "center",  "address", "dl",     "dt",     "dd",
        "form",  "fieldset", "legend",     "details", "summary", "hgroup", "html",   "body",
        "tbody", "thead",    "tfoot",      "tr",      "td",      "th",     "caption"};
    return CONTAINERS.contains(name);
}

bool is_hidden(std::span<const StyleDeclaration> declarations) {
    for (const auto& d : declarations) {
        if (d.property == "visibility" && d.value == "hidden") return true;
        if (d.property == "display" && d.value.starts_with("none")) return true;
    }
    return false;
}

model::Block make_block(model::BlockKind kind, model::RichText text = {},
                        model::Alignment align = model::Alignment::Left) {
    model::Block block = model::Block::of_kind(std::move(kind));
    block.text = std::move(text);
    block.align = align;
    return block;
}

// A paragraph made in its place at the end of `out`, as make_block makes
// it: the walk of a large paste makes one for nearly every text. Every
// paragraph of the walk is made here.
void add_paragraph(std::vector<model::Block>& out, model::RichText text, model::Alignment align) {
    model::Block& block = out.emplace_back();
    block.id = model::next_block_id();
    block.text = std::move(text);
    block.align = align;
}

// Past the depth limit the subtree's text is collected without recursion, so
// the content stays while the nesting goes.
void append_flattened(const HtmlNode* node, const PasteStyle& style, model::RichText& current) {
    model::TextStyle run = style.run_style();
    std::vector<const HtmlNode*> stack{node};
    while (!stack.empty()) {
        const HtmlNode* at = stack.back();
        stack.pop_back();
        if (is_text_node(at)) {
            append_text(current, detail::ParserText(at).view(), run);
            continue;
        }
        const std::string name_text = element_name(at);
        const std::string_view name = name_text;
        if (is_dropped_name(name)) continue;
        if (name == "br") {
            trim_trailing_spaces(current);
            current.push_styled("\n", run);
            continue;
        }
        detail::push_children(stack, at);
    }
}

void walk_element(const HtmlNode* node, const PasteStyle& style, std::vector<model::Block>& out,
                  model::RichText& current, std::size_t depth);

}  // namespace

model::Alignment alignment_of(std::uint8_t align) {
    if (align == 1) return model::Alignment::Center;
    if (align == 2) return model::Alignment::Right;
    return model::Alignment::Left;
}

std::string element_name(const HtmlNode* node) {
    if (!is_element(node)) return {};
    const GumboElement& element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece original = element.original_tag;
    if (!original.data || original.length == 0) return {};
    gumbo_tag_from_original_text(&original);
    return ascii_lower(std::string_view(original.data, original.length));
}

std::optional<std::string> attribute(const HtmlNode* node, std::string_view name) { return html_attribute(node, name); }

bool has_class(const HtmlNode* node, std::string_view token) {
    auto classes = detail::raw_attribute(node, "class");
    return classes && detail::has_class_token(*classes, token);
}

namespace {

// The first element in pre-order, the node itself first, that `match` accepts;
// an explicit stack, so deep trees cost no call stack.
template <typename Match>
const HtmlNode* first_element(const HtmlNode* node, Match match) {
    std::vector<const HtmlNode*> stack{node};
    while (!stack.empty()) {
        const HtmlNode* at = stack.back();
        stack.pop_back();
        if (is_element(at) && match(at)) return at;
        detail::push_children(stack, at);
    }
    return nullptr;
}

}  // namespace

const HtmlNode* find_element(const HtmlNode* node, std::string_view name) {
    return first_element(node, [&](const HtmlNode* at) { return element_name(at) == name; });
}

void append_text(model::RichText& current, std::string_view text, const model::TextStyle& style) {
    bool at_space = current.text.empty() || current.text.back() == ' ' || current.text.back() == '\n';
    std::string collected;
    collected.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (is_html_space(c)) {
            if (!at_space) {
                collected.push_back(' ');
                at_space = true;
            }
            continue;
        }
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            collected.push_back(' ');
            ++i;
        } else {
            collected.push_back(c);
        }
        at_space = false;
    }
    current.push_styled(collected, style);
}

void trim_trailing_spaces(model::RichText& current) {
    while (!current.text.empty() && current.text.back() == ' ') {
        current.text.pop_back();
        while (!current.runs.empty() && current.runs.back().len == 0) current.runs.pop_back();
        if (!current.runs.empty() && --current.runs.back().len == 0) current.runs.pop_back();
    }
}

void flush_paragraphs(model::RichText& current, std::uint8_t align, std::vector<model::Block>& out) {
    model::RichText taken = std::exchange(current, model::RichText{});
    const std::string& text = taken.text;
    std::size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\n')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\n')) --end;
    if (start == end) return;
    model::Alignment alignment = alignment_of(align);
    // The common case, one line with nothing to trim, moves without a copy.
    if (start == 0 && end == text.size() && text.find('\n') == std::string::npos) {
        add_paragraph(out, std::move(taken), alignment);
        return;
    }
    std::size_t piece = start;
    while (true) {
        std::size_t line_end = text.find('\n', piece);
        if (line_end == std::string::npos || line_end > end) line_end = end;
        add_paragraph(out, taken.slice(piece, line_end), alignment);
        if (line_end >= end) break;
        piece = line_end + 1;
    }
}

std::uint8_t element_alignment(const HtmlNode* node, std::span<const StyleDeclaration> declarations) {
    std::optional<std::string> value;
    for (const auto& d : declarations)
        if (d.property == "text-align") {
            value = d.value;
            break;
        }
    if (!value) value = html_attribute(node, "align");
    if (!value) return ALIGN_UNSET;
    std::string v = ascii_lower(trim_space(*value));
    if (v == "left" || v == "start" || v == "justify") return 0;
    if (v == "center" || v == "-webkit-center") return 1;
    if (v == "right" || v == "end" || v == "-webkit-right") return 2;
    return ALIGN_UNSET;
}

std::optional<float> font_size_px(std::span<const StyleDeclaration> declarations) {
    for (const auto& d : declarations) {
        if (d.property != "font-size") continue;
        const std::string& v = d.value;
        if (v.size() < 2) return std::nullopt;
        bool px = v.ends_with("px"), pt = v.ends_with("pt");
        if (!px && !pt) return std::nullopt;
        auto value = detail::read_float(std::string_view(v).substr(0, v.size() - 2));
        if (!value) return std::nullopt;
        return pt ? *value * 4.0f / 3.0f : *value;
    }
    return std::nullopt;
}

void walk_node(const HtmlNode* node, const PasteStyle& style, std::vector<model::Block>& out, model::RichText& current,
               std::size_t depth) {
    if (!node) return;
    if (is_text_node(node)) {
        append_text(current, detail::ParserText(node).view(), style.run_style());
        return;
    }
    if (is_element(node)) {
        if (depth >= MAX_HTML_DEPTH) {
            append_flattened(node, style, current);
            return;
        }
        walk_element(node, style, out, current, depth);
        return;
    }
    if (const GumboVector* children = children_of(node))
        for (unsigned i = 0; i < children->length; ++i)
            walk_node(static_cast<const HtmlNode*>(children->data[i]), style, out, current, depth);
}

namespace {

// The children of an element, or of the parts of one cut between pieces, in
// order, as one run of text.
void walk_children_of(std::span<const HtmlNode* const> parts, const PasteStyle& style, std::vector<model::Block>& out,
                      std::size_t depth) {
    model::RichText current;
    for (const HtmlNode* node : parts)
        if (const GumboVector* children = children_of(node))
            for (unsigned i = 0; i < children->length; ++i)
                walk_node(static_cast<const HtmlNode*>(children->data[i]), style, out, current, depth + 1);
    flush_paragraphs(current, style.align, out);
}

}  // namespace

void walk_children(const HtmlNode* node, const PasteStyle& style, std::vector<model::Block>& out, std::size_t depth) {
    walk_children_of(std::span<const HtmlNode* const>(&node, 1), style, out, depth);
}

namespace {

void walk_inline_children(const HtmlNode* node, const PasteStyle& style, std::vector<model::Block>& out,
                          model::RichText& current, std::size_t depth) {
    if (const GumboVector* children = children_of(node))
        for (unsigned i = 0; i < children->length; ++i)
            walk_node(static_cast<const HtmlNode*>(children->data[i]), style, out, current, depth + 1);
}

void heading(const HtmlNode* node, const PasteStyle& block_style, std::uint8_t level, std::vector<model::Block>& out,
             std::size_t depth) {
    std::vector<model::Block> collected;
    walk_children(node, block_style, collected, depth);
    model::RichText text;
    bool first = true;
    for (const auto& block : collected) {
        if (!block.is_text()) continue;
        if (!first) text.push_styled("\n", model::TextStyle{});
        first = false;
        text.append(block.text);
    }
    if (!text.is_empty())
        out.push_back(
            make_block(model::BlockKind::Heading{level, false}, std::move(text), alignment_of(block_style.align)));
    for (auto& block : collected)
        if (!block.is_text()) out.push_back(std::move(block));
}

void pre_element(const HtmlNode* node, const PasteStyle& style, const PasteStyle& block_style,
                 std::vector<model::Block>& out) {
    if (code_language(node) || find_element(node, "code")) {
        out.push_back(code_block(node));
        return;
    }
    std::string text;
    code_text(node, text);
    text = utf8::line_feeds_only(text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    model::TextStyle run = style.run_style();
    model::Alignment alignment = alignment_of(block_style.align);
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        for (char& c : line)
            if (c == '\t') c = ' ';
        model::RichText rich;
        rich.push_styled(line, run);
        add_paragraph(out, std::move(rich), alignment);
        if (end >= text.size()) break;
        start = end + 1;
    }
}

void callout(const HtmlNode* node, std::span<const StyleDeclaration> declarations, const PasteStyle& block_style,
             std::vector<model::Block>& out, std::size_t depth) {
    model::BlockKind::Callout kind;
    for (const auto& d : declarations)
        if (d.property == "background-color") {
            if (auto colour = parse_css_color(d.value))
                kind.background = nearest_colour_name(*colour, CALLOUT_FILL_NAMES, &model::fill_colour);
            break;
        }
    for (const auto& d : declarations)
        if (d.property == "border-color") {
            if (auto colour = parse_css_color(d.value))
                kind.border = nearest_colour_name(*colour, BORDER_COLOR_NAMES, &model::border_colour);
            break;
        }
    kind.emoji = "💡";
    const HtmlNode* parent = node->parent;
    if (is_element(parent))
        if (auto id = emoji_id_attribute(parent))
            if (auto emoji = emoji_for_name(*id)) kind.emoji = *emoji;
    std::vector<model::Block> content;
    walk_children(node, block_style, content, depth);
    if (content.empty()) content.push_back(model::Block::paragraph(""));
    model::Block block = make_block(std::move(kind));
    block.children = model::BlockList(std::move(content));
    out.push_back(std::move(block));
}

void walk_table_parts(std::span<const HtmlNode* const> parts, const PasteStyle& block_style,
                      std::vector<model::Block>& out, std::size_t depth) {
    // A caption has no place in the model's table: it stays as text before it.
    model::RichText current;
    for (const HtmlNode* part : parts)
        for (const HtmlNode* child : detail::child_nodes(part))
            if (detail::tag_of(child) == GUMBO_TAG_CAPTION) walk_node(child, block_style, out, current, depth + 1);
    // The table's place is held while the content of cells past the column
    // limit is appended after it, so that a large table's many blocks move once.
    const std::size_t at = out.size();
    out.emplace_back();
    std::optional<model::Block> table = table_block(parts, block_style.align, depth, &out);
    if (table) out[at] = std::move(*table);
    else out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
}

// What an element's own attributes make of the style its blocks take; none
// when they hide it.
struct ElementStyle {
    std::vector<StyleDeclaration> declarations;
    PasteStyle block;
    bool classes = false;
};

std::optional<ElementStyle> element_style(const HtmlNode* node, const PasteStyle& style) {
    const detail::WalkedAttributes attributes(node);
    ElementStyle out{{}, style, attributes.classes};
    if (attributes.style) out.declarations = style_declarations(node);
    if (is_hidden(out.declarations)) return std::nullopt;
    if (attributes.style || attributes.align)
        if (std::uint8_t own = element_alignment(node, out.declarations); own != ALIGN_UNSET) out.block.align = own;
    return out;
}

// A container element, or the parts of one cut between pieces, with its
// own style.
void walk_container(std::span<const HtmlNode* const> parts, std::string_view name, const ElementStyle& own,
                    std::vector<model::Block>& out, std::size_t depth) {
    const std::size_t before = out.size();
    walk_children_of(parts, own.block, out, depth);
    if (auto size = font_size_px(own.declarations); size && *size >= 20.0f) {
        for (std::size_t i = before; i < out.size(); ++i) {
            model::Block& block = out[i];
            if (block.tag() == model::BlockTag::Paragraph && block.children.empty())
                block.kind = model::BlockKind::Heading{1, false};
        }
    }
    if (out.size() == before && name == "p") add_paragraph(out, {}, alignment_of(own.block.align));
}

void walk_element(const HtmlNode* node, const PasteStyle& style, std::vector<model::Block>& out,
                  model::RichText& current, std::size_t depth) {
    const std::string name_text = element_name(node);
    const std::string_view name = name_text;
    if (is_dropped_name(name)) return;
    std::optional<ElementStyle> own_style = element_style(node, style);
    if (!own_style) return;
    const std::vector<StyleDeclaration>& declarations = own_style->declarations;
    const PasteStyle& block_style = own_style->block;

    auto flush = [&] { flush_paragraphs(current, style.align, out); };

    if (name == "br") {
        trim_trailing_spaces(current);
        current.push_styled("\n", style.run_style());
        return;
    }
    if (name == "hr") {
        flush();
        out.push_back(make_block(model::BlockKind::Divider{}));
        return;
    }
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        flush();
        heading(node, block_style, static_cast<std::uint8_t>(name[1] - '0'), out, depth);
        return;
    }
    if (name == "ul" || name == "ol" || name == "menu") {
        flush();
        list_items(node, block_style, out, name == "ol", depth);
        return;
    }
    if (name == "li") {
        flush();
        out.push_back(list_item(node, block_style, false, std::nullopt, depth));
        return;
    }
    if (name == "sup" || name == "sub") {
        // Only the element's style applies: its name adds no mark.
        PasteStyle inner = inline_style(style, node, "", declarations);
        model::TextStyle run = inner.run_style();
        current.push_styled("(", run);
        walk_inline_children(node, inner, out, current, depth);
        current.push_styled(")", run);
        return;
    }
    if (name == "img") {
        flush();
        if (auto block = image_block(node)) out.push_back(std::move(*block));
        return;
    }
    if (name == "pre") {
        flush();
        pre_element(node, style, block_style, out);
        return;
    }
    if (name == "table") {
        flush();
        walk_table_parts(std::span<const HtmlNode* const>(&node, 1), block_style, out, depth);
        return;
    }
    if (name == "blockquote") {
        flush();
        std::vector<model::Block> content;
        walk_children(node, block_style, content, depth);
        if (!content.empty()) {
            model::Block block = make_block(model::BlockKind::Quote{});
            block.children = model::BlockList(std::move(content));
            out.push_back(std::move(block));
        }
        return;
    }
    if (own_style->classes && has_class(node, detail::CALLOUT_CLASS)) {
        flush();
        callout(node, declarations, block_style, out, depth);
        return;
    }
    if (is_container_name(name)) {
        flush();
        walk_container(std::span<const HtmlNode* const>(&node, 1), name, *own_style, out, depth);
        return;
    }
    PasteStyle inner = inline_style(style, node, name, declarations);
    walk_inline_children(node, inner, out, current, depth);
}

bool has_style(const model::TextStyle& s) {
    return s.bold || s.italic || s.underline || s.strikethrough || s.code || s.link || s.color || s.background ||
           s.object;
}

// Whether reading the unstyled runs again could change the text: not when
// none of them holds markup and the runs are already in the merged form the
// rebuild would give them.
bool needs_inline_reading(const model::RichText& text) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.runs.size(); ++i) {
        const model::StyleRun& run = text.runs[i];
        if (run.len == 0 || run.len > text.text.size() - at) return true;
        if (i > 0 && model::StyleRun::same_style(text.runs[i - 1].style, run.style)) return true;
        if (!has_style(run.style) && may_hold_inline_markup(std::string_view(text.text).substr(at, run.len)))
            return true;
        at += run.len;
    }
    return at != text.text.size();
}

// Each block is read again on its own, so a large paste's blocks, and the
// rows of a large table, are read side by side in runs of this many.
constexpr std::size_t NORMALIZED_PER_TASK = 4096;

template <typename Each>
void side_by_side_runs(std::size_t count, const Each& each) {
    const std::size_t tasks = (count + NORMALIZED_PER_TASK - 1) / NORMALIZED_PER_TASK;
    auto run = [&](std::size_t task) {
        const std::size_t end = std::min(count, (task + 1) * NORMALIZED_PER_TASK);
        for (std::size_t i = task * NORMALIZED_PER_TASK; i < end; ++i) each(i);
    };
    if (tasks == 1) run(0);
    else if (tasks > 1) detail::run_side_by_side(tasks, run);
}

void normalize_block(model::Block& block) {
    normalize_pasted(block.children);
    if (auto* table = model::get_if<model::Table>(&block.kind)) {
        side_by_side_runs(table->rows.size(), [&](std::size_t r) {
            for (auto& cell : table->rows[r]) normalize_pasted(cell.blocks);
        });
    }
    switch (block.tag()) {
    case model::BlockTag::Paragraph:
    case model::BlockTag::Heading:
    case model::BlockTag::Bulleted:
    case model::BlockTag::Numbered:
    case model::BlockTag::Todo: break;
    case model::BlockTag::Code:
    case model::BlockTag::Quote:
    case model::BlockTag::Callout:
    case model::BlockTag::Divider:
    case model::BlockTag::Image:
    case model::BlockTag::Table:
    case model::BlockTag::Grid:
    case model::BlockTag::Column:
    case model::BlockTag::SubPageList:
    case model::BlockTag::Countdown:
    case model::BlockTag::File:
    case model::BlockTag::Raw: return;
    }
    const model::RichText& old = block.text;
    if (!needs_inline_reading(old)) return;
    model::RichText rebuilt;
    std::size_t at = 0;
    for (const auto& run : old.runs) {
        std::string_view piece = model::piece_of(old.text, at, run.len);
        at += run.len;
        if (has_style(run.style)) {
            rebuilt.push_styled(piece, run.style);
            continue;
        }
        model::RichText parsed = parse_inline_markdown(piece);
        rebuilt.append(parsed);
    }
    block.text = std::move(rebuilt);
}

}  // namespace

std::optional<PasteStyle> inline_wrapper_style(const HtmlNode* node, const PasteStyle& style) {
    if (!is_element(node)) return std::nullopt;
    const std::string name_text = element_name(node);
    const std::string_view name = name_text;
    static const detail::NameSet OTHERS = {"br", "hr",   "h1", "h2",  "h3",  "h4",  "h5",  "h6",    "ul",
                                           "ol", "menu", "li", "sup", "sub", "img", "pre", "table", "blockquote"};
    if (is_dropped_name(name) || OTHERS.contains(name) || is_container_name(name)) return std::nullopt;
    std::optional<ElementStyle> own = element_style(node, style);
    if (!own || (own->classes && has_class(node, detail::CALLOUT_CLASS))) return std::nullopt;
    return inline_style(style, node, name, own->declarations);
}

void normalize_pasted(std::vector<model::Block>& blocks) {
    // A large table is read first, its rows side by side, then the other
    // blocks: within a run it would be read by one thread alone.
    auto large_table = [](const model::Block& block) {
        const auto* table = model::get_if<model::Table>(&block.kind);
        return table && table->rows.size() > NORMALIZED_PER_TASK;
    };
    for (auto& block : blocks)
        if (large_table(block)) normalize_block(block);
    side_by_side_runs(blocks.size(), [&](std::size_t i) {
        if (!large_table(blocks[i])) normalize_block(blocks[i]);
    });
}

void normalize_pasted(model::BlockList& blocks) {
    for (auto& block : blocks) normalize_block(block);
}

namespace {

// One piece of a paste as the parser built it; the tree lives as long as
// its arena.
struct ParsedPiece {
    std::unique_ptr<GumboArena> arena;
    // The text parsed when it is not part of the paste: the tree points into it.
    std::unique_ptr<std::string> own;
    const HtmlNode* body = nullptr;
    // Whether the tree holds the marker of documents whose text is taken as
    // written.
    bool feishu = false;
    std::size_t nodes = 0;
};

// Whether a class in this HTML may hold the marker of documents whose text
// is taken as written: only where the HTML spells it out, or builds it from
// character references.
bool may_hold_marker(std::string_view html) {
    const std::string_view marker = detail::VERBATIM_CLASS;
    return html.find('&') != std::string_view::npos ||
           std::search(html.begin(), html.end(), std::boyer_moore_horspool_searcher(marker.begin(), marker.end())) !=
               html.end();
}

ParsedPiece parse_piece(std::string_view html, SlabPool* pool = nullptr) {
    ParsedPiece piece;
    piece.arena = std::make_unique<GumboArena>(html.size(), pool);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::release;
    options.userdata = piece.arena.get();
    // The error list is never read and costs memory on hostile input.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    if (!output || !output->document) return piece;
    piece.body = find_element(output->document, "body");
    if (!piece.body) piece.body = output->document;
    const bool marker = may_hold_marker(html);
    // One walk over the tree counts the elements and looks for the marker.
    piece.feishu = first_element(output->document, [&](const HtmlNode* at) {
                       ++piece.nodes;
                       return marker && has_class(at, detail::VERBATIM_CLASS);
                   }) != nullptr;
    // The arena frees the tree; gumbo_destroy_output would recurse over it.
    return piece;
}

// The top-level children [from, to) of a piece, walked as walk_children
// walks them all.
void walk_top_level(const ParsedPiece& piece, std::size_t from, std::size_t to, std::vector<model::Block>& out) {
    model::RichText current;
    const GumboVector* children = detail::children_of(piece.body);
    for (std::size_t i = from; children && i < to; ++i)
        walk_node(static_cast<const HtmlNode*>(children->data[i]), PasteStyle{}, out, current, 1);
    flush_paragraphs(current, ALIGN_UNSET, out);
}

std::size_t top_level_count(const ParsedPiece& piece) {
    const GumboVector* children = piece.body ? detail::children_of(piece.body) : nullptr;
    return children ? children->length : 0;
}

const HtmlNode* top_level_child(const ParsedPiece& piece, std::size_t i) {
    return static_cast<const HtmlNode*>(detail::children_of(piece.body)->data[i]);
}

constexpr std::size_t MAX_RESERVED_BLOCKS = std::size_t{1} << 20;

// The pieces of a paste whose cuts all fall between top-level elements,
// parsed side by side and walked one after the other, in order, straight
// into the paste's list: gathered in lists of their own, every block would
// be moved once more into the whole paste's list, onto fresh pages, and
// the paste's room touched twice. A parsed piece waits for the pieces before
// it to be walked; a piece is taken up only after those before it, so the
// first one not yet walked never waits.
template <typename Parse>
std::vector<model::Block> walk_in_order(std::size_t count, std::size_t bytes, const Parse& parse_nth) {
    std::vector<model::Block> blocks;
    // Room for a paragraph per four bytes, the most the common shapes give,
    // is mapped up front and touched only as it fills.
    detail::reserve_large(blocks, bytes / 4 + 1);
    std::mutex lock;
    std::condition_variable turn_passed;
    std::size_t turn = 0;
    // Whether some piece marks the paste as taken as written.
    std::atomic<bool> verbatim{false};
    detail::run_side_by_side(count, [&](std::size_t i) {
        std::exception_ptr failure;
        ParsedPiece piece;
        try {
            piece = parse_nth(i);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::unique_lock hold(lock);
            turn_passed.wait(hold, [&] { return turn == i; });
        }
        if (!failure && piece.body) {
            try {
                walk_top_level(piece, 0, top_level_count(piece), blocks);
            } catch (...) {
                failure = std::current_exception();
            }
            if (piece.feishu) verbatim = true;
        }
        piece = ParsedPiece{};
        {
            std::lock_guard hold(lock);
            ++turn;
        }
        turn_passed.notify_all();
        if (failure) std::rethrow_exception(failure);
    });
    if (!verbatim) normalize_pasted(blocks);
    return blocks;
}

}  // namespace

void walk_table(std::span<const HtmlNode* const> parts, const PasteStyle& style, std::vector<model::Block>& out,
                std::size_t depth) {
    // As walk_element takes a table.
    if (std::optional<ElementStyle> own = element_style(parts.front(), style))
        walk_table_parts(parts, own->block, out, depth);
}

namespace {

// The parts of a table or a paragraph cut between pieces, walked as one.
void walk_cut_element(std::span<const HtmlNode* const> parts, std::vector<model::Block>& out) {
    if (detail::tag_of(parts.front()) == GUMBO_TAG_TABLE) {
        walk_table(parts, PasteStyle{}, out, 1);
        return;
    }
    // As walk_element takes a paragraph: the pass cuts none with a class.
    if (std::optional<ElementStyle> own = element_style(parts.front(), PasteStyle{}))
        walk_container(parts, "p", *own, out, 1);
}

}  // namespace

std::vector<model::Block> html_to_blocks(std::string_view html, std::size_t piece_bytes) {
    if (html_too_large(html)) return {};
    BoundedHtml bounded = bound_html(html, MAX_PARSED_DEPTH, piece_bytes);
    if (bounded.cuts.empty()) return bounded_html_to_blocks(bounded.html);
    const std::string_view whole = bounded.html;
    std::vector<std::size_t> starts{0};
    starts.insert(starts.end(), bounded.cuts.begin(), bounded.cuts.end());
    const std::size_t count = starts.size();
    auto continues = [&](std::size_t i) { return i < count - 1 && bounded.continues_element[i]; };
    // A piece that holds no part of a table or paragraph cut between pieces
    // is walked as soon as it is parsed, and its tree freed, its pages going
    // to the next piece: the trees of a large paste are never all held at
    // once. Its blocks are read again as Markdown there too, unless some
    // piece may mark the paste as taken as written.
    auto shares_element = [&](std::size_t i) { return continues(i) || (i > 0 && continues(i - 1)); };
    bool marker = may_hold_marker(whole) || may_hold_marker(bounded.doctype);
    for (const std::string& start : bounded.reopened) marker = marker || may_hold_marker(start);
    SlabPool pool;
    auto parse_nth = [&](std::size_t i) {
        const std::size_t end = i + 1 < count ? starts[i + 1] : whole.size();
        const std::string_view text = whole.substr(starts[i], end - starts[i]);
        if (i == 0 || (bounded.doctype.empty() && bounded.reopened[i - 1].empty())) return parse_piece(text, &pool);
        auto own = std::make_unique<std::string>(bounded.doctype + bounded.reopened[i - 1]);
        *own += text;
        ParsedPiece piece = parse_piece(*own, &pool);
        piece.own = std::move(own);
        return piece;
    };
    if (std::none_of(bounded.continues_element.begin(), bounded.continues_element.end(), std::identity{}))
        return walk_in_order(count, whole.size(), parse_nth);
    std::vector<ParsedPiece> pieces(count);
    std::vector<std::vector<model::Block>> walked(count);
    detail::run_side_by_side(count, [&](std::size_t i) {
        ParsedPiece& piece = pieces[i];
        piece = parse_nth(i);
        if (shares_element(i) || !piece.body) return;
        detail::reserve_large(walked[i], std::min(piece.nodes, MAX_RESERVED_BLOCKS));
        walk_top_level(piece, 0, top_level_count(piece), walked[i]);
        if (!marker) normalize_pasted(walked[i]);
        piece.arena.reset();
        piece.own.reset();
        piece.body = nullptr;
    });
    // What is walked, in order: the top-level children of each piece, less
    // the parts of tables and paragraphs cut between pieces, which are
    // walked as one element after the piece where they begin.
    struct Part {
        std::size_t piece = 0, from = 0, to = 0;
        std::vector<const HtmlNode*> element;
        std::vector<model::Block> blocks;
        bool walked = false;
    };
    std::vector<Part> parts;
    for (std::size_t i = 0; i < count; ++i) {
        if (!shares_element(i)) {
            if (!walked[i].empty()) parts.push_back({i, 0, 0, {}, std::move(walked[i]), true});
            continue;
        }
        if (!pieces[i].body) continue;
        std::size_t from = i > 0 && continues(i - 1) ? 1 : 0;
        std::size_t to = top_level_count(pieces[i]);
        if (continues(i) && to > from) --to;
        if (to > from) parts.push_back({i, from, to, {}, {}, false});
        // A piece that is all one cut element had its one child taken with the piece before.
        const bool taken = i > 0 && continues(i - 1) && top_level_count(pieces[i]) == 1;
        if (!continues(i) || top_level_count(pieces[i]) == 0 || taken) continue;
        Part element{i, 0, 0, {top_level_child(pieces[i], top_level_count(pieces[i]) - 1)}, {}, false};
        for (std::size_t k = i + 1; k < count && pieces[k].body && top_level_count(pieces[k]) > 0; ++k) {
            element.element.push_back(top_level_child(pieces[k], 0));
            // A piece that is all one element goes on into the next one.
            if (!continues(k) || top_level_count(pieces[k]) > 1) break;
        }
        parts.push_back(std::move(element));
    }
    // Should a piece not hold its part of a cut table or paragraph where the
    // cut put it, the paste is taken whole.
    for (const Part& part : parts) {
        if (part.element.empty()) continue;
        const GumboTag tag = detail::tag_of(part.element.front());
        if ((tag != GUMBO_TAG_TABLE && tag != GUMBO_TAG_P) ||
            std::any_of(part.element.begin(), part.element.end(),
                        [&](const HtmlNode* node) { return detail::tag_of(node) != tag; })) {
            pieces.clear();
            parts.clear();
            return bounded_html_to_blocks(whole);
        }
    }
    const bool feishu = std::any_of(pieces.begin(), pieces.end(), [](const ParsedPiece& p) { return p.feishu; });
    // A table cut between pieces walks its own cells side by side, so it is
    // walked here rather than as one task among the others; a paragraph cut
    // between pieces is walked here too.
    detail::run_side_by_side(parts.size(), [&](std::size_t i) {
        Part& part = parts[i];
        if (!part.element.empty()) return;
        if (!part.walked) {
            detail::reserve_large(part.blocks, std::min(pieces[part.piece].nodes, MAX_RESERVED_BLOCKS));
            walk_top_level(pieces[part.piece], part.from, part.to, part.blocks);
        } else if (!marker) {
            return;
        }
        if (!feishu) normalize_pasted(part.blocks);
    });
    for (Part& part : parts) {
        if (part.element.empty()) continue;
        walk_cut_element(part.element, part.blocks);
        if (!feishu) normalize_pasted(part.blocks);
    }
    pieces.clear();
    if (parts.size() == 1) return std::move(parts.front().blocks);
    std::size_t total = 0;
    for (const Part& part : parts) total += part.blocks.size();
    std::vector<model::Block> blocks;
    detail::reserve_large(blocks, total);
    // Each part's room goes as soon as its blocks have moved on.
    for (Part& part : parts) {
        std::move(part.blocks.begin(), part.blocks.end(), std::back_inserter(blocks));
        part.blocks = {};
    }
    return blocks;
}

std::vector<model::Block> bounded_html_to_blocks(std::string_view html) {
    const ParsedPiece piece = parse_piece(html);
    if (!piece.body) return {};
    std::vector<model::Block> blocks;
    // Room for about one block per node is mapped up front but touched only as
    // it fills; doubling would copy and touch the blocks of a large paste again.
    detail::reserve_large(blocks, std::min(piece.nodes, MAX_RESERVED_BLOCKS));
    walk_children(piece.body, PasteStyle{}, blocks);
    if (!piece.feishu) normalize_pasted(blocks);
    return blocks;
}

}  // namespace velto::paste
