/*
 * Lays out and paints the text of one block, with its inline chips, selection, find matches and
 * caret. `request_layout` compares the element with the key in its stored entry, rebuilds or
 * restyles the shaping input on a difference, and hands the layout engine a callback that ends in
 * `measure_once_shim`. `prepaint` then places the chips, registers hitboxes for those in view and
 * puts the finished `TextLayout` into the shared `layouts` map, from which `paint` reads it by
 * block id, so the three must run in that order. Formulas missing from the cache are laid out by a
 * background queue; until then they draw as pending, and a generation counter makes texts with
 * formulas lay out again. The service, queue and generation slots are process-wide statics without
 * locks, to be used from the UI thread.
 */
#include "src/text/element.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "framework/app/elements.hpp"
#include "framework/label/label.hpp"
#include "src/text/detail.hpp"

namespace velto::text {

using detail::to_fw;
using detail::with_opacity;

namespace {

// Looked up at every call, so a colour used while painting follows the theme of that moment;
// colours that go into shaped text are covered by the style generation instead.
fw::Hsla token(theme::UiToken t) { return to_fw(theme::token_color(t)); }
fw::Hsla rgb(std::uint32_t c) { return to_fw(theme::rgb_color(c)); }
// A relaxed load is enough, as the flag is used as a plain value and no other memory is read on
// the strength of it.
bool feishu() { return themes::FEISHU_BASE.load(std::memory_order_relaxed); }

// Holds an empty `TextServices` from the start, so the pointer can be dereferenced before anything
// is installed; the functions inside may still be empty and are tested before use, as in
// `shape_label`.
std::shared_ptr<const TextServices>& services_slot() {
    static auto slot = std::make_shared<const TextServices>();
    return slot;
}

// Once true it stays true, and from then on `app_services` stops following the installed text
// system.
bool& installed_by_app() {
    static bool installed = false;
    return installed;
}

PaintServices& paint_slot() {
    static PaintServices slot;
    return slot;
}

// Goes up by one for every formula the queue finishes, failed ones included. It enters the key of
// texts that contain formulas, which is what makes them pick up the result.
std::uint64_t& formula_generation_slot() {
    static std::uint64_t generation = 0;
    return generation;
}

}  // namespace

std::shared_ptr<const TextServices> app_services() {
    auto& slot = services_slot();
    // Until the app installs its own, texts shape with the installed text
    // system (held here, so a replaced one stays alive while in use), so
    // that fields and labels draw before formulas are wired in.
    if (!installed_by_app()) {
        // Remembers which system the slot was built for, so calls with the same one return the
        // same pointer. `request_layout` compares services by owner, so a fresh object per call
        // would throw away the stored entry every frame.
        static std::shared_ptr<fw::TextSystem> used;
        if (auto system = fw::installed_text_system(); system && system != used) {
            used = system;
            TextServices sv;
            sv.shape = [system](std::string_view text, float size, std::span<const fw::TextRun> runs) {
                return system->shape_line(text, size, runs);
            };
            slot = std::make_shared<const TextServices>(std::move(sv));
            // Moves the style generation on, so texts keyed with the earlier shaper no longer
            // match and are shaped again.
            themes::STYLE_GENERATION.fetch_add(1);
        }
    }
    return slot;
}
void install_app_services(TextServices services) {
    // Set before the slot is replaced, so no later `app_services` call can put the text system's
    // plain shaper over the app's services.
    installed_by_app() = true;
    services_slot() = std::make_shared<const TextServices>(std::move(services));
    // Other shapers, other glyphs: what was laid out with the old ones is laid out again.
    themes::STYLE_GENERATION.fetch_add(1);
}
const PaintServices& paint_services() { return paint_slot(); }
void install_paint_services(PaintServices services) { paint_slot() = std::move(services); }
std::uint64_t formula_generation() { return formula_generation_slot(); }

// One record for the whole thread, not one per block: a press on a chip overwrites it, and the
// mouse-up listener of the block it names clears it.
std::optional<PressedChip>& pressed_chip() {
    thread_local std::optional<PressedChip> record;
    return record;
}

// ---- formulas in the background ----

namespace {

// Misses of the formula cache, laid out one at a time: the engine runs on a
// pool thread, the walk over its output (which needs the text system) and
// the cache entry happen back on the UI thread.
class FormulaQueue {
public:
    // Keeps a plain reference to the app, which therefore has to outlive the queue; the text
    // system is shared, since a finished job still needs it for the walk over the spans.
    FormulaQueue(fw::App& app, std::shared_ptr<fw::TextSystem> text) : app_(app), text_(std::move(text)) {}

    // Called on every cache miss, which can be every frame while a formula is pending. A key stays
    // in `queued_` from here until its result is stored, so the repeated requests return at once
    // and add no second job.
    void request(const math::LayoutKey& key, float font_size, fw::Hsla color) {
        if (queued_.contains(key)) return;
        queued_.insert(key);
        jobs_.push_back({key, font_size, color});
        start_next();
    }
    // Counts the running job as well as the waiting ones, because a key leaves the set only once
    // its result is in the cache.
    std::size_t pending() const { return queued_.size(); }

private:
    struct Job {
        math::LayoutKey key;
        float font_size = 0;
        fw::Hsla color;
    };
    // What the pool thread hands back. `tree` stays empty when the source could not be rendered or
    // the HTML could not be parsed; the number count is filled in either way.
    struct Output {
        std::optional<math::SpanElement> tree;
        std::uint32_t numbers = 0;
    };
    // Orders keys for the set by all five fields together. The font size is compared by its bits,
    // so no float comparison can upset the order. A field of the key left out here would let two
    // different formulas pass for one, and the second would not be requested while the first is
    // queued.
    struct KeyLess {
        bool operator()(const math::LayoutKey& a, const math::LayoutKey& b) const {
            return std::tie(a.source, a.display, a.font_size_bits, a.color_rgba, a.number_base) <
                   std::tie(b.source, b.display, b.font_size_bits, b.color_rgba, b.number_base);
        }
    };

