// The file-type icon, the pure rules of file cards and their toolbar, and
// the blocking helpers the card's background jobs call.

#include "src/editor/file/file_view.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <uuid/uuid.h>

#include "core/theme/theme.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::file {

namespace {

constexpr std::string_view PAGE_ASSET = "editor-icons/file-page.svg";
constexpr std::string_view FOLD_ASSET = "editor-icons/file-fold.svg";

// The page is the only layer whose colour depends on the file kind.
fw::Hsla page_ink(FileKind kind) { return ui::fw_color(theme::rgb_color(page_color(kind))); }
// The fold and the glyph stay white whatever the appearance.
fw::Hsla fold_ink() { return fw::Hsla{0, 0, 1, 0.45f}; }
fw::Hsla glyph_ink() { return fw::Hsla{0, 0, 1, 1}; }

// Absolute at the top left, so that layers of one size stack exactly; the parent must be
// positioned, as file_icon's is.
fw::Svg layer(std::string_view asset, float size, fw::Hsla color) {
    return fw::svg(std::string(asset)).absolute().top(0).left(0).size(fw::px(size)).text_color(color);
}

}  // namespace

void paint_file_icon(FileKind kind, fw::Bounds bounds, fw::Window& window) {
    // Back to front: the page first, then the fold, then the glyph, which would be covered if it
    // came earlier.
    const std::pair<std::string_view, fw::Hsla> layers[] = {
        {PAGE_ASSET, page_ink(kind)}, {FOLD_ASSET, fold_ink()}, {icon_glyph(kind), glyph_ink()}};
    for (const auto& [asset, color] : layers) {
        auto data = fw::load_asset(asset);
        // A missing asset drops only its own layer; the others are still painted.
        if (!data) continue;
        window.paint_svg(fw::SvgPrimitive{bounds, std::string(asset), std::move(data), color, 0});
    }
}

// The same three layers in the same order as paint_file_icon, but as child elements. The box does
// not shrink in a tight flex row.
fw::AnyElement file_icon(FileKind kind, float size) {
    return fw::into_any(fw::div()
                            .relative()
                            .size(fw::px(size))
                            .flex_none()
                            .child(layer(PAGE_ASSET, size, page_ink(kind)))
                            .child(layer(FOLD_ASSET, size, fold_ink()))
                            .child(layer(icon_glyph(kind), size, glyph_ink())));
}

FileProbes FileProbes::real() {
    FileProbes p;
    p.status = [](const fs::path& path) {
        // No size means the path is not a readable regular file; the default FileStatus then says
        // so with `regular` false.
        auto size = media::regular_file_size(path);
        return size ? FileStatus{true, *size} : FileStatus{};
    };
    // Only looks in the cache folder, whereas make_thumbnail below does the work of producing a
    // picture.
    p.cached_thumbnail = [](const fs::path& path) { return find_thumbnail(thumbnail_dir(path)); };
    p.make_thumbnail = [](const fs::path& path) { return quick_look_thumbnail(path); };
    p.picture_size = [](const fs::path& path) -> std::optional<fw::Size> {
        auto info = image::read_image_info(path);
        // A picture with a zero side is reported as unknown, which preview_geometry treats as
        // 16:9.
        if (!info || info->width == 0 || info->height == 0) return std::nullopt;
        return fw::Size{static_cast<float>(info->width), static_cast<float>(info->height)};
    };
    p.open_preview = [](const fs::path& path) { return quick_look(path); };
    return p;
}

// ---- pure rules

FileCardHighlight card_highlight(const HighlightFacts& f) {
    // The first match wins, so the order is the rule. The caret marks a compact or audio card but
    // not a preview; a preview is marked only by a block selection, because the Plain two lines
    // down ends its other cases.
    if (!f.preview_render && f.caret_on_card) return FileCardHighlight::Selected;
    if (f.in_block_selection) return FileCardHighlight::Selected;
    if (f.preview_render) return FileCardHighlight::Plain;
    if (f.in_range) return FileCardHighlight::Selected;
    if (f.hover_suppressed) return FileCardHighlight::Plain;
    if (f.menu_open_here) return FileCardHighlight::MenuOpen;
    // Hover is ignored while a menu is open for any block, so only the menu's own block stands
    // out.
    if (!f.menu_open && f.hovered) return FileCardHighlight::Hovered;
    return FileCardHighlight::Plain;
}

