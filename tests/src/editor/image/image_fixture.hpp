/*
 * Tests write files into the scratch folder, wrap their sources in image blocks and hand these to
 * Fixture, which settles the editor and can then report boxes and painted labels. The labels come
 * from one shared recorder that Fixture installs as the text layouter. That layouter, the codecs,
 * the preferences and the theme belong to the whole process, so a change to them outlives the test
 * that made it unless it is undone.
 */
#pragma once
// An editor over a few image blocks on the test platform, PNG files made on
// the spot, and the labels that a frame paints.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/text/text.hpp"
#include "framework/platform/qt/painter.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {

namespace fs = std::filesystem;

inline fw::ElementId image_eid(std::string_view name, std::uint64_t n) {
    return fw::ElementId(std::string(name), std::int64_t(n));
}

// The path is worked out once, but the folder is created on each call, so it is there again even
// if a test has removed it.
inline fs::path scratch() {
    static const fs::path dir = test_library() / "images";
    fs::create_directories(dir);
    return dir;
}

// The platform's codecs, which a test app installs, for files made before one opens.
inline void ensure_codecs() {
    if (!fw::png_encoder() || !fw::image_encoder()) fw::platform::qt::install_image_decoder();
}

// Writes an opaque image of one colour, with four bytes per pixel. The sizes are widened before
// they are multiplied, so the product is not limited to the range of int. A failed assertion
// leaves only this helper, and the calling test goes on.
inline void write_png(const fs::path& path, int w, int h) {
    ensure_codecs();
    fw::Bitmap b;
    b.width = w;
    b.height = h;
    b.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    for (std::size_t i = 0; i < b.rgba.size(); i += 4) {
        b.rgba[i] = 200;
        b.rgba[i + 3] = 255;
    }
    auto bytes = fw::png_encoder()(b);
    ASSERT_TRUE(bytes);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return.
    std::ofstream(path, std::ios::binary) << *bytes;
}

// A PNG of a few bytes whose header declares 60,000 x 60,000 pixels.
inline std::string pixel_bomb() {
    // The checksum covers a chunk's type and data but not its length, which is why the callers
    // pass strings that begin with the type. The subtraction gives a mask of all ones when the
    // lowest bit is set and zero otherwise, which replaces a branch.
    auto crc = [](std::string_view data) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char ch : data) {
            c ^= ch;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The size is written as two big-endian numbers, 60000 being the bytes 00 00 EA 60. With the
    // five bytes after them the data is 4 + 4 + 5 = 13 bytes long, the length written below, which
    // leaves out the type.
    std::string ihdr = "IHDR" + be32(60000) + be32(60000) + std::string{8, 6, 0, 0, 0};
    std::string out = "\x89PNG\r\n\x1a\n";
    out += be32(13) + ihdr + be32(crc(ihdr));
    // The explicit length is needed because the data holds zero bytes; without it the string would
    // end after three.
    std::string idat = std::string("IDAT") + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    out += be32(8) + idat + be32(crc(idat));
    std::string iend = "IEND";
    out += be32(0) + iend + be32(crc(iend));
    return out;
}

inline Block image_block(std::string source, std::optional<float> w = std::nullopt,
                         std::optional<float> h = std::nullopt) {
    BlockKind::Image img;
    img.source = model::MediaSource{"src", std::move(source)};
    img.width = w;
    img.height = h;
    return Block::of_kind(BlockKind(std::move(img)));
}

// Records the labels painted, measuring them as the plain fallback does.
class RecordingLayouter : public fw::TextLayouter {
public:
    explicit RecordingLayouter(std::shared_ptr<fw::TextLayouter> inner) : inner_(std::move(inner)) {}
    fw::Size measure(const fw::TextLabel& label, std::optional<float> wrap, bool min_content) override {
        return inner_->measure(label, wrap, min_content);
    }
    void paint(const fw::TextLabel& label, fw::Bounds bounds, fw::Window&) override {
        painted.emplace_back(label.text, bounds);
    }
    std::vector<std::pair<std::string, fw::Bounds>> painted;

private:
    std::shared_ptr<fw::TextLayouter> inner_;
};

// Created on first use and then shared. Clearing the layouter first makes the recorder wrap the
// default one and not whatever a test had installed before.
inline std::shared_ptr<RecordingLayouter>& recorder() {
    static auto r = [] {
        fw::set_text_layouter(nullptr);
        return std::make_shared<RecordingLayouter>(fw::text_layouter());
    }();
    return r;
}

inline std::size_t pictures(fw::TestApp& t) { return t.scene().all<fw::ImagePrimitive>().size(); }

// Matches any part of the path, so a short stem also finds longer names that contain it.
inline bool drew_svg(fw::TestApp& t, std::string_view stem) {
    for (const auto* s : t.scene().all<fw::SvgPrimitive>())
        if (s->path.find(stem) != std::string::npos) return true;
    return false;
}

inline void set_remote_images(bool on) {
    // Starts from the current preferences, so that the other settings keep their values.
    auto prefs = settings::preferences_get();
    prefs.remote_images = on;
    settings::preferences_apply(prefs);
}

// One frame can start work whose result shows only in a later one, so several rounds are run. The
// count is fixed and no condition is awaited.
inline void settle(EditorFixture& f) {
    for (int i = 0; i < 4; ++i) {
        f.ed();
        (void)f.editor.update(f.t.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
        f.t.run_until_idle();
    }
}

struct Fixture : EditorFixture {
    explicit Fixture(std::vector<Block> blocks) : EditorFixture(doc_of(std::move(blocks))) {
        // Installed once the base is built and before settling, so that the settling frames
        // already go through the recorder.
        fw::set_text_layouter(recorder());
        settle(*this);
    }
    // The labels one fresh frame paints inside the first image's box, in order.
    std::string painted() {
        // Without clearing, labels from earlier frames would be counted again.
        recorder()->painted.clear();
        update([](Editor&, EditorContext& cx) { cx.notify(); });
        const fw::Bounds b = box(0);
        std::string out;
        // A label belongs to the box that holds its centre, so one that sticks out slightly still
        // counts. Texts are joined without a separator: "ab" and "cd" give "abcd".
        for (const auto& [text, at] : recorder()->painted)
            if (b.contains(at.center())) out += text;
        return out;
    }
    BlockId image(std::size_t i) { return id(i); }
    const BlockKind::Image& kind(std::size_t i) { return model::get<BlockKind::Image>(doc().blocks[i].kind); }
    fw::Bounds box(std::size_t i) {
        auto b = t.bounds_of(image_eid("image-box", id(i)));
        EXPECT_TRUE(b);
        // A missing box is reported as a failure, and the empty bounds let the test go on without
        // reading an empty optional.
        return b.value_or(fw::Bounds{});
    }
};

// Real fonts, icons and a light or dark theme for pictures that people look at.
struct LookFor {
    // Create it after the editor fixture, since it needs the app and replaces the text services.
    // The flag is set before the theme is built, here and in the destructor. When it goes out of
    // scope, the light theme and the fake services come back.
    LookFor(fw::App& app, bool dark) {
        theme::DARK_MODE = dark;
        themes::install_current_theme(std::make_shared<const theme::Theme>(theme::Theme::with_base(0)));
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        text::install_app_services(text::standard_services(app, ts));
    }
    ~LookFor() {
        theme::DARK_MODE = false;
        themes::install_current_theme(std::make_shared<const theme::Theme>(theme::Theme::with_base(0)));
        text::install_app_services(text::testing::fake_services());
    }
};

}  // namespace velto::editor::testing