    // Takes the oldest job when none is running. It is called after each request and after each
    // completion, so the queue drains without a loop or a timer.
    void start_next() {
        if (running_ || jobs_.empty()) return;
        running_ = true;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Only the source and the display flag go to the pool thread; the colour, size and text
        // system are used in the completion.
        const std::string source = job.key.source;
        const bool display = job.key.display;
        // The completion captures `this`, so it may only run while the queue is alive.
        task_ = app_.background(
            [source, display] {
                Output out;
                if (auto html = math::render_formula_html(source, display))
                    if (auto tree = math::parse_span_tree(*html)) out.tree = std::move(*tree);
                out.numbers = math::equation_number_count(source);
                return out;
            },
            [this, job](Output out, fw::App& app) {
                // Stays empty when there is no tree and is stored all the same: `layout_formula`
                // then finds an entry without a layout and answers with none, where a missing
                // entry would queue the same failing formula again.
                math::SharedLayout layout;
                if (out.tree)
                    layout = math::layout_spans(*out.tree, job.font_size, job.color, job.key.display,
                                                job.key.number_base, *text_);
                math::store_layout(job.key, std::move(layout));
                math::store_number_count(job.key.source, out.numbers);
                // Released only after both results are stored. The generation and the refresh come
                // later still, so the frames they cause find the layout in the cache.
                queued_.erase(job.key);
                ++formula_generation_slot();
                // The queue does not record which window asked, and several may show the same
                // formula, so all of them redraw. The outcome of the update is dropped on purpose,
                // since nothing here depends on it.
                for (auto handle : app.windows())
                    (void)handle.update(app, [](fw::Window& w, fw::App&) { w.refresh(); });
                // Has to be cleared before `start_next`, which returns at once while a job counts
                // as running.
                running_ = false;
                start_next();
            });
    }

    fw::App& app_;
    std::shared_ptr<fw::TextSystem> text_;
    std::deque<Job> jobs_;
    std::set<math::LayoutKey, KeyLess> queued_;
    bool running_ = false;
    fw::Task task_;
};

// The lasting owner of the queue: the service functions hold it weakly. Replacing the pointer
// drops the earlier queue.
std::shared_ptr<FormulaQueue>& queue_slot() {
    static std::shared_ptr<FormulaQueue> queue;
    return queue;
}

}  // namespace

// Zero as well when `standard_services` has not been called yet and there is no queue.
std::size_t pending_formulas() { return queue_slot() ? queue_slot()->pending() : 0; }

// Builds the full service set: shaping through `text`, formulas through the cache with the
// background queue behind it. Each call creates a new queue and puts it in the slot in place of
// the one before.
TextServices standard_services(fw::App& app, std::shared_ptr<fw::TextSystem> text) {
    auto queue = std::make_shared<FormulaQueue>(app, text);
    queue_slot() = queue;
    TextServices sv;
    sv.shape = system_shaper(*text);
    // Held weakly so that copies of the services, which stored entries keep, do not keep the queue
    // and its app reference alive.
    std::weak_ptr<FormulaQueue> weak = queue;
    // Gives one of three answers: nothing for an unusable size or a formula that failed, a box
    // marked pending while the layout is still to come, or the finished box with its measures.
    sv.layout_formula = [weak](std::string_view source, bool display, float size, fw::Hsla color,
                               std::uint32_t number) -> std::optional<FormulaBox> {
        // Turns away NaN, infinity, zero and negative sizes before a cache key is made from them.
        if (!std::isfinite(size) || size <= 0) return std::nullopt;
        const auto key = math::layout_key(source, display, size, color, number);
        auto hit = math::cached_layout(key);
        // No entry means the formula has not been laid out yet. An entry whose layout is empty is
        // a known failure and is dealt with below without a new request.
        if (!hit) {
            if (auto q = weak.lock()) q->request(key, size, color);
            FormulaBox pending;
            pending.pending = true;
            return pending;
        }
        if (!*hit) return std::nullopt;
        const auto& layout = **hit;
        FormulaBox box;
        box.layout = *hit;
        box.width = layout.width;
        box.ascent = layout.ascent;
        box.depth = layout.depth;
        // The tag is the equation number; without one the width keeps its default.
        if (layout.tag) box.number_width = layout.tag->width;
        return box;
    };
    sv.needs_display_mode = [](std::string_view source) { return math::needs_display_mode(source); };
    // Counted in the background with the layout; 0 until then.
    sv.equation_number_count = [](std::string_view source) { return math::cached_number_count(source).value_or(0); };
    return sv;
}

// ---- the reuse key ----

namespace {

// Tells which outside sources a text depends on. `generations_for` reads only those, so a text
// without formulas is not laid out again when a formula finishes.
struct ObjectKinds {
    bool mentions = false;
    bool formulas = false;
    bool reminders = false;
};

ObjectKinds object_kinds(const model::RichText& text, const std::optional<LiveButton>&) {
    ObjectKinds k;
    for (const auto& r : text.runs) {
        if (!r.style.object) continue;
        switch (r.style.object->value.tag()) {
        case model::InlineTag::Mention: k.mentions = true; break;
        case model::InlineTag::Formula: k.formulas = true; break;
        case model::InlineTag::Reminder: k.reminders = true; break;
        default: break;
        }
    }
    return k;
}

// Objects compare by their stored form alone; one built in code may not
// have it yet, so their values count too.
bool same_text(const model::RichText& a, const model::RichText& b) {
    // The cheap tests come first, and equal run counts make it valid to index `b.runs` with the
    // positions of `a.runs` below.
    if (a.text != b.text || a.runs.size() != b.runs.size()) return false;
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        const auto &x = a.runs[i], &y = b.runs[i];
        if (x.len != y.len || !(x.style == y.style)) return false;
        if (x.style.object && y.style.object && !(x.style.object->value == y.style.object->value)) return false;
    }
    return true;
}

// The counters a stored layout was made under. Those that do not concern the text stay at zero on
// both sides of the comparison and so cannot cause a mismatch.
struct Generations {
    std::uint64_t style = 0;
    bool feishu = false;
    std::uint64_t doc = 0;
    std::uint64_t formula = 0;
    std::int64_t minute = 0;
};

Generations generations_for(const ObjectKinds& k, const TextServices& sv) {
    Generations g;
    g.style = themes::STYLE_GENERATION.load(std::memory_order_relaxed);
    g.feishu = feishu();
    if (k.mentions) g.doc = doc_index_generation();
    if (k.formulas) g.formula = formula_generation();
    // Whole minutes, so texts with reminders go stale once a minute: 119,999 ms gives 1 and
    // 120,000 ms gives 2. A clock supplied by the services goes before the system's.
    if (k.reminders) g.minute = (sv.now_millis ? sv.now_millis() : time::now_millis()) / 60000;
    return g;
}

bool key_matches(const MeasureKey& key, const BlockTextElement& e, const Generations& g) {
    // Covers the element's inputs to shaping. Alignment, selection, caret and find matches are
    // absent because they are applied in `prepaint` and `paint`, so changing them keeps the lines.
    // A highlighter counts by its key, as functions cannot be compared. The text comes last, being
    // the longest comparison. An input added to the shaping request has to be added here, in
    // `only_text_changed` and in `make_key`.
    return key.style == e.style && key.marked == e.marked && key.live_button == e.live_button &&
           key.placeholder == e.placeholder && key.placeholder_color == e.placeholder_color &&
           key.first_equation == e.first_equation &&
           key.highlighter == (e.highlighter ? std::optional<std::string>(e.highlighter->key) : std::nullopt) &&
           key.style_generation == g.style && key.feishu == g.feishu && key.doc_generation == g.doc &&
           key.formula_generation == g.formula && key.minute == g.minute && same_text(key.text, e.text);
}

// All but the text and the highlighter's answer as the key has them.
bool only_text_changed(const MeasureKey& key, const BlockTextElement& e, const Generations& g) {
    // Decides whether an edit may be restyled in place of a full rebuild. Of the highlighter only
    // its presence has to agree, since its key may change along with the text.
    return key.style == e.style && key.marked == e.marked && key.live_button == e.live_button &&
           key.placeholder == e.placeholder && key.placeholder_color == e.placeholder_color &&
           key.first_equation == e.first_equation && key.highlighter.has_value() == e.highlighter.has_value() &&
           key.style_generation == g.style && key.feishu == g.feishu && key.doc_generation == g.doc &&
           key.formula_generation == g.formula && key.minute == g.minute;
}

// Copies the values out of the element, so that the next frame's element, a different object
// perhaps, can be compared with what the entry was really built from.
MeasureKey make_key(const BlockTextElement& e, const Generations& g) {
    MeasureKey k;
    k.text = e.text;
    k.style = e.style;
    k.marked = e.marked;
    k.live_button = e.live_button;
    k.placeholder = e.placeholder;
    k.placeholder_color = e.placeholder_color;
    k.first_equation = e.first_equation;
    if (e.highlighter) k.highlighter = e.highlighter->key;
    k.style_generation = g.style;
    k.feishu = g.feishu;
    k.doc_generation = g.doc;
    k.formula_generation = g.formula;
    k.minute = g.minute;
    return k;
}

// A width fixed by the layout engine goes before the space on offer: known 300 with 500 available
// wraps at 300. The result is empty, meaning no wrapping, when wrapping is off, when the space is
// not definite, or when the width is not finite.
std::optional<float> wrap_width_for(const MeasureInput& in, std::optional<float> known, fw::layout::AvailableSpace w) {
    std::optional<float> wrap;
    if (in.wrap) {
        if (known) wrap = known;
        else if (w.is_definite()) wrap = w.value;
    }
    if (wrap && !std::isfinite(*wrap)) wrap.reset();
    return wrap;
}

}  // namespace

