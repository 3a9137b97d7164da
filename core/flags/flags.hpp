#pragma once
// The process-wide flags that mirror the preferences, kept apart so that the
// preferences set them without depending on their readers. The language is
// read through i18n::english(). Written on the UI thread, read anywhere
// without a lock.

#include <atomic>

namespace velto::settings {

// The interface language: English when set. Set from the start so that texts
// shown before the preferences load are English, as the preferences default.
inline std::atomic<bool> ENGLISH{true};

// The feishu base of the current theme: block defaults follow the feishu
// column when set.
inline std::atomic<bool> FEISHU{false};

}  // namespace velto::settings

namespace velto::i18n {
inline std::atomic<bool>& ENGLISH = settings::ENGLISH;
}  // namespace velto::i18n

namespace velto::themes {
inline std::atomic<bool>& FEISHU_BASE = settings::FEISHU;
}  // namespace velto::themes
