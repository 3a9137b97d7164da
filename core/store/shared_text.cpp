#include "core/store/shared_text.hpp"

#include <atomic>
#include <ostream>

namespace velto::store {

SharedText::SharedText(std::string text) {
    // A text built by appending may hold up to twice its size; kept for
    // every document of a library, the spare room would add up.
    if (text.capacity() > text.size() + text.size() / 8) text.shrink_to_fit();
    if (!text.empty()) text_ = std::make_shared<std::string>(std::move(text));
}

const std::string& SharedText::str() const {
    static const std::string none;
    return text_ ? *text_ : none;
}

std::string& SharedText::edit() {
    if (!text_) text_ = std::make_shared<std::string>();
    else if (text_.use_count() > 1) text_ = std::make_shared<std::string>(*text_);
    // The only holder now: whatever another thread read of it before letting
    // go comes before this change.
    else std::atomic_thread_fence(std::memory_order_acquire);
    return *text_;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

}  // namespace velto::store