// Measures at most as often as the width demands. The layout engine may ask several times in a
// frame; once a pass has filled the entry, a further question with the same wrap width is answered
// from it.
fw::Size measure_once_shim(MeasureState& state, fw::layout::KnownSize known, fw::layout::AvailableSpace width) {
    StoredText& entry = *state.entry;
    // The stored lines count only if they belong to the current input (`reused`) and were broken
    // at the width now asked for. The height depends on that width, so a match on the input alone
    // would give a wrong height.
    if (state.reused && entry.measured && entry.measured->wrap_width == wrap_width_for(state.input, known.width, width))
        return {known.width.value_or(entry.measured->width), entry.measured->total_height};
    // The place where `measure_block_text` leaves its full result next to the size it returns; the
    // lines are copied from here into the entry.
    if (!state.input.cache) state.input.cache = std::make_shared<std::optional<MeasuredText>>();
    const TextServices& sv = state.services ? *state.services : *app_services();
    const fw::Size size = measure_block_text(state.input, known.width, width, sv);
    if (*state.input.cache) {
        // The store's counter leaves out a pass that ended at the wrap width the entry already
        // held for this same input.
        if (state.store &&
            !(entry.measured && entry.measured->wrap_width == (*state.input.cache)->wrap_width && state.reused))
            ++state.store->measures;
        entry.measured = **state.input.cache;
        // From here on the entry belongs to this frame's input, even if the frame began with
        // changed text.
        state.reused = true;
    }
    return size;
}

// ---- the element ----

