// The editor's icon and cover operations. Images are checked and stored in
// background jobs; the cover is set when they answer, on an editor that may
// be gone by then (the stored file then stays and nothing else happens).

#include <chrono>
#include <string>

#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "src/editor/image/image.hpp"
#include "framework/assets/assets.hpp"
#include "src/editor/cover/cover_buttons.hpp"
#include "src/editor/emoji_picker/emoji_picker.hpp"

namespace velto::editor {

namespace {

using Stored = std::expected<std::filesystem::path, std::string>;

void take_stored(Editor& ed, Stored stored, EditorContext& cx) {
    if (!stored) {
        ed.show_toast(ToastLevel::Error, stored.error(), cx);
        return;
    }
    ed.set_cover(model::DocumentCover{stored->string(), 0, 0}, cx);
}

Stored store_picked_file(const std::filesystem::path& path) {
    const auto ext = path.extension().u8string();
    std::string extension(ext.begin(), ext.end());
    if (!extension.empty()) extension.erase(0, 1);
    // Sized first, so a huge file is refused before it is read.
    const auto size = media::regular_file_size(path);
    if (!size) return std::unexpected(std::string(image::FORMAT_MESSAGE));
    if (*size > image::MAX_IMAGE_BYTES) return std::unexpected(std::string(image::SIZE_MESSAGE));
    const auto bytes = media::read_regular(path, image::MAX_IMAGE_BYTES);
    if (!bytes) return std::unexpected(std::string(image::FORMAT_MESSAGE));
    return image::validate_image_file(*bytes, extension);
}

}  // namespace

void Editor::add_random_icon(fw::Window&, EditorContext& cx) {
    set_doc_icon(std::string(emoji::random_emoji().emoji), cx);
    // Replacing the task cancels an earlier follow-up.
    icon_follow_up = cx.after(std::chrono::milliseconds(200), [](Editor& ed, EditorContext& c) {
        if (ed.overlay.picks_doc_icon()) return;
        if (auto* w = c.app().window(ed.window_id))
            ed.toggle_emoji_picker(emoji_picker::EmojiTarget::DocIcon, 0, *w, c);
    });
}

void Editor::set_builtin_cover(std::string_view name, EditorContext& cx) {
    const auto bytes = fw::assets::load(cover::builtin_cover_path(name));
    if (!bytes) return;
    // Embedded bytes live as long as the program.
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    cx.background([view] { return image::validate_image_file(view, "jpg"); },
                  [](Editor& ed, Stored stored, EditorContext& c) { take_stored(ed, std::move(stored), c); })
        .detach();
}

void Editor::random_builtin_cover(EditorContext& cx) { set_builtin_cover(cover::random_builtin_cover_name(), cx); }

void Editor::pick_cover_image(EditorContext& cx) {
    cx.prompt_for_paths(image::image_file_prompt(i18n::tr("上传图片")), [](Editor&, fw::PathsAnswer answer,
                                                                           EditorContext& c) {
          // Cancelled, failed or empty: nothing to say.
          if (!answer || answer->empty()) return;
          c.background([path = answer->front()] { return store_picked_file(path); },
                       [](Editor& ed, Stored stored, EditorContext& cc) { take_stored(ed, std::move(stored), cc); })
              .detach();
      }).detach();
}

}  // namespace velto::editor
