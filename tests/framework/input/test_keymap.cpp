/*
 * Tests key matching by itself, without an app or a window. Fixture holds a keymap, the pending
 * strokes, a context path running from the root to the innermost element and a clock set by hand;
 * hit() feeds them to the keymap for one press. The result is no match, a pending prefix, or a
 * list of actions in priority order, which dispatch_match offers in turn until one is accepted.
 * The last tests cover editing the binding list and parsing key sequences from text.
 */
#include "framework/input/keymap.hpp"

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;
using Kind = fw::KeyMatch::Kind;

// Arbitrary distinct ids; no action has to be registered for the keymap to match them. The step
// table below uses 0 where no action is expected.
constexpr fw::ActionId kOuter = 1, kInner = 2, kGlobal = 3, kSave = 4, kCommand = 5, kOther = 6, kTyped = 7;

fw::KeyBinding bind(std::string_view keys, fw::ActionId a, std::optional<std::string> context = std::nullopt) {
    auto b = fw::KeyBinding::make(keys, a, std::move(context));
    EXPECT_TRUE(b) << b.error();
    return *b;
}

// A press as the platform reports it: the unshifted key and the typed character.
fw::Keystroke press(std::string_view text, std::string key_char = {}) {
    auto k = *fw::Keystroke::parse(text);
    // Without an explicit character, a one-character key types itself, so x gives x, while a named
    // key such as tab gets none.
    k.key_char = key_char.empty() && k.key.size() == 1 ? k.key : key_char;
    return k;
}

struct Fixture {
    fw::Keymap map;
    fw::PendingKeys pending;
    // Moves only when a test adds to it, so timeouts are checked without waiting.
    Clock::time_point now{};
    std::vector<std::string> path{"Workspace", "Pane", "Editor"};

    // The pending strokes carry over between calls, so successive hits build up a sequence.
    fw::KeyMatch hit(const fw::Keystroke& k) { return map.press(pending, k, path, now); }
};

TEST(Keymap, DeeperContextFirstThenContextFree) {
    Fixture f;
    f.map.add(bind("cmd-b", kGlobal));
    f.map.add(bind("cmd-b", kOuter, "Workspace"));
    f.map.add(bind("cmd-b", kInner, "Editor"));
    f.map.add(bind("cmd-b", kOther, "Lightbox"));  // not on the path
    auto m = f.hit(press("cmd-b"));
    EXPECT_EQ(m.kind, Kind::Actions);
    EXPECT_EQ(m.actions, (std::vector<fw::ActionId>{kInner, kOuter, kGlobal}));

    // Same bindings, shorter path: those whose context is no longer on it drop out, until just the
    // context-free one is left.
    f.path = {"Workspace"};
    EXPECT_EQ(f.hit(press("cmd-b")).actions, (std::vector<fw::ActionId>{kOuter, kGlobal}));
    f.path = {};
    EXPECT_EQ(f.hit(press("cmd-b")).actions, (std::vector<fw::ActionId>{kGlobal}));
    EXPECT_EQ(f.hit(press("cmd-i")).kind, Kind::None);
}

TEST(Keymap, DeclinedActionFallsThroughToTheNext) {
    Fixture f;
    f.map.add(bind("tab", kGlobal));
    f.map.add(bind("tab", kInner, "Editor"));
    auto m = f.hit(press("tab"));
    std::vector<fw::ActionId> offered;
    // Returning false declines. kInner is offered first and refused, so kGlobal is offered next
    // and returned as the taker.
    auto taken = fw::dispatch_match(m, [&](fw::ActionId a) {
        offered.push_back(a);
        return a != kInner;  // the editor declines
    });
    EXPECT_EQ(taken, kGlobal);
    EXPECT_EQ(offered, (std::vector<fw::ActionId>{kInner, kGlobal}));
    EXPECT_EQ(fw::dispatch_match(m, [](fw::ActionId) { return false; }), std::nullopt);
}

TEST(Keymap, SameDepthTieGoesToTheLaterBinding) {
    Fixture f;
    f.map.add(bind("cmd-s", kSave, "Editor"));
    f.map.add(bind("cmd-s", kOther, "Editor"));
    // At equal depth the newest binding comes first; the older one stays in the list as a
    // fallback.
    EXPECT_EQ(f.hit(press("cmd-s")).actions, (std::vector<fw::ActionId>{kOther, kSave}));
    // Rebinding counts as added last.
    f.map.rebind(kSave, "Editor", {*fw::Keystroke::parse("cmd-s")});
    EXPECT_EQ(f.hit(press("cmd-s")).actions, (std::vector<fw::ActionId>{kSave, kOther}));
}

TEST(Keymap, ShiftedSymbolBindingsMatchEitherWay) {
    Fixture f;
    f.map.add(bind("cmd-shift-7", kInner, "Editor"));
    f.map.add(bind("cmd-&", kOuter, "Workspace"));
    // The key is 7 and the character is &: the first binding matches by key and shift, the second
    // by character, and depth still orders the two.
    auto m = f.hit(press("cmd-shift-7", "&"));
    EXPECT_EQ(m.actions, (std::vector<fw::ActionId>{kInner, kOuter}));
    EXPECT_EQ(f.hit(press("cmd-7")).kind, Kind::None);
}

