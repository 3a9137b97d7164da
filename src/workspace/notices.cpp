/*
 * Shows a window's notices and sends reminders as they fall due. Edited rows are noted by id, and
 * row_reminder_due brings a time-ordered index up to date from those notes when asked. Every 15
 * seconds check_reminders asks each window until one has something due, and only then walks all
 * rows to collect and send. The time window excludes its start and includes its end, so a reminder
 * on the boundary of two ticks is sent once.
 */
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "core/flags/flags.hpp"
#include "core/settings/settings.hpp"
#include "core/time/time.hpp"
#include "src/editor/reminder.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

using namespace std::chrono_literals;
constexpr fw::Duration NOTICE_FADE_START = 2700ms;
constexpr fw::Duration REMINDER_PERIOD = 15s;

struct ReminderLoop {
    std::shared_ptr<fw::Task> task;
};

}  // namespace

// Replaces the current notice and its timer. The timer only asks for a redraw when the fade is to
// start; it does not clear the text.
void Workspace::show_notice(NoticeKind kind, std::string text, fw::Context<Workspace>& cx) {
    notice = std::make_shared<const std::string>(std::move(text));
    notice_kind = kind;
    notice_shown_at = cx.now();
    // One notice per window: the newest.
    if (editor_) (void)editor_->take_notice(cx.app());
    notice_task_ = cx.after(NOTICE_FADE_START, [](Workspace&, fw::Context<Workspace>& cx) { cx.notify(); });
    cx.notify();
}

namespace {

// Past this many touched rows, reading every row costs less than finding each.
constexpr std::size_t TOUCHED_ROWS_READ_ONE_BY_ONE = 32;

// With ticks at 1000 and 16000, a notify time of 16000 belongs to the first window and not to the
// one that follows.
bool reminder_due(const model::Reminder& r, std::int64_t after_ms, std::int64_t until_ms) {
    return r.should_notify && r.notify_time > after_ms && r.notify_time <= until_ms;
}

}  // namespace

// Records that a row's reminders may have changed. Only a repeat of the last id is skipped, which
// covers repeated edits of one row. The 33rd entry switches to read_all and drops the list, so it
// never grows past 32.
void Workspace::reminder_row_touched(std::string_view id) {
    ReminderTimes& kept = reminder_times;
    if (kept.read_all || (!kept.touched.empty() && kept.touched.back() == id)) return;
    if (kept.touched.size() == TOUCHED_ROWS_READ_ONE_BY_ONE) {
        kept.read_all = true;
        kept.touched.clear();
        return;
    }
    kept.touched.emplace_back(id);
}

// First settles the noted changes, then looks for a time in the window. It is const but updates
// the cached index.
bool Workspace::row_reminder_due(std::int64_t after_ms, std::int64_t until_ms) const {
    ReminderTimes& kept = reminder_times;
    auto take = [&](const DocRow& r) {
        std::vector<std::int64_t>* of_row = nullptr;
        for (const auto& m : r.reminders) {
            if (!m.should_notify) continue;
            // The entry is made at the first notifying reminder, so rows without one take no place
            // in of_row.
            if (!of_row) of_row = &kept.of_row[r.id];
            of_row->push_back(m.notify_time);
            kept.times.emplace(m.notify_time, r.id);
        }
    };
    if (kept.read_all) {
        kept.times.clear();
        kept.of_row.clear();
        for (const auto& r : rows) take(r);
    } else {
        for (const auto& id : kept.touched) {
            if (auto it = kept.of_row.find(id); it != kept.of_row.end()) {
                // of_row remembers the times under which the row was filed; the row itself now
                // holds new ones, so the old pairs could not be found from it. A deleted row is
                // removed here and not added back.
                for (std::int64_t at : it->second) kept.times.erase({at, id});
                kept.of_row.erase(it);
            }
            // A row listed twice counts once, as the check reads it.
            if (const DocRow* r = row(id)) take(*r);
        }
    }
    kept.read_all = false;
    kept.touched.clear();
    // Comes after the update so the notes are used up even for an empty window. It also keeps
    // after_ms + 1 below from overflowing.
    if (after_ms >= until_ms) return false;
    // The empty string sorts before every id, so this finds the first pair later than after_ms.
    // For 1000 to 16000 the search starts at 1001.
    auto next = kept.times.lower_bound({after_ms + 1, std::string()});
    return next != kept.times.end() && next->first <= until_ms;
}

void check_reminders(fw::App& app, std::int64_t last_ms, std::int64_t now_ms) {
    auto all = workspaces(app);
    // Most ticks find nothing due: the rows' notify times and the open
    // documents tell so without a walk over every row.
    const bool any_due = std::ranges::any_of(all, [&](auto& ws) {
        const Workspace& w = ws.read(app);
        if (w.open_id() && w.editor() &&
            std::ranges::any_of(w.editor()->document(app).reminders(),
                                [&](const model::Reminder& r) { return reminder_due(r, last_ms, now_ms); }))
            return true;
        return w.row_reminder_due(last_ms, now_ms);
    });
    if (!any_due) return;
    struct Due {
        std::string title;
        model::Reminder reminder;
    };
    std::vector<Due> due;
    std::unordered_set<std::string> seen;
    auto collect = [&](const std::string& id, const std::string& title, const std::vector<model::Reminder>& list) {
        // A document is marked as seen even if nothing in it is due, so a second window's copy of
        // it is passed over.
        if (!seen.insert(id).second) return;
        for (const auto& r : list)
            if (reminder_due(r, last_ms, now_ms)) due.push_back({settings::display_title(title), r});
    };
    // A live editor's reminders win over its row's, which may be older; the
    // row still decides where they come in the order.
    std::vector<std::pair<std::string, const model::Document*>> live;
    for (auto& ws : all) {
        const Workspace& w = ws.read(app);
        if (w.open_id() && w.editor()) live.emplace_back(*w.open_id(), &w.editor()->document(app));
    }
    auto collect_live = [&](const std::string& id, const model::Document& doc) {
        collect(id, doc.title.text, doc.reminders());
    };
    for (auto& ws : all)
        for (const auto& row : ws.read(app).rows) {
            auto it = std::ranges::find(live, row.id, &decltype(live)::value_type::first);
            if (it != live.end()) collect_live(row.id, *it->second);
            else collect(row.id, row.title, row.reminders);
        }
    // An open document the rows do not list yet comes last.
    for (const auto& [id, doc] : live) collect_live(id, *doc);
    // Sent from copies after collecting, so a notifier that changes the app cannot disturb the
    // walk over rows and documents.
    for (const auto& d : due) {
        if (auto* n = app.try_global<ReminderNotifier>(); n && n->notify) n->notify(app, d.title, d.reminder);
        else reminder::notify(app, d.title, d.reminder);
    }
}

// A second call does nothing while the global exists. The first window starts at the current time,
// so reminders that fell due before it are not sent by this loop.
void start_reminder_loop(fw::App& app) {
    if (app.has_global<ReminderLoop>()) return;
    auto last = std::make_shared<std::int64_t>(time::now_millis());
    auto task = std::make_shared<fw::Task>(app.every(REMINDER_PERIOD, [last](fw::App& app) {
        const std::int64_t now = time::now_millis();
        check_reminders(app, *last, now);
        *last = now;
    }));
    app.set_global(ReminderLoop{std::move(task)});
}

}  // namespace velto::app
