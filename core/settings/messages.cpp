/*
 * Puts the store's Chinese messages into the interface language, gives titles their display form
 * and hands local files to a registered opener. A message is tried against the templates in table
 * order; the first that fits supplies the English wording, its captured values are translated in
 * turn, and text that fits none goes to the general lookup. The opener is the one piece of
 * changing state here, kept behind its own mutex.
 */
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::settings {

namespace {

// Values are carried over by position, so both texts of a row need the same number of holes in the
// same order.
struct MessageRow {
    std::string_view chinese;
    std::string_view english;
};

// The store's messages that carry values, in the order they are tried.
constexpr MessageRow MESSAGES[] = {
    {"无法读取文档索引：{}", "Could not read document index: {}"},
    {"无法读取回收站索引：{}", "Could not read Trash index: {}"},
    {"文档索引已损坏，已从备份恢复（原文件保留为 {}）",
     "Document index was damaged and restored from backup (original retained as {})."},
    {"回收站索引已损坏，已从备份恢复（原文件保留为 {}）",
     "Trash index was damaged and restored from backup (original retained as {})."},
    {"文档索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 {}）",
     "Document index was damaged with no usable backup. Some pins and document hierarchy were reset (original retained as {})."},
    {"回收站索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 {}）",
     "Trash index was damaged with no usable backup. Some metadata was reset (original retained as {})."},
    {"格式标记文件已损坏，已重新创建（原文件保留为 {}）",
     "The library's format marker was damaged and was created again (original retained as {})."},
    {"回收站已存在同名文档，未覆盖：{}", "A document with this ID already exists in Trash and was not overwritten: {}"},
    {"文档库已存在同名文档，未覆盖：{}",
     "A document with this ID already exists in Documents and was not overwritten: {}"},
    {"文档已移入回收站，文档索引清理失败：{}",
     "Document moved to Trash, but the document index could not be cleaned up: {}"},
    {"回收站目录读取不完整：{}", "Could not fully read the Trash directory: {}"},
    {"无法清理过期回收站文档 {}：{}", "Could not remove expired Trash document {}: {}"},
    {"回收站索引保存失败：{}", "Could not save Trash index: {}"},
    {"恢复文档 {} 失败，已恢复的文档保留在文档库",
     "Could not restore document {}. Documents already restored remain in Documents."},
    {"恢复文档 {} 失败，已恢复的文档保留在文档库：{}",
     "Could not restore document {}. Documents already restored remain in Documents: {}"},
    {"设置文件无法读取，未覆盖：{}", "The settings file could not be read and was not overwritten: {}"},
    {"文档已恢复，回收站索引清理失败：{}", "Document restored, but the Trash index could not be cleaned up: {}"},
    {"无法锁定文档库（{}），操作未执行：{}", "Could not lock the library ({}). Nothing was changed: {}"},
    {"{} 个文档文件无法读取，已跳过且未做改动：{}",
     "{} document files could not be read. They were skipped and left unchanged: {}"},
    {"无法读取文档目录（{}）：{}", "Could not read the documents folder ({}): {}"},
    {"文档文件为空：{}", "The document file is empty: {}"},
    {"无法打开文档库：{}", "Could not open the library: {}"},
    {"无法初始化开始指南：{}", "Could not set up the starter guides: {}"},
    // A failed file operation (store::io_error): what, its cause, the path.
    // Last, as every row above is more particular.
    {"{}（{}）：{}", "{} ({}): {}"},
};

// Gives one piece more than there are holes, empty pieces included: "{}（{}）：{}" splits into "",
// "（", "）：" and "". The views point into the template.
std::vector<std::string_view> split_holes(std::string_view tmpl) {
    std::vector<std::string_view> pieces;
    for (;;) {
        std::size_t hole = tmpl.find("{}");
        if (hole == std::string_view::npos) break;
        pieces.push_back(tmpl.substr(0, hole));
        tmpl.remove_prefix(hole + 2);
    }
    pieces.push_back(tmpl);
    return pieces;
}

// The hole values of text under a template: each middle piece at its first
// occurrence, so every value but the last is as short as it can be.
std::optional<std::vector<std::string_view>> match_template(std::string_view text, std::string_view tmpl) {
    const auto pieces = split_holes(tmpl);
    if (!text.starts_with(pieces.front())) return std::nullopt;
    std::string_view rest = text.substr(pieces.front().size());
    std::vector<std::string_view> values;
    // A template without holes matches nothing but its exact text, and then yields an empty list,
    // which is not the same as no match.
    if (pieces.size() == 1) {
        if (!rest.empty()) return std::nullopt;
        return values;
    }
    // With "{}（{}）：{}", the text "无法创建（denied）：/x" gives "无法创建", then "denied", and leaves "/x"
    // for the last hole.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        std::size_t at = rest.find(pieces[i]);
        if (at == std::string_view::npos) return std::nullopt;
        values.push_back(rest.substr(0, at));
        rest.remove_prefix(at + pieces[i].size());
    }
    // The last piece must end the text. That is how a restore failure followed by "：" and a cause
    // passes over the row without a cause and reaches the one that has it.
    if (!rest.ends_with(pieces.back())) return std::nullopt;
    values.push_back(rest.substr(0, rest.size() - pieces.back().size()));
    return values;
}

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// `open` is read and replaced only with `mutex` held.
struct Opener {
    std::mutex mutex;
    std::function<void(const std::filesystem::path&)> open;
};

// Built at first use, so a call made during another file's static initialisation still finds it
// ready.
Opener& opener() {
    static Opener o;
    return o;
}

}  // namespace

// Values nest: in "无法读取文档索引：无法创建（x）：/p" the first row takes everything after the first colon as
// its value, and the inner call then matches that value with the last row.
std::string translate_message(std::string_view text) {
    if (!i18n::english()) return std::string(text);
    for (const auto& row : MESSAGES) {
        auto values = match_template(text, row.chinese);
        if (!values) continue;
        // There is one English piece more than there are holes, so the output starts with the
        // front piece and then alternates value and piece.
        const auto english = split_holes(row.english);
        std::string out(english.front());
        // A value may be a message itself (the cause of an index that could
        // not be read); each is shorter than the text, so this ends.
        for (std::size_t i = 0; i < values->size() && i + 1 < english.size(); ++i) {
            out += translate_message((*values)[i]);
            out += english[i + 1];
        }
        return out;
    }
    return tr(text);
}

std::string display_title(std::string_view title) {
    std::string_view trimmed = utf8::trim_space(title);
    if (trimmed.empty()) return tr("未命名文档");
    return std::string(trimmed);
}

void open_local_file(const std::filesystem::path& path) {
    // The variable's presence decides, even with an empty value.
    if (std::getenv("KZV_SCRIPT") != nullptr) {
        std::fprintf(stderr, "devtools: open %s\n", path.c_str());
        return;
    }
    std::function<void(const std::filesystem::path&)> open;
    {
        // The function is copied out and called after the lock is released, so a slow opener
        // blocks no one and an opener may itself call set_local_file_opener without a deadlock.
        std::lock_guard lock(opener().mutex);
        open = opener().open;
    }
    // Until an opener is set, the request does nothing.
    if (open) open(path);
}

void set_local_file_opener(std::function<void(const std::filesystem::path&)> open) {
    std::lock_guard lock(opener().mutex);
    opener().open = std::move(open);
}

}  // namespace velto::settings
