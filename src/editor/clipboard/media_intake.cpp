// Pictures and files from outside: the image choice of the insert menu and
// files dropped on the page. Files are read and stored on a worker; the
// blocks go in when the answer arrives, wherever the caret is then.

#include <fstream>
#include <iterator>

#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "src/editor/image/image.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

using ImageResult = std::expected<Block, std::string>;

// Checked before a byte is read: a huge file or a device is refused at once.
ImageResult read_picked_image(const std::filesystem::path& path, const std::string& extension) {
    std::error_code ec;
    // The overloads taking an error code report failure through it instead of throwing on the
    // worker.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::unexpected(std::string(image::SIZE_MESSAGE));
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > image::MAX_IMAGE_BYTES) return std::unexpected(std::string(image::SIZE_MESSAGE));
    std::ifstream in(path, std::ios::binary);
    // Reads to the end of the file; the size check above has already bounded how much that should
    // be.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without end of file, and is caught
    // here.
    if (!in.good() && !in.eof()) return std::unexpected(std::string(image::READ_MESSAGE));
    // A file that grew or shrank between the measuring and the reading is refused, so no partial
    // picture is stored.
    if (bytes.size() != size) return std::unexpected(std::string(image::READ_MESSAGE));
    return image::image_block_from_bytes(bytes, extension);
}

// Gives the extension without its dot: "a.jpg" gives "jpg", a name without one gives "png", and
// "a." gives an empty string.
std::string extension_of(const std::filesystem::path& path) {
    if (!path.has_extension()) return "png";
    const std::string ext = path.extension().string();
    return ext.size() > 1 ? ext.substr(1) : std::string();
}

}  // namespace

void Editor::choose_image_file(EditorContext& cx) {
    // Only the first path is used, however many the answer holds; an empty list or an empty path
    // does nothing.
    auto take = [](Editor& ed, std::vector<std::filesystem::path> paths, EditorContext& ecx) {
        if (!paths.empty() && !paths.front().empty()) ed.insert_picked_image(paths.front(), ecx);
    };
    cx.prompt_for_paths(image::image_file_prompt(i18n::tr("插入图片")), [take](Editor& ed, fw::PathsAnswer answer,
                                                                               EditorContext& ecx) {
          // An answer without a value inserts nothing and shows no message.
          if (answer) take(ed, std::move(*answer), ecx);
      }).detach();
}

void Editor::insert_picked_image(const std::filesystem::path& path, EditorContext& cx) {
    // The worker gets its own copies of the path and extension, since this function returns before
    // they are read. The document is touched only in the second callback, which is handed the
    // editor again.
    cx.background([path, ext = extension_of(path)] { return read_picked_image(path, ext); },
                  [](Editor& ed, ImageResult block, EditorContext& ecx) {
                      if (!block) {
                          ed.show_toast(ToastLevel::Error, block.error(), ecx);
                          return;
                      }
                      const BlockId made = ed.core.insert_block(std::move(*block));
                      // The caret goes to the start of the text block after the picture, so typing
                      // can go on there.
                      ed.core.selection = Selection::caret({ed.core.text_block_after(made), 0});
                      ed.after_edit(ecx);
                  })
        .detach();
}

// Splits one drop into pictures and other files. Pictures are read on the worker and inserted
// together; the other files are imported after them, or at once when there are no pictures.
void Editor::drop_files(std::vector<std::filesystem::path> paths, EditorContext& cx) {
    // Taking the value also clears the drop line, on the read mode path too.
    auto target = std::exchange(image.drop_line, std::nullopt);
    // Read mode copies nothing into the library: there is no edit to keep it.
    if (read_mode) {
        show_toast(ToastLevel::Info, i18n::tr(READ_MODE_NOTICE), cx);
        cx.notify();
        return;
    }
    auto parts = image::partition_image_paths(paths);
    // Turns the pair used by drop_place into an import target: true means after the block, false
    // before it. No place stays no target.
    const auto import_target = [](std::optional<std::pair<BlockId, bool>> place) -> ImportTarget {
        if (!place) return std::nullopt;
        return std::pair{place->first, place->second ? DropPlace::After : DropPlace::Before};
    };
    // Other files become attachment cards, all of one drop in one step; with
    // images they wait for them and follow the last one.
    if (parts.images.empty()) {
        import_attached_files(std::move(parts.others), import_target(drop_place(target)), cx);
        cx.notify();
        return;
    }
    // What the worker brings back: the pictures that could be read, in drop order, and the last
    // failure only, so several bad files give one message.
    struct Stored {
        std::vector<Block> blocks;
        std::optional<std::string> last_error;
    };
    cx.background(
          [images = std::move(parts.images)] {
              Stored out;
              for (const auto& p : images) {
                  auto block = image::image_block_from_file(p);
                  if (block) out.blocks.push_back(std::move(*block));
                  else out.last_error = block.error();
              }
              return out;
          },
          [target, import_target, others = std::move(parts.others)](Editor& ed, Stored stored,
                                                                    EditorContext& ecx) mutable {
              // Shown even when other pictures of the same drop succeeded; those are still
              // inserted below.
              if (stored.last_error) ed.show_toast(ToastLevel::Error, *stored.last_error, ecx);
              // Read mode may have been turned on while the worker ran, and then nothing is
              // inserted, the other files included. If merely no picture could be read, the other
              // files still go to the drop place.
              if (stored.blocks.empty() || ed.read_mode) {
                  if (!ed.read_mode)
                      ed.import_attached_files(std::move(others), import_target(ed.drop_place(target)), ecx);
                  ecx.notify();
                  return;
              }
              // The id is taken now because the blocks are moved away below; the caret and the
              // other files both need it.
              const BlockId last = stored.blocks.back().id;
              ed.core.checkpoint(EditKind::Structural);
              // Looked up again, not reused from the drop: the recorded block may have been
              // deleted in the meantime.
              const auto place = ed.drop_place(target);
              if (!place) {
                  // An empty document has no block to insert beside, so the blocks are appended
                  // directly, and the change counter and flag are set by hand.
                  for (auto& b : stored.blocks) ed.core.document.blocks.push_back(std::move(b));
                  ++ed.core.change_counter;
                  ed.core.changed = true;
              } else {
                  ed.core.insert_blocks_at(std::move(stored.blocks), place->first,
                                           place->second ? DropPlace::After : DropPlace::Before);
              }
              ed.core.block_selection.reset();
              ed.core.cell_selection.reset();
              ed.core.selection = Selection::caret({last, 0});
              ed.focus_self(ecx);
              ed.after_edit(ecx);
              ed.import_attached_files(std::move(others), std::pair{last, DropPlace::After}, ecx);
          })
        .detach();
}

// Keeps the recorded place while its block exists, otherwise falls back to the caret. A caret in
// the title means before the first top block, a caret in a block that is gone means after the last
// one, and an empty document has no place at all.
std::optional<std::pair<BlockId, bool>> Editor::drop_place(std::optional<std::pair<BlockId, bool>> recorded) const {
    if (recorded && core.block(recorded->first)) return recorded;
    const auto& top = core.document.blocks;
    if (top.empty()) return std::nullopt;
    const BlockId head = core.selection.head.block;
    if (head == 0) return std::pair{top.begin()->id, false};
    if (!core.block(head)) return std::pair{top.back().id, true};
    return std::pair{head, true};
}

}  // namespace velto::editor