fw::layout::NodeId BlockTextElement::request_layout(fw::Window& window, fw::App&) {
    // Entered and left at once: the text has no child elements and only needs the global id, from
    // which `prepaint` derives the ids of its chips.
    gid_ = window.enter_element(id);
    window.exit_element();
    laid_out_ = true;

    auto sv = services ? services : app_services();
    // Without a store from the owner the entry lives only as long as this element's measure state,
    // and nothing carries over to another element.
    auto own_store = store ? store : std::make_shared<TextStore>();
    auto& slot = own_store->entries[block_id];
    // Owner equality: a weak pointer keeps its control block, so services
    // made later never pass for the ones that filled the entry.
    if (!slot || slot->services.owner_before(sv) || sv.owner_before(slot->services)) {
        // Replaced rather than emptied, so a measure state that still holds the former entry keeps
        // it whole.
        slot = std::make_shared<StoredText>();
        slot->services = sv;
    }
    StoredText& entry = *slot;

    const Generations g = generations_for(object_kinds(text, live_button), *sv);
    // A key alone is not enough; the input built from it has to be there too.
    const bool same = entry.key && entry.input && key_matches(*entry.key, *this, g);
    std::optional<RestyledLines> edit;
    std::uint64_t edit_base = 0;
    if (!same) {
        // The spans the current input was styled with, for restyling an edit.
        std::optional<std::vector<highlight::HighlightSpan>> old_spans;
        std::optional<std::vector<highlight::HighlightSpan>> spans;
        if (highlighter && highlighter->run) {
            // The highlighter runs again only for a new key or new text. A change of font size,
            // for example, rebuilds the input below but takes the spans from the entry.
            if (!(entry.spans_valid && entry.spans_key == highlighter->key && entry.spans_text == text.text)) {
                // Moved out before the next line overwrites them, as `restyle_edit` needs the
                // spans of the former text.
                if (entry.spans_valid) old_spans = std::move(entry.spans);
                entry.spans = highlighter->run(text.text);
                entry.spans_key = highlighter->key;
                entry.spans_text = text.text;
                entry.spans_valid = true;
            }
            spans = entry.spans;
        } else {
            // Forgets the spans when there is no highlighter to run, so that one set later starts
            // afresh and is not matched against an old text.
            entry.spans_valid = false;
            entry.spans.reset();
            entry.spans_text.clear();
        }
        ShapingRequest req;
        req.text = &text;
        req.style = style;
        req.marked = marked;
        req.spans = std::move(spans);
        req.live_button = live_button;
        req.placeholder = placeholder;
        req.placeholder_color = placeholder_color;
        // Both sides must have spans or both must lack them. If only the style runs of a
        // highlighted text changed, the highlighter did not run again, `old_spans` is empty while
        // the request has spans, and the full build below is taken.
        if (entry.key && entry.input && only_text_changed(*entry.key, *this, g) &&
            old_spans.has_value() == req.spans.has_value()) {
            // Nothing else holds the input (the last frame's measure state is
            // gone or about to be): restyle the edited lines in place.
            if (state_ && state_->input.source == entry.input) state_.reset();
            // Someone else still holds the input, so the edit is made on a copy; changing it in
            // place would alter lines the other holder is using.
            if (entry.input.use_count() > 1) entry.input = std::make_shared<ShapingInput>(*entry.input);
            static const std::vector<highlight::HighlightSpan> none;
            // Needs the text from before the edit, which the key still has at this point; that is
            // why the key is replaced only further down.
            edit = restyle_edit(*entry.input, entry.key->text, old_spans ? *old_spans : none, req);
            // Names the input the edit started from, read before the serial goes up: an edit of
            // input 7 is passed on with `edit_base` 7 and `source_serial` 8.
            if (edit) edit_base = entry.input_serial;
        }
        // No edit means the conditions failed or the change could not be restyled in place; the
        // whole text is then styled from the start.
        if (!edit) entry.input = std::make_shared<ShapingInput>(shaping_input(req));
        ++entry.input_serial;
        entry.key = make_key(*this, g);
        // The lines were broken from the former input, so they must not be taken for the new one
        // even at the same width.
        entry.measured.reset();
    }

    // A new state for each layout pass. It shares ownership of the entry, the store and the
    // services, so the measure callback and `prepaint` work on the same ones even if the store
    // drops the entry meanwhile.
    state_ = std::make_shared<MeasureState>();
    state_->entry = slot;
    state_->store = own_store;
    state_->services = sv;
    // True lets the first question of this frame be answered with lines measured in an earlier
    // one.
    state_->reused = same;
    MeasureInput& in = state_->input;
    in.source = entry.input;
    in.source_serial = entry.input_serial;
    in.edit_base = edit_base;
    in.edit = edit;
    in.memo = entry.memo;
    in.chip_style = {style.font_size, style.line_height, style.font_weight};
    in.formula_color = style.color;
    in.letter_spacing = style.letter_spacing;
    in.font_size = style.font_size;
    in.first_equation = first_equation;
    in.centring_font_size = style.font_size;
    in.line_height = style.line_height;
    in.wrap = style.wrap;

    fw::layout::Style ls;
    // The width is taken from the parent; the height comes from the measure callback.
    ls.width = fw::layout::Length::percent(100);
    // The callback must not keep the state alive: a lingering one would hold the input too and
    // force the copy in the edit path above. Once the state is gone it reports an empty size.
    std::weak_ptr<MeasureState> weak = state_;
    return window.request_measured_layout(
        ls, [weak](fw::layout::KnownSize known, fw::layout::AvailableSpace w, fw::layout::AvailableSpace) {
            auto state = weak.lock();
            if (!state) return fw::Size{};
            return measure_once_shim(*state, known, w);
        });
}

namespace {

fw::Bounds visible_area(fw::Window& window) {
    // The clip in force, or the whole viewport when nothing clips.
    if (auto mask = window.content_mask()) return mask->bounds;
    return fw::bounds(0, 0, window.viewport_size().width, window.viewport_size().height);
}

// Edges count as inside, so a box that only touches the area is drawn: one ending at y 100 is
// visible in an area that starts at 100.
bool visible(const fw::Bounds& b, const fw::Bounds& area) {
    return b.right() >= area.left() && b.left() <= area.right() && b.bottom() >= area.top() && b.top() <= area.bottom();
}

// Derived from the element's id and the chip's byte index alone, so a chip keeps its hitbox id
// from frame to frame while neither changes. Zero stands for "no hitbox" in `PlacedChip`, so a
// result of 0 becomes 1.
fw::GlobalId chip_gid(fw::GlobalId element, std::uint64_t index) {
    std::uint64_t g = (element ^ (index + 0x9E3779B97F4A7C15ull)) * 0x100000001B3ull + (element >> 29);
    return g == 0 ? 1 : g;
}

}  // namespace

void BlockTextElement::prepaint(fw::Bounds bounds, fw::Window& window, fw::App&) {
    // Emptied before the early return, so `paint` cannot draw chips placed in an earlier frame.
    placed_.clear();
    if (!laid_out_ || !state_) return;
    if (id) window.record_element_bounds(*id, bounds);
    StoredText& entry = *state_->entry;
    // Sizes the layout engine knew without asking leave this frame unmeasured:
    // measure now at the box's width rather than show another frame's lines.
    if (!entry.measured || (state_->input.wrap && entry.measured->wrap_width != bounds.size.width) || !state_->reused) {
        // The box's own width is passed as known, so the lines are broken at exactly the width
        // they will be painted in.
        measure_once_shim(*state_, {bounds.size.width, bounds.size.height},
                          fw::layout::AvailableSpace::definite(bounds.size.width));
    }
    if (!entry.measured) return;

    auto prepared =
        prepare_layout(*entry.measured, bounds, alignment, text.text.empty(), style.code_text, style.font_size);
    const fw::Bounds area = visible_area(window);
    placed_.reserve(prepared.chips.size());
    for (auto& c : prepared.chips) {
        // Starts without a hitbox. Chips out of view keep the 0, which makes them count as not
        // hovered and leaves them out of the mouse handling.
        PlacedChip p{c.bounds, c.anchor, std::move(c.chip), 0};
        if (visible(p.bounds, area)) {
            p.hitbox = chip_gid(gid_, p.chip->byte_index);
            window.insert_hitbox(p.hitbox, p.bounds, false);
        }
        placed_.push_back(std::move(p));
    }
    // Without the map there is nowhere to leave the layout, and `paint` then draws nothing.
    if (!layouts) return;
    // A kept subtree replaying this prepaint puts the same layout back.
    if (window.logging_prepaint())
        window.note_prepaint_effect([layouts = layouts, id = block_id, layout = prepared.layout](
                                        fw::Window&, fw::App&) { layouts->insert_or_assign(id, layout); });
    // The move has to come last, as the replay effect above takes its own copy of the layout.
    layouts->insert_or_assign(block_id, std::move(prepared.layout));
}

// ---- painting ----

