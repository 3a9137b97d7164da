// What a file card's controls do, and the background jobs behind the
// cards: probes of paths met for the first time, thumbnails, attachment
// imports and saved copies. Each job owns copies of its paths and answers
// the editor through a weak handle; the UI thread never waits for the disk.

#include <utility>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "src/editor/file/file_view.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace fs = std::filesystem;

namespace {

// Filled in the background and handed to the UI thread in one piece. For anything but a regular
// file both optionals stay empty. If a thumbnail was asked for, size is the thumbnail's, not that
// of the file itself.
struct ProbeAnswer {
    file::FileStatus status;
    std::optional<fs::path> thumbnail;  // found in the cache folder
    std::optional<fw::Size> size;       // of the picture, when asked
};

std::optional<fs::path> resolved(const model::MediaSource& source) { return file::local_path(source); }

}  // namespace

// Entries are keyed by path, so two cards of one file share theirs, and try_emplace leaves an
// existing entry alone. The result may be null, and callers have to allow for it.
std::shared_ptr<file::AudioPlayer> Editor::audio_player(const fs::path& path) const {
    auto [it, fresh] = files->audio_players.try_emplace(path.native());
    (void)fresh;
    return it->second;
}

// Handlers carry only a block id, and the block may have been removed or changed since the frame
// was drawn. The tag is therefore tested before the FileCard is taken out, and each failed step
// gives null.
std::shared_ptr<file::AudioPlayer> Editor::file_block_player(BlockId block) const {
    const Block* b = core.block(block);
    if (!b || b->tag() != BlockTag::File) return nullptr;
    const auto& card = model::get<model::FileCard>(b->kind);
    auto path = resolved(card.source);
    if (!path) return nullptr;
    return audio_player(*path);
}

void Editor::play_file(BlockId block, EditorContext& cx) {
    if (!file_block_player(block)) show_toast(ToastLevel::Error, i18n::tr("无法播放该音频"), cx);
}

void Editor::seek_file(BlockId block, float, EditorContext&) {
    // Without a player there is nothing to move.
    (void)file_block_player(block);
}

// View type 1 is the one render_file_block treats as the preview. Nothing is probed here: the next
// frame notices a missing picture or thumbnail and queues it.
void Editor::set_file_card_view(BlockId block, std::uint8_t view_type, EditorContext& cx) {
    core.set_card_view(block, view_type);
    // Has to come before the flag is cleared, so that whatever it does to text_changed is
    // overruled.
    after_edit(cx);
    // The caret stays on the card, which grows or shrinks below its top: the
    // page is not scrolled to it, so the card and its toolbar stay in place.
    text_changed = false;
}

// The cached status is not consulted, because the file may have gone since its probe. It is looked
// at afresh in the background, and only the answer, back on the UI thread, opens the preview.
void Editor::open_file_preview(const model::MediaSource& source, EditorContext& cx) {
    auto path = resolved(source);
    if (!path) {
        show_toast(ToastLevel::Error, i18n::tr(file::NOT_FOUND), cx);
        return;
    }
    // The job gets its own copy of the probes and the path, so it touches no editor state while
    // off the UI thread.
    auto probes = files->probes;
    cx.background([probes, p = *path] { return probes.status(p); },
                  [probes, p = *path](Editor& ed, file::FileStatus status, EditorContext& c) {
                      if (!status.regular) {
                          ed.show_toast(ToastLevel::Error, i18n::tr(file::NOT_FOUND), c);
                          return;
                      }
                      if (auto opened = probes.open_preview(p); !opened)
                          ed.show_toast(ToastLevel::Error, i18n::tr(opened.error()), c);
                  })
        .detach();
}

