// Opening a link: every address the editor hands to the system passes the
// one gate in link.cpp first.

#include "core/i18n/i18n.hpp"
#include "src/editor/link/link.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

void Editor::open_link(std::string_view url, EditorContext& cx) {
    const auto address = link::openable_url(url);
    if (!address || !cx.app().open_url(*address))
        show_toast(ToastLevel::Error, i18n::tr(link::INVALID_LINK_MESSAGE), cx);
}

}  // namespace velto::editor