TEST(Keymap, MultiStrokeSequences) {
    struct Step {
        const char* key;
        Kind kind;
        fw::ActionId action;  // for Kind::Actions
        // Time that passes before this press, counted from the previous step.
        int ms_later;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The gaps bracket the timeout: 900 ms keeps a prefix alive, 1001 ms drops it. In the
    // three-stroke case the last press comes 1800 ms after the first, so each stroke restarts the
    // wait.
    const Case cases[] = {
        {"complete", {{"cmd-k", Kind::Pending, 0, 0}, {"cmd-s", Kind::Actions, kSave, 100}}},
        {"prefix wins over its own binding", {{"cmd-k", Kind::Pending, 0, 0}, {"cmd-k", Kind::Pending, 0, 0}}},
        {"broken sequence drops the prefix and reads the key alone",
         {{"cmd-k", Kind::Pending, 0, 0}, {"x", Kind::Actions, kTyped, 0}, {"cmd-s", Kind::None, 0, 0}}},
        {"broken by an unbound key", {{"cmd-k", Kind::Pending, 0, 0}, {"y", Kind::None, 0, 0}}},
        {"three strokes",
         {{"cmd-k", Kind::Pending, 0, 0}, {"cmd-c", Kind::Pending, 0, 900}, {"c", Kind::Actions, kCommand, 900}}},
        {"timeout", {{"cmd-k", Kind::Pending, 0, 0}, {"cmd-s", Kind::None, 0, 1001}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.map.add(bind("cmd-k cmd-s", kSave, "Editor"));
        // This stroke also starts the longer sequences, so cmd-k waits instead of firing it.
        f.map.add(bind("cmd-k", kOther));
        f.map.add(bind("cmd-k cmd-k cmd-x", kOther));
        f.map.add(bind("cmd-k cmd-c c", kCommand));
        f.map.add(bind("x", kTyped, "Editor"));
        for (const auto& s : c.steps) {
            SCOPED_TRACE(s.key);
            f.now += std::chrono::milliseconds(s.ms_later);
            auto m = f.hit(press(s.key));
            EXPECT_EQ(m.kind, s.kind);
            if (s.kind == Kind::Actions) {
                ASSERT_FALSE(m.actions.empty());
                EXPECT_EQ(m.actions.front(), s.action);
            }
            // Strokes are kept exactly while a sequence is open; a match, a miss or a timeout
            // leaves none behind.
            EXPECT_EQ(f.pending.empty(), s.kind != Kind::Pending);
        }
    }
}

TEST(Keymap, PendingPrefixIsPerWindow) {
    Fixture f;
    f.map.add(bind("cmd-k cmd-s", kSave));
    fw::PendingKeys other;
    EXPECT_EQ(f.hit(press("cmd-k")).kind, Kind::Pending);
    // This window has no prefix, so cmd-s is a first stroke and matches nothing, and the cmd-k
    // waiting in f.pending is untouched.
    EXPECT_EQ(f.map.press(other, press("cmd-s"), f.path, f.now).kind, Kind::None);
    EXPECT_EQ(f.hit(press("cmd-s")).actions, (std::vector<fw::ActionId>{kSave}));
}

TEST(Keymap, SequencesOnlyInTheirContext) {
    Fixture f;
    f.map.add(bind("cmd-k cmd-s", kSave, "Lightbox"));
    f.map.add(bind("cmd-k", kOther));
    // Lightbox is not on the path, so its sequence must not hold cmd-k back and the single stroke
    // fires at once.
    EXPECT_EQ(f.hit(press("cmd-k")).actions, (std::vector<fw::ActionId>{kOther}));
}

TEST(Keymap, EnumerateClearRebind) {
    fw::Keymap map;
    // Returns pointers into the map's own list, so fetch them again after changing the map.
    auto bindings_for = [&](fw::ActionId action) {
        std::vector<const fw::KeyBinding*> out;
        for (const auto& b : map.bindings())
            if (b.action == action) out.push_back(&b);
        return out;
    };
    map.add(bind("cmd-s", kSave, "Editor"));
    map.add(bind("cmd-shift-s", kSave, "Editor"));
    map.add(bind("cmd-s", kSave));
    map.add(bind("cmd-w", kOther));
    EXPECT_EQ(map.bindings().size(), 4u);
    ASSERT_EQ(bindings_for(kSave).size(), 3u);

    // Replaces both Editor bindings of kSave with one added at the end, so three become two. Just
    // the keys of the binding made here are used.
    map.rebind(kSave, "Editor", fw::KeyBinding::make("cmd-k cmd-s", kSave)->keys);
    auto saves = bindings_for(kSave);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0]->context, std::nullopt);  // the context-free one is untouched
    EXPECT_EQ(saves[1]->text(), "ctrl-k ctrl-s");
    EXPECT_EQ(saves[1]->context, "Editor");

    // No context here means the context-free binding, not all of them, so the Editor one survives.
    map.rebind(kSave, std::nullopt, {});  // unbind
    EXPECT_EQ(bindings_for(kSave).size(), 1u);
    map.rebind(kCommand, std::nullopt, {*fw::Keystroke::parse("f5")});  // new
    EXPECT_EQ(bindings_for(kCommand).size(), 1u);

    map.clear();
    EXPECT_TRUE(map.bindings().empty());
}

TEST(KeyBinding, SequenceText) {
    auto b = fw::KeyBinding::make(" cmd-k\t cmd-s ", kSave, "Editor", 7u);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->keys.size(), 2u);
    EXPECT_EQ(b->text(), "ctrl-k ctrl-s");
    EXPECT_EQ(b->meta, 7u);
    // A sequence without strokes fails, and one bad stroke fails the whole binding.
    for (const char* bad : {"", "   ", "cmd-k bogus-s"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(fw::KeyBinding::make(bad, kSave));
    }
    EXPECT_NE(fw::KeyBinding::make("cmd-k bogus-s", kSave).error().find("\"bogus-s\""), std::string::npos);
}

}  // namespace