namespace {

void paint_svg(fw::Window& window, std::string_view path, fw::Bounds box, fw::Hsla color) {
    fw::SvgPrimitive p;
    p.bounds = box;
    p.path = std::string(path);
    p.data = fw::load_asset(path);
    p.color = color;
    window.paint_svg(std::move(p));
}

// With a border of 0 the widths and colour are left at the quad's defaults, so `border_color` has
// no effect.
void paint_quad(fw::Window& window, fw::Bounds b, fw::Hsla fill, float radius, float border = 0,
                fw::Hsla border_color = {}) {
    fw::Quad q;
    q.bounds = b;
    q.background = fill;
    q.corner_radii = {radius, radius, radius, radius};
    if (border > 0) {
        q.border_widths = {border, border, border, border};
        q.border_color = border_color;
    }
    window.paint_quad(std::move(q));
}

void paint_line_at(fw::Window& window, const fw::ShapedLine& line, fw::Point origin, float line_height) {
    for (auto& p : fw::line_primitives(fw::paint_line(line, origin, line_height))) window.paint_primitive(std::move(p));
}

// One visual line cut out of its logical line, glyphs moved to start at 0.
fw::ShapedLine slice_line(const fw::ShapedLine& line, std::size_t a, std::size_t b, float x0, float x1) {
    // Takes bytes `a` to `b`, end excluded, lying between `x0` and `x1`. Positions and indices are
    // both shifted: with `a` 10 and `x0` 80, a glyph of index 12 at x 95 becomes index 2 at x 15.
    fw::ShapedLine out;
    out.font_size = line.font_size;
    out.ascent = line.ascent;
    out.descent = line.descent;
    out.width = x1 - x0;
    out.len = b - a;
    for (const auto& run : line.runs) {
        fw::ShapedRun r;
        r.font_id = run.font_id;
        auto moved = [&](fw::ShapedGlyph g) {
            g.position.x -= x0;
            g.index -= a;
            return g;
        };
        if (detail::ascending(run)) {
            // Only the glyphs of this visual line are touched, so painting a
            // long wrapped line costs what its lines in view cost.
            const auto& g = run.glyphs;
            // The run lies wholly before or after the slice. This also keeps the two searches
            // below to runs that can have glyphs in it.
            if (g.back().index < a || g.front().index >= b) continue;
            auto lo = std::partition_point(g.begin(), g.end(), [&](const fw::ShapedGlyph& x) { return x.index < a; });
            auto hi = std::partition_point(lo, g.end(), [&](const fw::ShapedGlyph& x) { return x.index < b; });
            r.glyphs.reserve(std::size_t(hi - lo));
            for (auto it = lo; it != hi; ++it) r.glyphs.push_back(moved(*it));
        } else {
            for (const auto& g : run.glyphs)
                if (g.index >= a && g.index < b) r.glyphs.push_back(moved(g));
        }
        if (!r.glyphs.empty()) out.runs.push_back(std::move(r));
    }
    // Decorations store only their lengths and follow one another, so their start is the sum of
    // those before.
    std::size_t at = 0;
    for (const auto& d : line.decorations) {
        // The overlap of the decoration with the slice: one over bytes 0 to 15, cut for bytes 10
        // to 20, gives 10 to 15 and a length of 5.
        const std::size_t lo = std::max(at, a), hi = std::min(at + d.len, b);
        if (hi > lo) {
            auto cut = d;
            cut.len = hi - lo;
            out.decorations.push_back(cut);
        }
        at += d.len;
    }
    return out;
}

fw::Hsla button_shadow_flat() {
    // Black in both appearances, only stronger in the dark one.
    return to_fw(theme::hex_hsla(0x000000, theme::dark_appearance() ? 0.15f : 0.05f));
}

// What the chip painters share during one `paint` call. It holds references only and must not
// outlive that call.
struct ChipContext {
    const BlockTextElement& element;
    const TextServices& services;
    fw::Window& window;
    // A chip takes three bytes of the text and counts as selected only when all three are inside:
    // selection 4 to 10 takes in a chip at 7, as 7 + 3 = 10, but not one at 8.
    bool selected(std::uint64_t index) const {
        const auto& s = element.selection;
        return s && s->first <= index && index + 3 <= s->second;
    }
    // The byte index alone would also match a chip at the same place in another block, hence the
    // block id.
    bool pressed(std::uint64_t index) const {
        const auto& p = pressed_chip();
        return p && p->block == element.block_id && p->index == index;
    }
    bool hovered(const PlacedChip& c) const { return c.hitbox && window.is_hovered(c.hitbox); }
};

// Shapes the whole label as one run. Without a shaper the line is empty, and the chip is drawn
// without its label.
fw::ShapedLine shape_label(const TextServices& sv, std::string_view label, const fw::Font& font, float size,
                           fw::Hsla color) {
    if (!sv.shape) return {};
    fw::TextRun run;
    run.len = label.size();
    run.font = font;
    run.color = color;
    return sv.shape(label, size, std::span<const fw::TextRun>(&run, 1));
}

// Cuts the label off at the mask where it would otherwise run over the chip's edge. The push and
// the pop have to stay paired, or the mask would apply to whatever is painted next.
void paint_masked_label(fw::Window& w, const fw::ShapedLine& line, fw::Point at, float line_height, fw::Bounds mask) {
    w.push_content_mask(mask);
    paint_line_at(w, line, at, line_height);
    w.pop_content_mask();
}

void paint_button(const ChipContext& cx, const PlacedChip& p, const ButtonChip& chip) {
    auto& w = cx.window;
    const fw::Bounds B = p.bounds;
    const std::uint64_t index = p.chip->byte_index;
    const bool pressed = cx.pressed(index), hovered = cx.hovered(p);
    const auto& c = chip.colors;
    fw::Hsla fg, bg;
    // The order sets the precedence: `follow_page` looks disabled whatever the mouse does, and a
    // press goes before a hover.
    if (chip.follow_page) {
        fg = token(theme::UiToken::text_disabled);
        bg = chip.color_name.starts_with("deep") ? c.pale_background : c.background;
    } else if (pressed) {
        fg = c.pressed_text, bg = c.pressed_background;
    } else if (hovered) {
        fg = c.hover_text, bg = c.hover_background;
    } else {
        fg = c.text, bg = c.background;
    }
    std::vector<fw::BoxShadow> shadows;
    // The flat shadow is for buttons at rest and for `follow_page`; a hovered, pressed or live
    // button gets the theme's small shadow.
    if (chip.follow_page || (!hovered && !pressed && !chip.live)) {
        shadows.push_back({button_shadow_flat(), {0, 1}, 1.5f, 0});
    } else {
        for (const auto& s : theme::shadow_sm())
            shadows.push_back({to_fw(s.color), {s.offset_x, s.offset_y}, s.blur, s.spread});
    }
    w.paint_shadows(B, {5, 5, 5, 5}, shadows);
    paint_quad(w, B, bg, 5);
    const bool done = cx.element.style.done;
    // The strike line goes under the label, which is drawn after it and slightly faded. In a
    // button 24 high its top is at (24 - 1.6) * 0.55 = 12.32.
    if (done)
        paint_quad(w, fw::bounds(B.origin.x, B.origin.y + (B.size.height - 1.6f) * 0.55f, B.size.width, 1.6f),
                   rgb(0x737477), 0);
    auto label = shape_label(cx.services, chip.label, chip.font, chip.font_size, done ? with_opacity(fg, 0.7f) : fg);
    const float pad = chip.padding;
    // The mask leaves the padding free on both sides and its width stops at 0, so a button
    // narrower than its two paddings shows no label rather than getting a negative width.
    paint_masked_label(w, label, {B.origin.x + pad, B.origin.y}, chip.label_line_height,
                       fw::bounds(B.origin.x + pad, B.origin.y, std::max(B.size.width - 2 * pad, 0.f), B.size.height));
}

void paint_file(const ChipContext& cx, const PlacedChip& p, const FileChip& chip) {
    auto& w = cx.window;
    const fw::Bounds B = p.bounds;
    const fw::Point A = p.anchor;
    const fw::Bounds icon =
        fw::bounds(A.x + chip.icon_position.x, A.y + chip.icon_position.y, chip.icon_size, chip.icon_size);
    // The app may supply its own icon painter; without one every file kind gets the same generic
    // icon.
    if (const auto& paint_icon = paint_services().paint_file_icon) paint_icon(chip.file_kind, icon, w);
    else paint_svg(w, "editor-icons/file-text.svg", icon, token(theme::UiToken::text_caption));
    const fw::Hsla color = token(cx.hovered(p) ? theme::UiToken::link_hover : theme::UiToken::link);
    auto label = shape_label(cx.services, chip.label, chip.font, chip.font_size, color);
    // Placed sideways from the anchor but vertically over the full bounds, so the label is centred
    // in the chip's height. The mask ends 2 short of the right edge.
    paint_masked_label(
        w, label, {A.x + chip.label_x, B.origin.y}, B.size.height,
        fw::bounds(A.x + chip.label_x, B.origin.y, std::max(B.size.width - (chip.label_x + 2), 0.f), B.size.height));
}

void paint_mention(const ChipContext& cx, const PlacedChip& p, const MentionChip& chip) {
    auto& w = cx.window;
    const fw::Bounds B = p.bounds;
    const fw::Point A = p.anchor;
    const std::uint64_t index = p.chip->byte_index;
    const bool hovered = cx.hovered(p);
    // No hover tint on a deleted mention or on a selected one, which already has the selection
    // behind it. The stronger press tint shows only while the pointer is still on the chip.
    if (!chip.deleted && !cx.selected(index) && hovered)
        paint_quad(w, B, with_opacity(token(theme::UiToken::primary_500), cx.pressed(index) ? 0.2f : 0.1f), 4);
    const fw::Bounds icon =
        fw::bounds(A.x + chip.icon_position.x, A.y + chip.icon_position.y, chip.icon_size, chip.icon_size);
    if (chip.icon) {
        paint_line_at(w, *chip.icon, {icon.origin.x, B.origin.y}, B.size.height);
    } else {
        // Two layers: the sheet first, then its lines in the page's background colour, which would
        // be hidden the other way round.
        paint_svg(w, "editor-icons/doc-blue.svg", icon,
                  token(chip.deleted ? theme::UiToken::text_disabled : theme::UiToken::primary_500));
        paint_svg(w, "editor-icons/doc-blue-lines.svg", icon, token(theme::UiToken::bg_body));
    }
    const fw::Hsla color = token(chip.deleted ? theme::UiToken::text_disabled
                                 : hovered    ? theme::UiToken::link_hover
                                              : theme::UiToken::link);
    auto label = shape_label(cx.services, chip.label, chip.font, chip.font_size, color);
    paint_masked_label(
        w, label, {A.x + chip.label_x, B.origin.y}, B.size.height,
        fw::bounds(A.x + chip.label_x, B.origin.y, std::max(B.size.width - (chip.label_x + 2), 0.f), B.size.height));
}

void paint_chip(const ChipContext& cx, const PlacedChip& p) {
    const auto& chip = *p.chip;
    auto& w = cx.window;
    const fw::Point A = p.anchor;
    // Chips without an extent of their own get their background, selection included, in step 3 of
    // `paint`; the others have their selection drawn here, under their content.
    const bool centred = !chip.own_extent;
    if (!centred && cx.selected(chip.byte_index)) {
        fw::Bounds r = p.bounds;
        // A button's selection takes the height meant for it rather than that of the button's box.
        if (const auto* b = std::get_if<ButtonChip>(&chip.kind)) r.size.height = b->selection_height;
        paint_quad(w, r, token(theme::UiToken::selection), 0);
    }
    // The numbers have to match the alternative held in `chip.kind`, as `std::get` throws when
    // asked for another one.
    switch (tag(chip.kind)) {
    case 0: {
        const auto& f = std::get<FormulaChip>(chip.kind);
        if (!f.layout) break;
        paint_items(f.layout->items, {A.x + f.position.x, A.y + f.position.y}, w);
        if (f.layout->tag && f.number_position)
            paint_items(f.layout->tag->items, {A.x + f.number_position->x, A.y + f.number_position->y}, w);
        break;
    }
    case 1: {
        const auto& f = std::get<FormulaPlaceholderChip>(chip.kind);
        // Nothing is drawn while the layout is on its way; the finished formula replaces this chip
        // when the formula generation moves on. The label and icon below are for formulas that
        // gave no layout.
        if (f.pending) break;
        const fw::ShapedLine& l = f.label;
        // The label position is a baseline, so the ascent is taken off to reach the top of the
        // line.
        paint_line_at(w, l, {A.x + f.label_position.x, A.y + f.label_position.y - l.ascent}, l.ascent + l.descent);
        if (f.icon_position)
            paint_svg(w, "editor-icons/equation-error.svg",
                      fw::bounds(A.x + f.icon_position->x, A.y + f.icon_position->y, 14, 14), rgb(0xFF9200));
        break;
    }
    case 2: paint_button(cx, p, std::get<ButtonChip>(chip.kind)); break;
    case 3: paint_file(cx, p, std::get<FileChip>(chip.kind)); break;
    case 4: paint_mention(cx, p, std::get<MentionChip>(chip.kind)); break;
    case 5: {
        const auto& r = std::get<ReminderChip>(chip.kind);
        paint_svg(w, r.notify ? "editor-icons/reminder-filled.svg" : "editor-icons/reminder.svg",
                  fw::bounds(A.x + r.icon_position.x, A.y + r.icon_position.y, r.icon_size, r.icon_size), r.icon_color);
        paint_line_at(w, r.label, {A.x + r.label_x, A.y}, cx.element.style.line_height);
        break;
    }
    default: break;
    }
}

// `hovered` is the state the chip was painted in, against which the mouse-move listener compares
// the current one.
struct HitRecord {
    fw::GlobalId hitbox = 0;
    std::uint64_t index = 0;
    bool hovered = false;
};

// Sets the cursor for this frame and registers the listeners that keep the chips' hover and press
// looks current. They only record and redraw; opening a link or running a button is not done here.
void register_chip_listeners(fw::Window& window, model::BlockId block, std::vector<HitRecord> records) {
    for (const auto& r : records)
        if (r.hovered) window.set_cursor_style(fw::CursorStyle::PointingHand);
    // Shared by the move and down listeners, so neither needs a copy of the list.
    auto shared = std::make_shared<const std::vector<HitRecord>>(std::move(records));
    window.on_mouse_event<fw::MouseMoveEvent>(
        [shared](const fw::MouseMoveEvent&, fw::DispatchPhase phase, fw::Window& w, fw::App&) {
            if (phase != fw::DispatchPhase::Bubble) return;
            // Redraws only when a chip's hover state differs from what was painted; moving about
            // inside one chip costs no frame.
            for (const auto& r : *shared)
                if (r.hitbox && w.is_hovered(r.hitbox) != r.hovered) {
                    w.refresh();
                    return;
                }
        });
    window.on_mouse_event<fw::MouseDownEvent>(
        [shared, block](const fw::MouseDownEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App&) {
            // The capture phase comes before bubbling, so the press is recorded even if a handler
            // further on stops the event.
            if (phase != fw::DispatchPhase::Capture || e.button != fw::MouseButton::Left) return;
            for (const auto& r : *shared)
                if (r.hitbox && w.is_hovered(r.hitbox)) {
                    pressed_chip() = PressedChip{block, r.index};
                    w.refresh();
                    return;
                }
        });
    window.on_mouse_event<fw::MouseUpEvent>(
        [block](const fw::MouseUpEvent&, fw::DispatchPhase phase, fw::Window& w, fw::App&) {
            if (phase != fw::DispatchPhase::Capture) return;
            // The release clears the press wherever the pointer is by then, so a press dragged off
            // its chip does not leave the chip looking pressed. Other blocks' listeners leave the
            // record alone.
            auto& p = pressed_chip();
            if (p && p->block == block) {
                p.reset();
                w.refresh();
            }
        });
}

// Byte ranges of the text's style runs, in order.
template <class F>
void for_each_run(const model::RichText& text, F&& fn) {
    // Ends are held to the text's size, and empty runs are skipped: runs of 6 and 8 over a text of
    // 10 bytes are reported as 0 to 6 and 6 to 10.
    std::uint64_t at = 0;
    for (const auto& r : text.runs) {
        const std::uint64_t end = std::min<std::uint64_t>(at + r.len, text.text.size());
        if (end > at) fn(r.style, at, end);
        at = end;
        if (at >= text.text.size()) break;
    }
}

}  // namespace

