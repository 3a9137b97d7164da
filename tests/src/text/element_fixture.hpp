/*
 * Opens a one-view test app and gives tests handles to change its state and inspect what was
 * painted. Elements come from block() and rich(), ElementFixture fills in their services and moves
 * them into a TextsView, and each render copies them into the element tree. edit() and redraw()
 * run the app until it is idle, so scene(), quads() and svgs() read afterwards show the finished
 * frame.
 */
#pragma once
// A small view of text elements on the test platform: every render builds
// one element per entry of `texts`, all sharing the view's layout map and
// store, inside a column that starts at (LEFT, TOP).

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/text/detail.hpp"
#include "src/text/element.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace velto::text::testing {

inline constexpr float LEFT = 20;
inline constexpr float TOP = 10;
// At the fake shaper's 10 px per character a line holds 40 characters.
inline constexpr float WIDTH = 400;

struct TextsView {
    std::vector<BlockTextElement> texts;
    SharedLayoutMap layouts = std::make_shared<LayoutMap>();
    SharedTextStore store = std::make_shared<TextStore>();
    // Builds the element's container; absent: a plain column.
    std::function<fw::AnyElement(std::vector<fw::AnyElement>)> wrap;

    fw::AnyElement render(fw::Window&, fw::Context<TextsView>&) {
        std::vector<fw::AnyElement> children;
        for (const auto& t : texts) {
            // Works on a copy, since the element is moved into the tree while texts must last for
            // the next render.
            BlockTextElement e = t;
            // The layout map is replaced in any case, while a store or id set by the test is kept.
            e.layouts = layouts;
            if (!e.store) e.store = store;
            if (!e.id) e.id = fw::ElementId("text", static_cast<std::int64_t>(e.block_id));
            children.push_back(fw::into_any(std::move(e)));
        }
        // A custom container gets the bare children, without the LEFT and TOP padding or the WIDTH
        // of the default column.
        if (wrap) return wrap(std::move(children));
        auto column = fw::div().flex().flex_col().w(WIDTH);
        for (auto& c : children) column.child(std::move(c));
        return fw::into_any(fw::div().size_full().pl(LEFT).pt(TOP).child(std::move(column)));
    }
};

// Counts the shaper's calls.
struct CountingServices {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<const TextServices> services() const {
        TextServices sv = fake_services();
        // Captures the shared counter and not this, so the services stay usable apart from this
        // struct and calls still sees their count.
        sv.shape = [calls = calls](std::string_view text, float size, std::span<const fw::TextRun> runs) {
            ++*calls;
            return fake_shape(text, size, runs);
        };
        return std::make_shared<const TextServices>(std::move(sv));
    }
};

struct ElementFixture {
    using MakeServices = std::function<std::shared_ptr<const TextServices>(fw::App&)>;
    // Declared before services, as is app, because the constructor's initialiser for services
    // reads both.
    CountingServices counting;
    fw::TestApp app;
    std::shared_ptr<const TextServices> services;
    std::optional<fw::Entity<TextsView>> view;

    explicit ElementFixture(std::vector<BlockTextElement> texts, MakeServices make = {},
                            std::function<void(TextsView&)> setup = {})
        : services(make ? make(app.app()) : counting.services()) {
        for (auto& t : texts)
            if (!t.services) t.services = services;
        view = app.open_view<TextsView>({800, 600}, [&](fw::Window&, fw::Context<TextsView>&) {
            TextsView v;
            v.texts = std::move(texts);
            // Runs on the filled state before the view exists, so a wrap set here holds from the
            // first frame.
            if (setup) setup(v);
            return v;
        });
    }

    void edit(const std::function<void(TextsView&)>& fn) {
        view->update(app.app(), [&](TextsView& v, fw::Context<TextsView>& cx) {
            fn(v);
            // An edit may put in new elements from block(), which carry no services yet.
            for (auto& t : v.texts)
                if (!t.services) t.services = services;
            cx.notify();
        });
        app.run_until_idle();
    }
    void redraw() {
        app.window()->refresh();
        app.run_until_idle();
    }
    TextsView& state() { return const_cast<TextsView&>(view->read(app.app())); }
    const fw::Scene& scene() { return app.scene(); }

    std::vector<fw::Quad> quads(fw::Hsla fill) {
        std::vector<fw::Quad> out;
        // Matches solid fills by exact colour and copies them, so the result outlives the next
        // frame's scene.
        for (const auto* q : scene().all<fw::Quad>())
            if (std::holds_alternative<fw::Hsla>(q->background) && std::get<fw::Hsla>(q->background) == fill)
                out.push_back(*q);
        return out;
    }
    std::vector<fw::SvgPrimitive> svgs(std::string_view path) {
        std::vector<fw::SvgPrimitive> out;
        for (const auto* s : scene().all<fw::SvgPrimitive>())
            if (s->path == path) out.push_back(*s);
        return out;
    }
};

// A text element with the fake shaper's metrics and an id.
inline BlockTextElement block(model::BlockId id, model::RichText text) {
    BlockTextElement e;
    e.block_id = id;
    e.text = std::move(text);
    return e;
}

// Rich text from pieces: plain strings and objects, each object one U+FFFC.
struct Piece {
    std::string text;
    std::optional<model::InlineValue> object;
    model::TextStyle style{};
};
inline Piece plain(std::string t) {
    Piece p;
    p.text = std::move(t);
    return p;
}
inline Piece object(model::InlineValue v) {
    Piece p;
    p.object = std::move(v);
    return p;
}
inline Piece styled(std::string t, const std::function<void(model::TextStyle&)>& fn) {
    Piece p;
    p.text = std::move(t);
    fn(p.style);
    return p;
}
inline model::RichText rich(std::vector<Piece> pieces) {
    model::RichText r;
    for (auto& p : pieces) {
        model::TextStyle s = p.style;
        std::string t = p.text;
        if (p.object) {
            // The style carries the object, and the text holds only its placeholder character,
            // three bytes in UTF-8. "ab", an object and "cd" thus give 7 bytes and runs of 2, 3
            // and 2.
            s.object = model::InlineObject{*p.object, ""};
            t = std::string(model::OBJECT_CHAR);
        }
        r.text += t;
        r.runs.push_back({s, t.size()});
    }
    return r;
}

}  // namespace velto::text::testing