Presentation presentation(bool exists, std::uint8_t view_type, std::string_view name) {
    // A missing file falls back to the compact card even when its stored view is the preview, and
    // so does a type that cannot be played.
    if (!exists || view_type != 1) return Presentation::Compact;
    const auto kind = playable_kind(name);
    if (!kind) return Presentation::Compact;
    return *kind == FileKind::Audio ? Presentation::Audio : Presentation::Preview;
}

PreviewGeometry preview_geometry(FileKind kind, float available, std::optional<fw::Size> natural) {
    const bool video = kind == FileKind::Video;
    PreviewGeometry g;
    // Video takes the full width, other kinds stop at 818. The inner width is 2 less, so 1000
    // available gives an image 818 and 816.
    g.width = std::max(0.f, video ? available : std::min(available, 818.f));
    g.inner = std::max(0.f, g.width - 2);
    // Sizes that are absent, infinite, NaN or not positive are replaced before the division below.
    fw::Size size = natural && std::isfinite(natural->width) && std::isfinite(natural->height) && natural->width > 0 &&
                            natural->height > 0
                        ? *natural
                        : fw::Size{16, 9};
    const float width = std::max(1.f, size.width);
    // Keeps the aspect ratio: an inner width of 816 at 16:9 gives a height of 459.
    g.picture = g.inner * size.height / width;
    // The box is clamped while `picture` is not, so the two can differ: a 1000 by 3000 image is
    // drawn 2448 high in a box of 600, and a 4000 by 100 one is 20.4 high in a box of 120.
    g.box = std::min(std::max(g.picture, video ? 160.f : 120.f), 600.f);
    return g;
}

ToolbarLayout toolbar_layout(std::string_view name, std::uint8_t view_type) {
    const auto kind = playable_kind(name);
    ToolbarLayout t;
    // Audio has a preview button but no full-screen one.
    if (kind && *kind != FileKind::Audio) t.ids.push_back("ftb-full");
    t.ids.push_back("ftb-download");
    t.ids.push_back("divider");
    t.ids.push_back("ftb-text");
    t.ids.push_back("ftb-card");
    if (kind) t.ids.push_back("ftb-preview");
    // A file without a preview lights the card button whatever view is stored, as its preview
    // button does not exist.
    if (!kind || view_type == 0) t.highlighted.push_back("ftb-card");
    if (kind && view_type == 1) t.highlighted.push_back("ftb-preview");
    const float rows = kind ? 2.f : 1.f;
    const float full = kind && *kind != FileKind::Audio ? 24.f : 0.f;
    // 67 covers the download and text buttons (48), the padding (16), the bar (1) and 2 more;
    // `rows` counts the card and preview buttons, and the last term the gaps. A video has six ids:
    // 67 + 24 + 48 + 40 = 179.
    t.width = 67 + full + 24 * rows + 8 * static_cast<float>(t.ids.size() - 1);
    return t;
}

ToolbarLayout popover_layout(std::string_view name) {
    const bool preview = playable_kind(name).has_value();
    ToolbarLayout t;
    t.ids = {"fcard-download", "divider", "fcard-text", "fcard-card"};
    if (preview) t.ids.push_back("fcard-preview");
    // The popover belongs to an inline chip, which is the text view, so that button is lit
    // regardless of the file.
    t.highlighted = {"fcard-text"};
    // Each button brings 24 plus a gap of 8, and 19 is the rest: 147 with a preview, 115 without.
    // toolbar_layout gives the same widths for audio and for files with no preview.
    t.width = 32 * (preview ? 4.f : 3.f) + 19;
    return t;
}

fw::Point toolbar_position(fw::Bounds card, fw::Bounds visible, float width) {
    const float center = card.left() + card.size.width / 2;
    const float lo = visible.left() + 8;
    // When the toolbar is wider than the visible area the upper bound would fall below the lower
    // one, which std::clamp does not allow; raising it to `lo` pins the toolbar to the left.
    const float hi = std::max(visible.right() - width - 8, lo);
    const float x = std::clamp(center - width / 2, lo, hi);
    // 50 above the card's top leaves room for the 40 high row. If that would start above the
    // visible area, the toolbar goes 8 below the card instead.
    float y = card.top() - 50;
    if (y < visible.top()) y = card.bottom() + 8;
    return {x, y};
}