// Runs in stages: look at the file, ask for a destination, copy in the background, and report only
// a failure. The card reference is not kept beyond the first stage; its path and name are copied
// into the callbacks.
void Editor::save_file_copy(const model::FileCard& card, EditorContext& cx) {
    auto path = resolved(card.source);
    if (!path) {
        show_toast(ToastLevel::Error, i18n::tr(file::NOT_FOUND), cx);
        return;
    }
    auto probes = files->probes;
    // The file and the dialog's start folder are looked at off the UI thread.
    cx.background(
          [probes, p = *path] {
              return std::pair{probes.status(p), file::downloads_folder()};
          },
          [source = *path, name = card.name](Editor& ed, std::pair<file::FileStatus, fs::path> found,
                                             EditorContext& c) {
              const auto& [status, folder] = found;
              if (!status.regular) {
                  ed.show_toast(ToastLevel::Error, i18n::tr(file::NOT_FOUND), c);
                  return;
              }
              // Captures the source path by value, since the dialog may stay open long after this
              // callback has returned.
              auto copy_to = [source](Editor&, const fs::path& dest, EditorContext& cc) {
                  cc.background([source, dest] { return file::copy_file_atomic(source, dest); },
                                [](Editor& e, std::expected<void, std::string> done, EditorContext& c3) {
                                    if (!done)
                                        e.show_toast(ToastLevel::Error,
                                                     fmt::format(fmt::runtime(i18n::tr("保存失败：{}")), done.error()),
                                                     c3);
                                })
                      .detach();
              };
              fw::NewPathOptions options;
              options.directory = folder;
              // The card's name is free text from the document and may hold characters that a file
              // name cannot.
              options.suggested_name = fw::safe_file_name(name);
              c.prompt_for_new_path(options, [copy_to](Editor& e, fw::NewPathAnswer answer, EditorContext& cc) {
                   // Cancelled or failed: nothing to say.
                   if (!answer || !*answer) return;
                   copy_to(e, **answer, cc);
               }).detach();
          })
        .detach();
}

void Editor::import_attached_files(std::vector<fs::path> paths, ImportTarget target, EditorContext& cx) {
    if (paths.empty()) return;
    // Without a library the path stays empty, and the job then calls store_attachment without a
    // folder, leaving the place to its default.
    const fs::path assets = image.library_root.empty() ? fs::path() : image.library_root / "assets";
    cx.background(
          [paths = std::move(paths), assets] {
              // One slot per path in the given order, empty where storing failed, so one bad file
              // does not stop the others.
              std::vector<std::optional<model::Block>> out;
              out.reserve(paths.size());
              for (const auto& p : paths)
                  out.push_back(assets.empty() ? file::store_attachment(p) : file::store_attachment(p, assets));
              return out;
          },
          [target](Editor& ed, std::vector<std::optional<model::Block>> results, EditorContext& c) {
              ed.insert_attachment_blocks(std::move(results), target, c);
          })
        .detach();
}

void Editor::insert_files_from_dialog(EditorContext& cx) {
    fw::PathPromptOptions options;
    options.files = true;
    options.directories = false;
    options.multiple = true;
    options.prompt = std::string(i18n::tr("插入视频或文件"));
    cx.prompt_for_paths(options, [](Editor& ed, fw::PathsAnswer answer, EditorContext& c) {
          if (!answer) return;
          std::vector<fs::path> paths;
          for (auto& p : *answer)
              if (!p.empty()) paths.push_back(std::move(p));
          // Without a target the blocks go to wherever the selection is when the import finishes,
          // not where it was when the dialog opened.
          ed.import_attached_files(std::move(paths), std::nullopt, c);
      }).detach();
}

void Editor::insert_attachment_blocks(std::vector<std::optional<model::Block>> results, ImportTarget target,
                                      EditorContext& cx) {
    auto batch = file::collect_attachments(std::move(results));
    // Comes before the early returns, so failures are reported even if nothing can be inserted.
    // With one bad file out of three, the toast appears and the other two still go in.
    if (batch.any_failed) show_toast(ToastLevel::Error, i18n::tr(file::READ_FAILED), cx);
    if (batch.blocks.empty()) return;
    // Tested here because reading mode may have been switched on while the import was running.
    if (read_mode) return;
    core.block_selection.reset();
    core.cell_selection.reset();
    // Collected before the blocks are moved away below. The check for an empty batch above is what
    // makes ids.back() valid.
    std::vector<BlockId> ids;
    for (const auto& b : batch.blocks) ids.push_back(b.id);
    // The target block may have been deleted during the import; the insertion then falls back to
    // the selection.
    if (target && core.block(target->first)) {
        core.insert_blocks_at(std::move(batch.blocks), target->first, target->second);
        core.selection = Selection::caret({ids.back(), 0});
    } else {
        // Block 0 stands for the title, which cannot hold blocks, so the batch goes in front of
        // the first one. An empty document has no such block and takes the other branch.
        const bool in_title = core.selection.head.block == 0;
        if (in_title && !core.document.blocks.empty()) {
            core.insert_blocks_at(std::move(batch.blocks), core.document.blocks[0].id, DropPlace::Before);
        } else {
            (void)core.insert_blocks(std::move(batch.blocks));
        }
        const BlockId next = core.text_block_after(ids.back());
        core.selection = Selection::caret({next, 0});
    }
    core.validate_selection();
    focus_self(cx);
    after_edit(cx);
}

