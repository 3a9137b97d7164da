/*
 * Runs one fuzz input through the check its target names and returns the problem as text, empty
 * when there is none. Most checks look for instability: outside text becomes blocks or a parsed
 * value, which is written, read back and written again, and the two written forms must match byte
 * for byte. Blocks made from HTML or Markdown end in check_saves, which passes its written
 * document on to check_docxml_roundtrip. For themes and update manifests the result is dropped, so
 * only a crash or hang shows.
 */
#include "tests/fuzz/checks.hpp"

#include <algorithm>

#include "core/docxml/docxml.hpp"
#include "core/emoji/emoji.hpp"
#include "core/markdown/markdown.hpp"
#include "core/paste_html/paste_html.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "core/settings/settings.hpp"
#include "core/store/records.hpp"
#include "core/themes/themes.hpp"
#include "core/update/update.hpp"
#include "tests/fuzz/docxml/roundtrip_check.hpp"
#ifdef VELTO_FUZZ_SHORTCUTS
#include "src/shortcuts/shortcuts.hpp"
#endif

namespace velto::fuzz {

namespace {

// A name added here needs a branch in check, and also a seed folder and a .dict file of the same
// name, which the corpora tests look for.
constexpr std::string_view TARGETS[] = {"docxml", "markdown", "html", "theme", "json"};

// Blocks made from outside text must save as they are: the written form is
// valid, reads back, and writes again to the same bytes.
std::string check_saves(std::vector<model::Block> blocks) {
    model::Document document = model::Document::create();
    // With no blocks the document keeps what create() gave it.
    if (!blocks.empty()) document.blocks = model::BlockList(std::move(blocks));
    const std::string first = docxml::write_document(document);
    auto read = docxml::parse_document(first);
    if (!read) return "the written document does not read back: " + read.error() + "\n" + first;
    const std::string second = docxml::write_document(*read);
    if (second != first) return "the document changes when saved and read again:\n" + first + "\n----\n" + second;
    // The comparison above looks at the text alone; this adds the tests for valid UTF-8 and for
    // characters XML forbids.
    return check_docxml_roundtrip(first);
}

// The written document with its block ids left out.
std::string written_without_ids(const std::vector<model::Block>& blocks) {
    model::Document document = model::Document::create();
    if (!blocks.empty()) document.blocks = model::BlockList(blocks);
    const std::string written = docxml::write_document(document);
    std::string out;
    constexpr std::string_view ID = " id=\"";
    std::size_t at = 0;
    // Copies the text between ids and skips each one up to its closing quote, so <p id="a1">x
    // would come out as <p>x. An id that never closes drops the rest of the text.
    for (std::size_t found; (found = written.find(ID, at)) != std::string::npos;) {
        out.append(written, at, found - at);
        const std::size_t close = written.find('"', found + ID.size());
        at = close == std::string::npos ? written.size() : close + 1;
    }
    return out.append(written, at);
}

// Cut into the smallest pieces its top level allows, a paste gives the
// blocks it gives whole.
// The pass that bounds the parser's work changes nothing a paste means:
// with too few tags to reach its depth limit, the blocks are the same
// without it.
std::string check_html(std::string_view input) {
    std::vector<model::Block> pieces = paste::html_to_blocks(input, 1);
    const std::string whole = written_without_ids(paste::html_to_blocks(input, paste::NO_PIECES));
    if (const std::string cut = written_without_ids(pieces); cut != whole)
        return "the paste cut into pieces differs from the whole:\n" + cut + "\n----\n" + whole;
    // The parser aborts on some HTML with a select inside MathML or SVG,
    // which only the pass makes safe.
    const auto renames_select = [&] {
        const auto count = [](std::string_view text) {
            std::size_t n = 0;
            for (std::size_t at = 0; (at = text.find(paste::FOREIGN_SELECT, at)) != std::string_view::npos; ++at) ++n;
            return n;
        };
        // The input may already hold the marker, so only a higher count after the pass shows a
        // rename: one before and two after means one select was renamed.
        return count(paste::bound_html(input).html) > count(input);
    };
    // Every '<' counts, tag or not, so the count errs towards skipping the comparison.
    if (static_cast<std::size_t>(std::count(input.begin(), input.end(), '<')) < paste::MAX_HTML_DEPTH &&
        !renames_select()) {
        // The raw input reaches the parser here, so both conditions must hold first: an abort
        // would end the process instead of returning a problem.
        if (const std::string raw = written_without_ids(paste::bounded_html_to_blocks(input)); raw != whole)
            return "the paste differs without the nesting pass:\n" + raw + "\n----\n" + whole;
    }
    return check_saves(std::move(pieces));
}

// What the export writes of an imported document, the import reads back
// as blocks the export writes the same way again.
std::string check_markdown_export(std::vector<model::Block> blocks) {
    paste::MarkdownContext context;
    context.import = true;
    model::Document document = model::Document::create();
    document.blocks = model::BlockList(std::move(blocks));
    // The comparison starts from the exported text, not from the input, because different Markdown
    // spellings can give the same blocks.
    const std::string first = markdown::to_markdown(document, {}).text;
    document.blocks = model::BlockList(paste::markdown_to_blocks(first, context));
    const std::string second = markdown::to_markdown(document, {}).text;
    if (second != first)
        return "export: the Markdown changes when imported and exported again:\n" + first + "\n----\n" + second;
    return {};
}

// Import and paste read the same input under different rules, so each result must save. Only the
// imported blocks also go through the export check.
std::string check_markdown(std::string_view input) {
    for (bool import : {true, false}) {
        paste::MarkdownContext context;
        context.import = import;
        std::vector<model::Block> blocks = paste::markdown_to_blocks(input, context);
        if (import) {
            // Passes a copy, since check_saves below takes the blocks over.
            if (auto problem = check_markdown_export(blocks); !problem.empty()) return problem;
        }
        if (auto problem = check_saves(std::move(blocks)); !problem.empty()) {
            return (import ? "import: " : "paste: ") + problem;
        }
    }
    return {};
}

// A writer's output read and written again gives the same bytes.
template <typename Parse, typename Write>
std::string check_json_writer(std::string_view name, std::string_view input, Parse parse, Write write) {
    auto value = parse(input);
    // Rejected input is no problem. Accepted input may be laid out differently when written, so it
    // is never compared with the first written form.
    if (!value) return {};
    const std::string first = write(*value);
    auto again = parse(first);
    if (!again) return std::string(name) + ": the written form does not read back:\n" + first;
    const std::string second = write(*again);
    if (second != first) return std::string(name) + ": writing again gives other text:\n" + first + "\n----\n" + second;
    return {};
}

// Gives the same input to one JSON reader after another; the first problem found skips the rest
// and is the one returned.
std::string check_json(std::string_view input) {
    std::string problem = check_json_writer("settings", input, store::parse_settings,
                                            [](const store::Settings& s) { return store::write_settings(s); });
    if (problem.empty()) problem = check_json_writer("document index", input, store::parse_index, store::write_index);
    if (problem.empty())
        problem = check_json_writer("trash index", input, store::parse_trash_index, store::write_trash_index);
    if (problem.empty())
        problem = check_json_writer("preferences", input, settings::parse_preferences, settings::write_preferences);
    if (problem.empty()) problem = check_json_writer("emoji state", input, emoji::parse_state, emoji::write_state);
#ifdef VELTO_FUZZ_SHORTCUTS
    if (problem.empty()) {
        // This parser reports bad input through a flag beside the map, not through an empty
        // result, so check_json_writer does not fit it.
        auto read = shortcuts::parse_overrides(input);
        if (!read.damaged) {
            const std::string first = shortcuts::write_overrides(read.map);
            auto again = shortcuts::parse_overrides(first);
            if (again.damaged || shortcuts::write_overrides(again.map) != first)
                problem = "shortcuts: the written form does not read back the same:\n" + first;
        }
    }
#endif
    if (problem.empty()) {
        if (auto manifest = update::read_manifest(input)) (void)update::validate_manifest(*manifest, false);
    }
    return problem;
}

}  // namespace

// The span points into a constant array, so it stays valid for the whole run.
std::span<const std::string_view> target_names() { return TARGETS; }

std::string check(std::string_view target, std::string_view input) {
    // Here the input is itself the document, so one that does not parse is fine, while in
    // check_saves a failed read is a problem.
    if (target == "docxml") return check_docxml_roundtrip(input);
    if (target == "markdown") return check_markdown(input);
    if (target == "html") return check_html(input);
    if (target == "theme") {
        (void)themes::parse_theme_css(input);
        return {};
    }
    if (target == "json") return check_json(input);
    // Counts as a problem so that a misspelt target fails on its first input instead of seeming to
    // pass.
    return "unknown fuzz target " + std::string(target);
}

}  // namespace velto::fuzz