// ---- shared pieces

fw::Div toolbar_button_with_id(fw::ElementId id) {
    return style::hover_theme_bg(fw::div()
                                     .id(std::move(id))
                                     .size(fw::px(24))
                                     .flex_none()
                                     .rounded(4)
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .cursor_pointer());
}

fw::Div toolbar_button(std::string_view id) { return toolbar_button_with_id(fw::ElementId(id)); }

fw::Div toolbar_divider() {
    return fw::div().w(1).h(18).flex_none().bg(ui::fw_color(theme::token_color(theme::UiToken::line_divider)));
}

// ---- blocking helpers

fs::path downloads_folder() {
    std::error_code ec;
    // The environment wins and is returned without checking that the folder exists; a relative
    // value is ignored.
    if (const char* xdg = std::getenv("XDG_DOWNLOAD_DIR"); xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    const fs::path home_dir = home && fs::path(home).is_absolute() ? fs::path(home) : fs::path();
    // The desktop's user folders file names Downloads when it was moved.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path dirs = (config && *config ? fs::path(config) : home_dir / ".config") / "user-dirs.dirs";
    if (std::ifstream in(dirs); in) {
        std::string line;
        while (std::getline(in, line)) {
            constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
            if (!line.starts_with(key) || !line.ends_with('"')) continue;
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            // The value is not run through a shell, so only a leading $HOME is expanded:
            // "$HOME/Files" becomes the home folder followed by "/Files".
            if (value.starts_with("$HOME")) value = home_dir.string() + value.substr(5);
            // An entry that names no existing folder is passed over, and the search goes on to the
            // next line and then to the default.
            if (fs::path p(value); p.is_absolute() && fs::is_directory(p, ec)) return p;
        }
    }
    if (!home_dir.empty() && fs::is_directory(home_dir / "Downloads", ec)) return home_dir / "Downloads";
    return home_dir;
}

std::expected<void, std::string> copy_file_atomic(const fs::path& source, const fs::path& dest) {
    const int in = media::open_regular(source);
    // The cause of a failed open is not kept: every refusal, including a source that is not a
    // regular file, reads as "no such file".
    if (in < 0) return std::unexpected(std::string(std::strerror(ENOENT)));
    uuid_t raw;
    uuid_generate_random(raw);
    char text[37];
    uuid_unparse_lower(raw, text);
    const fs::path folder = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    // The temporary file must be in the destination's folder, because rename only works within one
    // file system. The random part keeps parallel copies apart.
    const fs::path temp = folder / fmt::format(".{}.{}.part", dest.filename().string(), text);
    // O_EXCL refuses a name that already exists instead of writing into it. The copy gets this
    // mode, less the umask, not the source's permissions.
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // errno is saved first, as the close that follows may overwrite it.
        const int err = errno;
        ::close(in);
        return std::unexpected(std::string(std::strerror(err)));
    }
    // Valid only while both descriptors are open, since it closes them; the failures after the
    // closes below therefore clean up by hand.
    auto fail = [&](int err) -> std::expected<void, std::string> {
        ::close(in);
        ::close(out);
        std::error_code ec;
        fs::remove(temp, ec);
        return std::unexpected(std::string(std::strerror(err)));
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        // write may take less than it was given: if it accepts 40000 of 65536 bytes, the next
        // round sends the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            done += w;
        }
    }
    // The data is flushed before the rename, so that `dest` does not come to name a file whose
    // contents have not reached the disk.
    if (::fsync(out) != 0) return fail(errno);
    ::close(in);
    // Some file systems report a write error only at close, so this result counts as a failed copy
    // too.
    if (::close(out) != 0) {
        const int err = errno;
        std::error_code ec;
        fs::remove(temp, ec);
        return std::unexpected(std::string(std::strerror(err)));
    }
    // Replaces an existing `dest` in one step: a reader sees either the old file or the complete
    // new one.
    if (::rename(temp.c_str(), dest.c_str()) != 0) {
        const int err = errno;
        std::error_code ec;
        fs::remove(temp, ec);
        return std::unexpected(std::string(std::strerror(err)));
    }
    return {};
}

}  // namespace velto::file
