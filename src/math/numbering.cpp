// Equation numbers run through a whole document: each formula is told how
// many numbers come before it, and the walker writes "(n)" for every element
// that KaTeX marks with the class "eqn-num".

#include "src/math/math.hpp"

namespace velto::math {

namespace {

using CountCache = std::unordered_map<std::string, std::uint32_t>;

// Separate from the layout cache because a count depends on the source alone, not on size or
// colour. It is per thread, so it needs no lock.
CountCache& count_cache() {
    thread_local CountCache cache;
    return cache;
}

// Counted on the tree, so a \text{eqn-num} in the source cannot fake one.
std::uint32_t count_numbers(const SpanElement& e) {
    std::uint32_t n = e.has_class("eqn-num") ? 1 : 0;
    for (const auto& child : e.children)
        if (const auto* c = child.as_element()) n += count_numbers(*c);
    return n;
}

}  // namespace

// Searches the raw source without running the engine, so the mode is known before anything is
// rendered.
bool needs_display_mode(std::string_view source) {
    if (source.find("\\tag") != std::string_view::npos) return true;
    static constexpr std::string_view NAMES[] = {"equation", "split", "align", "gather", "alignat", "CD"};
    constexpr std::string_view BEGIN = "\\begin";
    for (std::size_t at = source.find(BEGIN); at != std::string_view::npos; at = source.find(BEGIN, at + 1)) {
        // Line feeds may stand between \begin and its brace; after any other character this match
        // is given up and the search goes on.
        std::size_t i = at + BEGIN.size();
        while (i < source.size() && source[i] == '\n') ++i;
        if (i >= source.size() || source[i] != '{') continue;
        std::string_view rest = source.substr(i + 1);
        // The brace must follow the name directly: "aligned}" starts with "align", but the next
        // character is 'e', so it does not count. The size check keeps that index in range.
        for (auto name : NAMES)
            if (rest.starts_with(name) && rest.size() > name.size() && rest[name.size()] == '}') return true;
    }
    return false;
}

std::optional<std::uint32_t> cached_number_count(std::string_view source) {
    auto& cache = count_cache();
    auto it = cache.find(std::string(source));
    if (it == cache.end()) return std::nullopt;
    return it->second;
}

void store_number_count(std::string_view source, std::uint32_t count) {
    auto& cache = count_cache();
    if (cache.size() > CACHE_LIMIT) cache.clear();
    cache.insert_or_assign(std::string(source), count);
}

std::uint32_t equation_number_count(std::string_view source) {
    // Without \begin the answer is 0 at once, with no engine run and no cache entry.
    if (source.find("\\begin") == std::string_view::npos) return 0;
    if (auto hit = cached_number_count(source)) return *hit;
    // Stays 0 when rendering or parsing fails, and that 0 is cached too.
    std::uint32_t count = 0;
    if (auto html = render_formula_html(source, needs_display_mode(source)))
        if (auto tree = parse_span_tree(*html))
            if (const auto* root = find_formula_root(*tree)) count = count_numbers(*root);
    store_number_count(source, count);
    return count;
}

void record_equation_offsets(const model::Block& block, std::uint32_t& count, EquationOffsets& offsets) {
    if (block.text.text.find(model::OBJECT_CHAR) == std::string::npos) return;
    std::uint32_t sum = 0;
    for (const auto& run : block.text.runs) {
        if (run.len == 0 || !run.style.object) continue;
        const auto* formula = std::get_if<model::InlineFormula>(&run.style.object->value);
        if (!formula) continue;
        // One run can stand for several copies of its formula: with len 6, a formula of 2 numbers
        // adds 4.
        sum += equation_number_count(formula->latex) * static_cast<std::uint32_t>(run.len / 3);
    }
    // Nothing is recorded until the first number appears, so readers must take a missing entry as
    // offset 0.
    if (sum == 0 && count == 0) return;
    // Stored before the block's own numbers are added: with count 3 and 2 numbers here, the entry
    // is 3 and the next block starts from 5.
    offsets.insert_or_assign(block.id, count);
    count += sum;
}

}  // namespace velto::math