void paint_items(std::span<const math::FormulaItem> items, fw::Point origin, fw::Window& window) {
    std::vector<fw::PrimitiveKind> out;
    math::item_primitives(items, origin, out);
    for (auto& p : out) window.paint_primitive(std::move(p));
}

void BlockTextElement::paint(fw::Bounds bounds, fw::Window& window, fw::App&) {
    // Needs the layout that `prepaint` left in the map; with no entry for the block nothing is
    // drawn. The steps below go from back to front, so their order decides what covers what.
    if (!laid_out_ || !layouts) return;
    auto it = layouts->find(block_id);
    if (it == layouts->end()) return;
    const TextLayout& layout = it->second;
    // The services the text was measured with, so chip labels are shaped by the same shaper even
    // if the app's have been replaced since.
    const TextServices& sv = state_ && state_->services ? *state_->services : *app_services();
    const fw::Bounds area = visible_area(window);
    const float lh = layout.line_height, fs = style.font_size;
    const bool empty = text.text.empty();
    auto shown = [&](const fw::Bounds& r) { return visible(r, area); };

    // 1. inline-code backgrounds
    if (!empty && !style.code_text) {
        const bool fsb = feishu();
        const auto th = themes::current_theme();
        for_each_run(text, [&](const model::TextStyle& s, std::uint64_t a, std::uint64_t b) {
            // Chips draw their own background, so an object inside a code run breaks the fill.
            if (!s.code || s.object) return;
            for (const auto& r : layout.rects_for_range(a, b)) {
                if (!shown(r)) continue;
                float p, inset, radius;
                fw::Hsla fill, border;
                if (fsb) {
                    p = 2, inset = 3, radius = 4;
                    fill = token(theme::UiToken::bg_overlay);
                    border = token(theme::UiToken::line_border);
                } else {
                    p = th->number("code.pad");
                    inset = std::max((r.size.height - fs * 1.32f) * 0.5f, 0.f);
                    radius = th->number("code.radius");
                    fill = token(theme::UiToken::code_chip);
                    border = token(theme::UiToken::code_chip_border);
                }
                // The padding widens the fill on both sides without moving the glyphs, so it
                // reaches a little under the neighbouring characters.
                paint_quad(
                    window,
                    fw::bounds(r.origin.x - p, r.origin.y + inset, r.size.width + 2 * p, r.size.height - 2 * inset),
                    fill, radius, 1, border);
            }
        });
    }

    // 2. selection, leaving out the chips' characters
    if (selection) {
        const fw::Hsla color = token(theme::UiToken::selection);
        // With no characters there are no rectangles to fill, so a strip 5 wide shows that the
        // empty block is selected.
        if (empty) {
            paint_quad(window, fw::bounds(bounds.origin.x, bounds.origin.y, 5, lh), color, 0);
        } else {
            std::vector<std::uint64_t> chips;
            for (const auto& c : layout.chips) chips.push_back(c.index);
            for (const auto& c : layout.boxed_chips) chips.push_back(c.index);
            // The two lists are merged, and the walk below needs the chips in ascending order to
            // cut the range from left to right.
            std::sort(chips.begin(), chips.end());
            const auto [start, end] = *selection;
            std::vector<ByteRange> parts;
            std::uint64_t cur = start;
            for (auto p : chips) {
                if (p < start || p >= end) continue;
                if (cur < p) parts.push_back({cur, p});
                // Steps over the chip's three bytes: a selection from 2 to 12 with a chip at 5
                // gives the parts 2 to 5 and 8 to 12.
                cur = p + 3;
            }
            // Adds what remains after the last chip. The second condition keeps a collapsed
            // selection as one empty range; a selection that covers only a chip adds nothing.
            if (cur < end || (cur == start && parts.empty())) parts.push_back({cur, end});
            for (const auto& [a, b] : parts)
                for (const auto& r : layout.rects_for_range(a, b))
                    if (shown(r)) paint_quad(window, r, color, 0);
        }
    }

    const ChipContext cx{*this, sv, window};

    // 3. formula chip backgrounds
    for (const auto& p : placed_) {
        if (p.chip->own_extent || !shown(p.bounds)) continue;
        const std::uint64_t index = p.chip->byte_index;
        const bool ph = p.chip->placeholder;
        std::optional<fw::Hsla> fill;
        // Selection goes before press and press before hover. Only placeholders have a fill at
        // rest; a finished formula then gets none.
        if (cx.selected(index)) fill = token(theme::UiToken::block_selected);
        else if (cx.pressed(index)) fill = ph ? rgb(0xC9CACB) : token(theme::UiToken::fill_pressed);
        else if (cx.hovered(p)) fill = ph ? rgb(0xDEDFE0) : token(theme::UiToken::fill_hover_strong);
        else if (ph) fill = rgb(0xF7F7F7);
        if (fill) paint_quad(window, p.bounds, *fill, 4);
    }

    // 4. text, visual lines in view only
    {
        // The indent applies only while the text is empty, when the lines to draw are the
        // placeholder's.
        const float ox = bounds.origin.x + (empty ? placeholder_indent : 0);
        const auto& vls = layout.visual_lines;
        // Lines are in order from the top: start at the first one that reaches the view.
        auto first = std::partition_point(vls.begin(), vls.end(), [&](const VisualLine& v) {
            return bounds.origin.y + v.top + v.shift + std::max(v.height, lh) < area.top();
        });
        const std::size_t begin = std::size_t(first - vls.begin());
        // The visual line's place inside its logical line.
        std::size_t within = 0;
        // Every line may lie above the view (the element scrolled out at the top).
        while (begin < vls.size() && begin > within && vls[begin - within - 1].line == vls[begin].line) ++within;
        for (std::size_t k = begin; k < vls.size(); ++k) {
            const auto& v = vls[k];
            // Goes up along the pieces of one logical line and starts again at 0 with the next,
            // matching the numbering that `visual_line_start` expects.
            if (k > begin) within = vls[k - 1].line == v.line ? within + 1 : 0;
            const float y = bounds.origin.y + v.top + v.shift;
            if (y > area.bottom()) break;
            if (v.line >= layout.lines.size()) continue;
            const fw::WrappedLine& wl = *layout.lines[v.line].line;
            const fw::ShapedLine& shaped = wl.unwrapped;
            const std::size_t count = wl.visual_line_count();
            const float x = ox + v.x_shift;
            // An unwrapped line is painted as shaped, without the cost of a slice.
            if (count == 1) {
                paint_line_at(window, shaped, {x, y}, lh);
            } else {
                const std::size_t a = within == 0 ? 0 : wl.visual_line_start(within);
                // The last piece ends one past the line's length, because the end is excluded and
                // a glyph at index `len` has to be kept.
                const std::size_t b = within + 1 < count ? wl.visual_line_start(within + 1) : shaped.len + 1;
                // The next piece's first glyph marks the right edge; the last piece runs to the
                // full width.
                const float x1 = within + 1 < count ? detail::x_at(shaped, b) : shaped.width;
                paint_line_at(window, slice_line(shaped, a, b, v.x_start, x1), {x, y}, lh);
            }
        }
    }

    // 5. chips
    for (const auto& p : placed_)
        if (shown(p.bounds)) paint_chip(cx, p);

    // 6. chip mouse handling
    if (!placed_.empty()) {
        // Built from chips with a hitbox, that is those in view, with the hover state this frame
        // was painted in.
        std::vector<HitRecord> records;
        records.reserve(placed_.size());
        for (const auto& p : placed_)
            if (p.hitbox) records.push_back({p.hitbox, p.chip->byte_index, window.is_hovered(p.hitbox)});
        if (!records.empty()) register_chip_listeners(window, block_id, std::move(records));
    }

    // 7. strike lines
    if (!empty) {
        const bool done = style.done;
        // A finished block has all its text struck, with a thicker line set slightly lower than an
        // ordinary strikethrough.
        const float t = done ? 1.6f : 1.f, f = done ? 0.56f : 0.5f;
        for_each_run(text, [&](const model::TextStyle& s, std::uint64_t a, std::uint64_t b) {
            if (s.object || !(s.strikethrough || done)) return;
            const fw::Hsla color = run_text_color(s, style);
            for (const auto& r : layout.rects_for_range(a, b)) {
                if (!shown(r)) continue;
                paint_quad(
                    window,
                    fw::bounds(r.origin.x, r.origin.y + (r.size.height - fs * 1.3f) * 0.5f + f * fs * 1.3f - t * 0.5f,
                               r.size.width, t),
                    color, 0);
            }
        });
    }

    // 8. find matches
    if (!find_matches.empty()) {
        // Both colours are translucent because the matches are painted over the text, which has to
        // stay readable through them.
        const fw::Hsla current = to_fw(theme::adapt_color(theme::Hsla{0.095425f, 1, 0.5f, 0.45f}));
        const fw::Hsla other = to_fw(theme::adapt_color(theme::Hsla{0.157516f, 1, 0.5f, 0.35f}));
        const float h = std::min(lh, fs * 1.4f);
        for (const auto& m : find_matches)
            for (const auto& r : layout.rects_for_range(m.start, m.end)) {
                const fw::Bounds box = fw::bounds(r.origin.x, r.origin.y + (lh - h) * 0.5f, r.size.width, h);
                if (shown(box)) paint_quad(window, box, m.current ? current : other, 0);
            }
    }

    // 9. caret
    if (caret_visible && caret) paint_caret(layout, *caret, empty, alignment, window);
}

void paint_caret(const TextLayout& layout, std::uint64_t caret, bool empty, std::uint8_t alignment,
                 fw::Window& window) {
    const fw::Bounds& bounds = layout.bounds;
    float x, y0;
    if (empty) {
        // Alignment 1 is centred and 2 is right; other values start at the left. On the right the
        // caret's own width of 2 is taken off, so it stays inside the box.
        x = bounds.origin.x + (alignment == 1   ? bounds.size.width * 0.5f
                               : alignment == 2 ? bounds.size.width - 2
                                                : 0.f);
        y0 = bounds.origin.y;
    } else {
        const fw::Point p = layout.position_for_index(caret);
        x = p.x;
        y0 = p.y;
    }
    const float h = layout.font_size * 1.18f;
    paint_quad(window, fw::bounds(x, y0 + (layout.line_height - h) * 0.5f, 2, h), token(theme::UiToken::caret), 1);
}

}  // namespace velto::text
