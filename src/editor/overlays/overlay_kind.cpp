/*
 * Compares two popover values by tag first, then only by the stored fields that count for that
 * tag, so differences in the other slots do not make them unequal.
 */
#include "src/editor/overlays/overlay_kind.hpp"

namespace velto::overlays {

bool OverlayKind::operator==(const OverlayKind& o) const {
    if (tag != o.tag) return false;
    switch (tag) {
    case INSERT_MENU:
    case CODE_LANGUAGE:
    case CALLOUT_PALETTE:
    case FORMULA:
    case BUTTON_PANEL:
    case REMINDER: return words[0] == o.words[0] && words[1] == o.words[1];
    case BLOCK_MENU:
        // The third word counts only in the insert submenu: with words[1] at 1 on both sides, rows
        // 3 and 4 still compare equal.
        return words[0] == o.words[0] && words[1] == o.words[1] &&
               (words[1] != INSERT_SUBMENU || words[2] == o.words[2]);
    case NUMBERING:
        // The anchor compares as floats: a NaN point never equals itself.
        return flag == o.flag && words[0] == o.words[0] && anchor_x() == o.anchor_x() && anchor_y() == o.anchor_y() &&
               words[2] == o.words[2];
    case LINK_PANEL: return flag == o.flag && words == o.words;
    case EMOJI_PICKER:
        return target_kind() == o.target_kind() && (target_kind() == EmojiTarget::DocIcon || target() == o.target()) &&
               words[0] == o.words[0];
    case COVER_PANEL: return flag == o.flag;
    default: return true;
    }
}

}  // namespace velto::overlays
