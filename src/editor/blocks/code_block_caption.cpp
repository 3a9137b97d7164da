// The caption fields of code blocks and images: which blocks of a row have
// one, the field's look, and keeping each field's text in step with its block.

#include <unordered_set>

#include "core/i18n/i18n.hpp"
#include "src/editor/blocks/code_block.hpp"
#include "src/ui/widgets.hpp"
#include "core/model/kind_facts.hpp"

namespace velto::text {

namespace {

// Keeps one text field per code block or image and drops the state of blocks that are gone.
// collect_captions flattens a page row through walk, which goes depth first: a block's own
// caption, then its table cells, then its children. caption_field holds that list against
// ed.caption_fields, updating fields that lag and creating missing ones together with their
// subscription, through which field events return to the editor by block id.
void walk(const model::Block& block, std::vector<CaptionEntry>& out) {
    if (auto caption = block_caption(block))
        out.push_back({block.id, block.tag() == model::BlockTag::Code, std::move(*caption)});
    if (const auto* table = model::get_if<model::Table>(&block.kind))
        for (const auto& row : table->rows)
            for (const auto& cell : row)
                for (const auto& inner : cell.blocks) walk(inner, out);
    for (const auto& child : block.children) walk(child, out);
}

}  // namespace

// An empty string and nullopt differ: an image without a description still gets a field, a block
// of another kind gets none. For code, only an absent caption yields the translated name; one set
// to "" stays empty.
std::optional<std::string> block_caption(const model::Block& block) {
    if (const auto* code = model::get_if<model::kinds::Code>(&block.kind))
        return code->caption ? *code->caption : std::string(i18n::tr("代码块"));
    if (const auto* image = model::get_if<model::ImageBlock>(&block.kind)) return image->caption.value_or("");
    return std::nullopt;
}

std::vector<CaptionEntry> collect_captions(const model::Block& row) {
    std::vector<CaptionEntry> out;
    // An open text row's children are rows of their own.
    if (model::holds_child_rows(row.tag()) && !row.children.empty() && !row.folded) return out;
    // Folded or childless rows are walked whole, so captions inside a folded row have entries too.
    walk(row, out);
    return out;
}

}  // namespace velto::text

namespace velto::caption {

fw::Entity<input::TextField> new_field(fw::App& app, bool is_code, std::string_view caption) {
    return app.make<input::TextField>([&](fw::Context<input::TextField>& cx) {
        input::TextField f = input::TextField::create(is_code ? "请输入代码块名称" : "输入图片描述");
        f.text_color = ui::fw_color(theme::token_color(theme::UiToken::caption));
        f.font_size = 13;
        f.line_height = is_code ? 30.f : 20.f;
        f.align = is_code ? 0 : 1;
        // Only image descriptions wrap; a code block's name has to fit the header's fixed height.
        f.wrap = !is_code;
        f.multiline = false;
        f.set_text(cx, caption);
        return f;
    });
}

}  // namespace velto::caption

namespace velto::render {

void caption_field(editor::Editor& ed, const Block& row, const fw::Window* window, editor::EditorContext& cx) {
    for (auto& entry : text::collect_captions(row)) {
        if (auto it = ed.caption_fields.find(entry.block); it != ed.caption_fields.end()) {
            const input::TextField& f = it->second.read(cx.app());
            // Equal text is skipped, so set_text runs only for a field that lags behind its block.
            if (f.text != entry.caption && !(window && f.focus_handle.is_focused(*window)))
                (void)it->second.update(cx.app(), [&](input::TextField& field, fw::Context<input::TextField>& fcx) {
                    field.set_text(fcx, entry.caption);
                });
            continue;
        }
        auto field = caption::new_field(cx.app(), entry.is_code, entry.caption);
        // The id is captured by value, because `entry` ends with this loop step while the
        // subscription lives on.
        ed.caption_subscriptions[entry.block] =
            cx.subscribe(field, [id = entry.block](editor::Editor& e, const fw::Entity<input::TextField>&,
                                                   const input::TextFieldEvent& event, editor::EditorContext& ecx) {
                e.on_caption_field_event(id, event, ecx);
            });
        // The move comes last, as subscribe above still needs `field`.
        ed.caption_fields.emplace(entry.block, std::move(field));
    }
}

void prune_code_block_state(editor::Editor& ed) {
    // With nothing stored there is nothing to drop, which saves walking the document.
    if (ed.caption_fields.empty() && ed.caption_subscriptions.empty() && ed.code_line_rows->empty() &&
        ed.code_highlights->entries.empty() && ed.folded_code_blocks.empty())
        return;
    // One walk collects the ids for all five containers. It has to reach nested blocks as well, or
    // their state would be erased while they still exist.
    std::unordered_set<BlockId, editor::IdHash> live;
    model::walk_blocks(ed.core.document.blocks, [&](const Block& b) { live.insert(b.id); });
    auto gone = [&](BlockId id) { return !live.contains(id); };
    std::erase_if(ed.caption_fields, [&](const auto& kv) { return gone(kv.first); });
    std::erase_if(ed.caption_subscriptions, [&](const auto& kv) { return gone(kv.first); });
    std::erase_if(*ed.code_line_rows, [&](const auto& kv) { return gone(kv.first); });
    std::erase_if(ed.code_highlights->entries, [&](const auto& kv) { return gone(kv.first); });
    std::erase_if(ed.folded_code_blocks, gone);
}

}  // namespace velto::render