// Both queues are emptied into locals first, so a request is started once and whatever the answers
// add waits for the next call. Each request is its own job, and answers may arrive in any order.
void Editor::flush_file_thumbnail_requests(EditorContext& cx) {
    file::FileViewState& st = *files;
    auto probes_queued = std::exchange(st.probe_requests, {});
    auto thumbs_queued = std::exchange(st.thumbnail_requests, {});
    const auto probes = st.probes;
    for (auto& req : probes_queued) {
        cx.background(
              [probes, req] {
                  ProbeAnswer a;
                  a.status = probes.status(req.path);
                  if (!a.status.regular) return a;
                  if (req.thumbnail) {
                      // Only looks for a finished thumbnail. Making one is left to a second job,
                      // so the file's status and size need not wait for it.
                      a.thumbnail = probes.cached_thumbnail(req.path);
                      if (a.thumbnail) a.size = probes.picture_size(*a.thumbnail);
                  } else if (req.picture) {
                      a.size = probes.picture_size(req.path);
                  }
                  return a;
              },
              [req](Editor& ed, ProbeAnswer a, EditorContext& c) {
                  file::FileViewState& s = *ed.files;
                  const std::string key = req.path.native();
                  s.file_status[key] = a.status;
                  s.probing.erase(key);
                  // A state already stored is kept: a late probe must not turn a Ready thumbnail
                  // back to Pending.
                  if (a.status.regular && req.thumbnail && !s.thumbnails.contains(key)) {
                      if (a.thumbnail) {
                          s.picture_sizes[a.thumbnail->native()] = a.size;
                          s.thumbnails[key] = file::thumb::Ready{*a.thumbnail};
                      } else {
                          // Queued once: the state is stored at once, so a
                          // second card of the file does not queue it again.
                          s.thumbnails[key] = file::thumb::Pending{};
                          s.thumbnail_requests.push_back(req.path);
                      }
                  }
                  // Stored even when no size could be read, because render_file_block would
                  // otherwise find no entry and probe the file on every frame.
                  if (req.picture) s.picture_sizes[key] = a.size;
                  // The new frame shows the answer and also leads to the next flush, which picks
                  // up a thumbnail request queued just above.
                  c.notify();
              })
            .detach();
    }
    for (auto& path : thumbs_queued) {
        cx.background(
              [probes, path] {
                  std::pair<std::optional<fs::path>, std::optional<fw::Size>> out;
                  out.first = probes.make_thumbnail(path);
                  if (out.first) out.second = probes.picture_size(*out.first);
                  return out;
              },
              [path](Editor& ed, std::pair<std::optional<fs::path>, std::optional<fw::Size>> answer, EditorContext& c) {
                  ed.store_thumbnail(path, std::move(answer.first), answer.second, c);
              })
            .detach();
    }
}

// A failure is stored as a state of its own: the card changes from the spinner to the file icon,
// and since the path now has an entry, the thumbnail is not requested again.
void Editor::store_thumbnail(const fs::path& file, std::optional<fs::path> thumbnail, std::optional<fw::Size> size,
                             EditorContext& cx) {
    file::FileViewState& st = *files;
    if (thumbnail) {
        // The size goes in first, because the next line moves the path away.
        st.picture_sizes[thumbnail->native()] = size;
        st.thumbnails[file.native()] = file::thumb::Ready{std::move(*thumbnail)};
    } else {
        st.thumbnails[file.native()] = file::thumb::Failed{};
    }
    cx.notify();
}

}  // namespace velto::editor
