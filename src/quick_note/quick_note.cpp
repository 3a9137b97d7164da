/*
 * Connects the app's QuickNew action and the hot-key preference to the quick-note window code.
 */
#include "src/quick_note/quick_note.hpp"

#include "core/settings/settings.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::quick_note {

void init(fw::App& app) {
    app.on_action<shortcuts::CatalogueAction<shortcuts::action_index("quick_note::QuickNew")>>(
        [](fw::App& app) { open_quick_note_window(std::nullopt, app); });
    // The result is dropped, so start-up carries on whatever the refresh returns.
    if (settings::preferences_get().quick_hotkey) (void)refresh_global_hotkey();
}

}  // namespace velto::quick_note
