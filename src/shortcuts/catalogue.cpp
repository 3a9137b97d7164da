/*
 * Registers each name in ACTION_NAMES under its own type by expanding an index sequence at compile
 * time, so name and type share one index.
 */
#include "src/shortcuts/catalogue.hpp"

#include <utility>

namespace velto::shortcuts {

namespace {

template <std::size_t... I>
std::expected<void, std::string> add_all(fw::ActionRegistry& registry, std::index_sequence<I...>) {
    std::expected<void, std::string> result;
    auto add_one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        // After a failure the remaining names are skipped and that error is returned; earlier ones
        // stay registered.
        if (!result) return;
        auto added = registry.add<CatalogueAction<J>>(ACTION_NAMES[J]);
        if (!added) result = std::unexpected(added.error());
    };
    (add_one(std::integral_constant<std::size_t, I>{}), ...);
    return result;
}

}  // namespace

std::expected<void, std::string> register_actions(fw::ActionRegistry& registry) {
    return add_all(registry, std::make_index_sequence<ACTION_COUNT>{});
}

}  // namespace velto::shortcuts
