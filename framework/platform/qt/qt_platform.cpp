/*
 * Connects Qt's windows, event loop and input to the framework's platform interface. QtPlatform
 * sets up the application and runs the loop; each window it opens is a QtWindow owning a
 * RasterWindow, which receives Qt's events, converts them to framework values and passes them to
 * the handlers kept in the QtWindow. Drawing goes the other way: request_frame marks a frame as
 * pending, run_frame calls the frame handler, and present repaints the changed region of the
 * backing store and flushes it. Handlers are tested before each call, so events that arrive before
 * set_handlers are dropped. All of it except post belongs on the UI thread.
 */
#include "framework/platform/qt/qt_platform.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QIcon>
#include <QPixmap>
#include <QMimeData>
#include <QStyleHints>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QPalette>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "framework/assets/assets.hpp"
#include "framework/platform/qt/painter.hpp"
#include "framework/platform/qt/qt_keys.hpp"
#include "framework/platform/qt/qt_window.hpp"
#include "framework/platform/qt/qt_services.hpp"
#include "framework/scene/scene.hpp"

namespace fw::platform::qt {
namespace {

// The embedded picture windows show as their icon, when the program has one.
constexpr std::string_view APP_ICON_ASSET = "branding/app-icon.png";

// The values go in by position: control, alt, shift, meta. Reordering the fields of Modifiers
// would swap keys here without a compile error, since all are plain flags. The fifth is never set
// from Qt.
Modifiers to_modifiers(Qt::KeyboardModifiers m) {
    return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier), m.testFlag(Qt::ShiftModifier),
            m.testFlag(Qt::MetaModifier), false};
}

// None for buttons beyond these five. The press and release handlers then return early, so such a
// button neither reaches the view nor disturbs the click count.
std::optional<MouseButton> to_button(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::BackButton: return MouseButton::Back;
    case Qt::ForwardButton: return MouseButton::Forward;
    default: return std::nullopt;
    }
}

// There is no default case, so a compiler that checks enum switches can report a new style that
// lacks one.
Qt::CursorShape to_cursor(CursorStyle s) {
    switch (s) {
    case CursorStyle::Arrow: return Qt::ArrowCursor;
    case CursorStyle::IBeam: return Qt::IBeamCursor;
    case CursorStyle::PointingHand: return Qt::PointingHandCursor;
    case CursorStyle::Crosshair: return Qt::CrossCursor;
    case CursorStyle::ClosedHand: return Qt::ClosedHandCursor;
    case CursorStyle::OpenHand: return Qt::OpenHandCursor;
    case CursorStyle::ResizeLeftRight: return Qt::SizeHorCursor;
    case CursorStyle::ResizeUpDown: return Qt::SizeVerCursor;
    case CursorStyle::ResizeColumn: return Qt::SplitHCursor;
    case CursorStyle::ResizeRow: return Qt::SplitVCursor;
    case CursorStyle::OperationNotAllowed: return Qt::ForbiddenCursor;
    case CursorStyle::DragCopy: return Qt::DragCopyCursor;
    case CursorStyle::None: return Qt::BlankCursor;
    }
    // Reached only by a value outside the enumerators; the function still has to return a shape.
    return Qt::ArrowCursor;
}

// Works out the layout from the native state: 0x2001 (Shift held, second layout) gives (0x2001 >>
// 13) & 3 = 1. A scan code of 0 passes a null map, so key_down_from has only the key code to go
// by.
std::optional<KeyDownEvent> to_key_down(const QKeyEvent& e) {
    NativeKey key;
    key.key = e.key();
    key.modifiers = to_modifiers(e.modifiers());
    key.text = e.text().toStdString();
    key.scan_code = e.nativeScanCode();
    // The X core state carries the XKB group in bits 13 and 14.
    key.layout = (e.nativeModifiers() >> 13) & 3;
    key.auto_repeat = e.isAutoRepeat();
    return key_down_from(key, key.scan_code ? current_keymap() : nullptr);
}

// Qt's preedit attributes: the Cursor attribute places the caret (its
// length 0 hides it); a highlighted clause (a text format with a background)
// stands in when the caret is hidden. Positions count UTF-16 units.
CompositionEvent to_composition(const QInputMethodEvent& e) {
    CompositionEvent c;
    c.commit = e.commitString().toStdString();
    c.replace_from = e.replacementStart();
    // A negative length is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. The start above keeps its sign, since Qt counts it from the cursor and it
    // is often negative.
    c.replace_length = std::size_t(std::max(0, e.replacementLength()));
    QString preedit = e.preeditString();
    c.preedit = preedit.toStdString();
    // Attribute positions come from the input method and may lie outside the text. With a preedit
    // of 3 units, position 5 becomes 3 and -1 becomes 0.
    auto clamp = [&](int p) { return std::size_t(std::clamp<qsizetype>(p, 0, preedit.size())); };
    std::optional<Utf16Range> clause;
    for (const auto& a : e.attributes()) {
        // A visible caret becomes an empty range, with start and end equal. If several such
        // attributes come, the last one wins.
        if (a.type == QInputMethodEvent::Cursor && a.length > 0) {
            c.preedit_selection = Utf16Range{clamp(a.start), clamp(a.start)};
        } else if (a.type == QInputMethodEvent::TextFormat && !clause) {
            QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            // The first format with a background wins; formats that merely underline are passed
            // over. Both ends are clamped, so start 2 with length 3 in a 4-unit preedit gives 2 to
            // 4.
            if (f.background().style() != Qt::NoBrush) clause = Utf16Range{clamp(a.start), clamp(a.start + a.length)};
        }
    }
    if (!c.preedit_selection && clause) c.preedit_selection = clause;
    return c;
}

// RasterWindow needs only a reference to this type at first; its handlers that use the members are
// defined further down, once QtWindow is complete.
class QtWindow;

// A raster window with its own backing store, painted when a frame is
// presented rather than on Qt's update timer, so the pixels reach the window
// system in the same event-loop turn as the input that changed them.
class RasterWindow : public QWindow {
public:
    // Only stores the reference to the owner. QtWindow builds this object while initialising its
    // own window_, so a call into the owner from here would meet a null pointer.
    explicit RasterWindow(QtWindow& owner) : owner_(owner), store_(this) { setSurfaceType(QSurface::RasterSurface); }
    // The last scene presented, which its window keeps until the next one;
    // none before the first and after closing.
    const Scene* scene = nullptr;
    // Set by request_frame and cleared by run_frame, so that repeated requests before the next
    // frame cost nothing.
    bool frame_pending = false;

    // The backing store no longer holds the last scene (resized, never
    // shown): the next frame repaints it all.
    bool stale = true;

    // Replays the scene into the backing store over `region` (logical
    // pixels) and hands that region to the window system.
    void paint(const QRegion& region) {
        // Nothing can be shown yet, so the region is lost. Marking the store stale makes the next
        // frame cover the whole window, and the expose event repaints from the scene pointer,
        // which present_scene has already updated.
        if (!isExposed()) {
            stale = true;
            return;
        }
        // This also protects settle_at, which reads the region's first rectangle and would find
        // none in an empty region.
        if (region.isEmpty()) return;
        if (store_.size() != size()) store_.resize(size());
        store_.beginPaint(region);
        if (QPaintDevice* device = store_.paintDevice()) {
            // Before the first frame and after close there is no scene, and an empty one stands
            // in.
            static const Scene blank;
            QPainter painter(device);
            repaint_scene(painter, scene ? *scene : blank, region);
        }
        // The painter's block has ended by now. It has to, because a QPainter must be finished
        // with the device before endPaint.
        store_.endPaint();
        store_.flush(region);
        settle_at(region);
    }
    void paint_all() {
        // Cleared before painting, not after: paint sets it again when the window is not exposed,
        // and that must not be overwritten.
        stale = false;
        paint(QRect(QPoint(), size()));
    }
    // Only what differs from the scene on the window is repainted.
    void present_scene(const Scene& next, const Scene& shown) {
        // Reads and clears the flag in one step, ahead of paint, which may set it again. When it
        // was set, the difference between the scenes is no guide to what the store holds, so a
        // whole repaint is asked for.
        const bool whole = std::exchange(stale, false);
        // Keeps a pointer, not a copy. The caller must keep this scene alive until the next one is
        // presented or the window is closed, as expose events and the settling turn read it later.
        scene = &next;
        paint(repaint_region(shown, next, whole));
    }

protected:
    // Before painting over an area it flushed, the X11 backing store waits
    // for the server to have read it: a round trip. The next keystroke paints
    // where the last one did, so the wait is taken in the idle turn after a
    // frame, by painting one pixel of that area again, and the next frame
    // starts without it.
    void settle_at(const QRegion& flushed) {
        // A flush whose first rectangle starts at (10, 20) leaves the one pixel at (10, 20) to be
        // repainted.
        settle_ = QRect(flushed.begin()->topLeft(), QSize(1, 1));
        // If a timer is already queued it will use the newer settle_ just stored, so a second one
        // is not needed.
        if (std::exchange(settle_pending_, true)) return;
        QTimer::singleShot(0, this, [this] {
            settle_pending_ = false;
            // Things may have changed since the timer was queued: close drops the scene, and a
            // resize replaces the store. The pixel is drawn from the same scene that is on the
            // window, so it looks no different and needs no flush.
            if (!scene || stale || !isExposed() || store_.size() != size()) return;
            store_.beginPaint(settle_);
            if (QPaintDevice* device = store_.paintDevice()) {
                QPainter painter(device);
                repaint_scene(painter, *scene, settle_);
            }
            store_.endPaint();
        });
    }
    // Qt also sends this event when a window stops being exposed; paint then just marks the store
    // stale.
    void exposeEvent(QExposeEvent*) override { paint_all(); }
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Qt sends a double click's second press as a press too; the
    // double-click event after it is left to QWindow, which ignores it.
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The owner holds this object through window_, so the reference stays valid for this object's
    // lifetime.
    QtWindow& owner_;
    QBackingStore store_;
    QRect settle_;
    bool settle_pending_ = false;
    // Our own click counting: Qt reports double clicks but never triple ones.
    QElapsedTimer last_press_;
    QPointF last_press_pos_;
    Qt::MouseButton last_button_ = Qt::NoButton;
    // 0 until the first press. It keeps its value after the press so that the matching release can
    // report the same count.
    int click_count_ = 0;
};

// Holds the handlers and cursor state that RasterWindow's event handlers read directly, and
// carries out the framework's requests on the Qt window.
class QtWindow : public PlatformWindow {
public:
    explicit QtWindow(const WindowOptions& options) : window_(std::make_unique<RasterWindow>(*this)) {
        window_->setTitle(QString::fromStdString(options.title));
        window_->setMinimumSize(QSize(int(options.minimum_size.width), int(options.minimum_size.height)));
        client_decorations_ = options.client_decorations;
        if (options.client_decorations) window_->setFlag(Qt::FramelessWindowHint, true);
        // Given bounds are used as they are, with fractions cut off. Otherwise the window is
        // centred: on a 1920 by 1080 area at the origin, center() is (959, 539), so the top left
        // corner lands at (319, 139). With no screen, Qt's own placement stands.
        if (options.bounds) {
            window_->setGeometry(int(options.bounds->origin.x), int(options.bounds->origin.y),
                                 int(options.bounds->size.width), int(options.bounds->size.height));
        } else if (auto* screen = QGuiApplication::primaryScreen()) {
            QRect avail = screen->availableGeometry();
            QSize s(1280, 800);
            window_->setGeometry(QRect(avail.center() - QPoint(s.width() / 2, s.height() / 2), s));
        }
        window_->setMouseGrabEnabled(false);
        // run_frame is called each time the loop is about to sleep and returns at once when no
        // frame is pending. Naming the window as context ends the connection when it is destroyed,
        // so the captured pointer is not used afterwards.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, window_.get(),
                             [this] { run_frame(); });
        appearance_watch_ = watch_appearance([this](Appearance a) {
            if (handlers_.appearance) handlers_.appearance(a);
        });
        // No handlers are set during construction, so what Qt reports while showing the window
        // here reaches none of them.
        if (options.show) window_->show();
        if (options.focus) window_->requestActivate();
    }
    // The watch callback captured this object, so it is withdrawn before the members it uses are
    // destroyed.
    ~QtWindow() override { unwatch_appearance(appearance_watch_); }

    void set_handlers(PlatformWindowHandlers handlers) override { handlers_ = std::move(handlers); }
    Size content_size() const override { return {float(window_->width()), float(window_->height())}; }
    float scale_factor() const override { return float(window_->devicePixelRatio()); }
    Bounds bounds() const override {
        QRect g = window_->geometry();
        return {{float(g.x()), float(g.y())}, {float(g.width()), float(g.height())}};
    }
    // Asks for the pointer's global position and maps it into the window, so the result can be
    // negative or beyond the size. The leave events use it because they carry no position of their
    // own.
    Point mouse_position() const override {
        QPointF p = window_->mapFromGlobal(QCursor::pos());
        return {float(p.x()), float(p.y())};
    }
    // Queries the window system for the keys held now, where keyboardModifiers() would give the
    // state as of the last event Qt handled.
    Modifiers modifiers() const override { return to_modifiers(QGuiApplication::queryKeyboardModifiers()); }
    bool is_active() const override { return window_->isActive(); }
    bool is_maximized() const override { return window_->windowStates().testFlag(Qt::WindowMaximized); }
    bool is_fullscreen() const override { return window_->windowStates().testFlag(Qt::WindowFullScreen); }
    Appearance appearance() const override { return system_appearance(); }
    void set_title(const std::string& title) override { window_->setTitle(QString::fromStdString(title)); }
    void request_frame() override {
        if (window_->frame_pending) return;
        window_->frame_pending = true;
        // The frame is drawn when the event loop is about to wait, so a burst
        // of input handled in one turn makes one frame, painted in that turn.
        // The zero timer covers a loop that never waits.
        QTimer::singleShot(0, window_.get(), [this] { run_frame(); });
    }
    void run_frame() {
        if (!window_->frame_pending) return;
        // Cleared before the handler runs, so that a handler asking for another frame gets one;
        // cleared afterwards, that request would be lost. Whichever of the timer and the
        // about-to-block signal comes second finds the flag down and does nothing.
        window_->frame_pending = false;
        if (handlers_.frame) handlers_.frame();
    }
    void present(const Scene& scene, const Scene& shown) override { window_->present_scene(scene, shown); }
    // Every frame names its cursor; a hidden one stays hidden until the
    // pointer moves, so a frame drawn while typing changes nothing on the
    // X server.
    void set_cursor(CursorStyle style) override {
        // Recorded even when it cannot be shown yet: input() and show_edge_cursor() restore the
        // pointer from this value.
        cursor_style_ = style;
        if (!edge_cursor_ && !cursor_hidden_) window_->setCursor(QCursor(to_cursor(style)));
    }
    // Lasts until input() sees a mouse move.
    void set_cursor_hidden_until_move() override {
        if (cursor_hidden_) return;
        cursor_hidden_ = true;
        window_->setCursor(QCursor(Qt::BlankCursor));
    }
    void activate() override {
        window_->raise();
        window_->requestActivate();
    }
    void minimize() override { window_->showMinimized(); }
    void zoom() override {
        if (is_maximized()) window_->showNormal();
        else window_->showMaximized();
    }
    void toggle_fullscreen() override {
        if (is_fullscreen()) window_->showNormal();
        else window_->showFullScreen();
    }
    void start_window_move() override { window_->startSystemMove(); }
    // The input method serves the focused window, so other windows leave it alone. The update
    // makes Qt ask for the text state again, which comes back as an InputMethodQuery event.
    void update_input_method() override {
        if (QGuiApplication::focusWindow() == window_.get()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    }
    void reset_input_method() override {
        if (QGuiApplication::focusWindow() == window_.get()) QGuiApplication::inputMethod()->reset();
    }
    std::expected<Bitmap, std::string> capture(const Scene& scene) const override { return capture_scene(scene); }
    // Rounds to whole pixels, then raises each side to the minimum on its own: 300.6 by 200 with a
    // minimum of 400 by 100 becomes 400 by 200.
    void resize_content(Size size) override {
        QSize s(int(std::lround(size.width)), int(std::lround(size.height)));
        window_->resize(s.expandedTo(window_->minimumSize()));
    }
    // Closes without asking should_close. The scene pointer is dropped at once, as its owner need
    // not keep the scene any longer, while hiding and the closed handler wait for a later turn so
    // that the caller can return first.
    void close() override {
        window_->scene = nullptr;
        QTimer::singleShot(0, window_.get(), [this] {
            window_->hide();
            // Calls a copy of the handler, which therefore stays alive even if it destroys this
            // window and the handlers stored in it.
            if (auto closed = handlers_.closed) closed();
        });
    }

    PlatformWindowHandlers handlers_;
    bool cursor_hidden_ = false;
    bool client_decorations_ = false;
    CursorStyle cursor_style_ = CursorStyle::Arrow;
    bool edge_cursor_ = false;  // a resize cursor over a frame edge stands in for cursor_style_

    // The edges a press at `pos` would resize by; none for framed, maximised
    // and full-screen windows.
    Qt::Edges frame_edges(QPointF pos) const {
        if (!client_decorations_ || is_maximized() || is_fullscreen()) return {};
        std::uint8_t e = resize_edges({float(pos.x()), float(pos.y())}, content_size());
        Qt::Edges edges;
        if (e & EDGE_LEFT) edges |= Qt::LeftEdge;
        if (e & EDGE_TOP) edges |= Qt::TopEdge;
        if (e & EDGE_RIGHT) edges |= Qt::RightEdge;
        if (e & EDGE_BOTTOM) edges |= Qt::BottomEdge;
        return edges;
    }
    // Puts the resize pointer up, or takes it down again. With no edges the normal pointer is
    // restored only if an edge pointer was showing, so ordinary moves do not set the cursor each
    // time.
    void show_edge_cursor(Qt::Edges edges) {
        if (!edges) {
            if (edge_cursor_) window_->setCursor(QCursor(to_cursor(cursor_style_)));
            edge_cursor_ = false;
            return;
        }
        bool h = edges & (Qt::LeftEdge | Qt::RightEdge), v = edges & (Qt::TopEdge | Qt::BottomEdge);
        // Edges on one axis give a straight arrow. Top left and bottom right share the diagonal
        // that falls to the right; top right and bottom left take the other one.
        Qt::CursorShape shape = !v   ? Qt::SizeHorCursor
                                : !h ? Qt::SizeVerCursor
                                : (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                                    ? Qt::SizeFDiagCursor
                                    : Qt::SizeBDiagCursor;
        window_->setCursor(QCursor(shape));
        edge_cursor_ = true;
    }
    std::size_t appearance_watch_ = 0;
    // Declared last, so it is destroyed first, while the handlers and cursor state its event
    // functions use still exist. Timers queued with it as context are cancelled with it.
    std::unique_ptr<RasterWindow> window_;

    // Converted input passes through here, so a hidden cursor comes back on the first mouse move
    // before the view hears of it. The view may then choose another style in its next frame.
    void input(const PlatformInput& e) {
        if (cursor_hidden_ && std::holds_alternative<MouseMoveEvent>(e)) {
            cursor_hidden_ = false;
            if (!edge_cursor_) window_->setCursor(QCursor(to_cursor(cursor_style_)));
        }
        if (handlers_.input) handlers_.input(e);
    }
};

// Without a focused text handler the input method is off, so keys arrive
// as plain presses.
void answer_input_method_query(QInputMethodQueryEvent& q, const std::optional<InputMethodState>& st) {
    Qt::InputMethodQueries queries = q.queries();
    if (queries.testFlag(Qt::ImEnabled)) q.setValue(Qt::ImEnabled, st.has_value());
    // With no state, only the enabled query has been answered, with false.
    if (!st) return;
    if (queries.testFlag(Qt::ImHints)) q.setValue(Qt::ImHints, int(Qt::ImhNone));
    if (queries.testFlag(Qt::ImCursorRectangle) || queries.testFlag(Qt::ImAnchorRectangle)) {
        QRectF r;
        if (st->cursor_bounds) {
            const Bounds& b = *st->cursor_bounds;
            // A caret may have no width; at least 1 is reported so the rectangle is not empty and
            // the input method can place its popup by it.
            r = QRectF(b.origin.x, b.origin.y, std::max(1.f, b.size.width), b.size.height);
        }
        if (queries.testFlag(Qt::ImCursorRectangle)) q.setValue(Qt::ImCursorRectangle, r);
        if (queries.testFlag(Qt::ImAnchorRectangle)) q.setValue(Qt::ImAnchorRectangle, r);
    }
    if (queries.testFlag(Qt::ImSurroundingText))
        q.setValue(Qt::ImSurroundingText, QString::fromStdString(st->surrounding_text));
    if (queries.testFlag(Qt::ImCursorPosition)) q.setValue(Qt::ImCursorPosition, qlonglong(st->cursor));
    if (queries.testFlag(Qt::ImAnchorPosition)) q.setValue(Qt::ImAnchorPosition, qlonglong(st->anchor));
    if (queries.testFlag(Qt::ImCurrentSelection))
        q.setValue(Qt::ImCurrentSelection, QString::fromStdString(st->selected_text));
    if (queries.testFlag(Qt::ImAbsolutePosition)) q.setValue(Qt::ImAbsolutePosition, qlonglong(st->cursor));
    if (queries.testFlag(Qt::ImTextBeforeCursor) || queries.testFlag(Qt::ImTextAfterCursor)) {
        QString text = QString::fromStdString(st->surrounding_text);
        // Limits the split to the text's length. With "hello" and the cursor at 2, the parts are
        // "he" and "llo"; a cursor of 9 is cut to 5, giving "hello" and an empty string.
        qsizetype at = std::min<qsizetype>(qsizetype(st->cursor), text.size());
        if (queries.testFlag(Qt::ImTextBeforeCursor)) q.setValue(Qt::ImTextBeforeCursor, text.left(at));
        if (queries.testFlag(Qt::ImTextAfterCursor)) q.setValue(Qt::ImTextAfterCursor, text.mid(at));
    }
}

// Returning true ends the event here, while break passes it on to QWindow::event. That call must
// stay for the default case, as it is what dispatches expose, resize, key and mouse events to the
// overrides below.
bool RasterWindow::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Close:
        // A missing should_close handler counts as consent. A refusal ignores the event, which
        // tells Qt to keep the window open.
        if (owner_.handlers_.should_close && !owner_.handlers_.should_close()) {
            e->ignore();
            return true;
        }
        if (auto closed = owner_.handlers_.closed) closed();
        return true;
    case QEvent::Leave:
        // The pointer is no longer over an edge, so the resize cursor must not remain for its next
        // visit.
        owner_.show_edge_cursor({});
        owner_.input(MouseExitEvent{owner_.mouse_position(), owner_.modifiers()});
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (owner_.handlers_.active) owner_.handlers_.active(e->type() == QEvent::WindowActivate);
        break;
    case QEvent::Move:
        if (owner_.handlers_.moved) owner_.handlers_.moved();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Qt's drag-enter and drag-move events derive from QDropEvent, so one cast serves all
        // three.
        auto* d = static_cast<QDropEvent*>(e);
        std::vector<std::filesystem::path> paths;
        if (d->mimeData())
            for (const QUrl& url : d->mimeData()->urls())
                if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
        // A drag without local files, such as web links or plain text, is refused and the view
        // never hears of it.
        if (paths.empty()) {
            e->ignore();
            return true;
        }
        d->acceptProposedAction();
        auto phase = e->type() == QEvent::DragEnter  ? FileDropEvent::Phase::Entered
                     : e->type() == QEvent::DragMove ? FileDropEvent::Phase::Moved
                                                     : FileDropEvent::Phase::Submit;
        owner_.input(FileDropEvent{phase, {float(d->position().x()), float(d->position().y())}, std::move(paths)});
        return true;
    }
    case QEvent::InputMethodQuery: {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        std::optional<InputMethodState> st;
        if (owner_.handlers_.input_method_state) st = owner_.handlers_.input_method_state();
        answer_input_method_query(*q, st);
        q->accept();
        return true;
    }
    case QEvent::InputMethod: {
        owner_.input(to_composition(*static_cast<QInputMethodEvent*>(e)));
        e->accept();
        return true;
    }
    // The cached map belongs to the old layouts; dropping it makes the next key press read the new
    // one.
    case QEvent::KeyboardLayoutChange: forget_keymap(); break;
    case QEvent::DragLeave:
        owner_.input(FileDropEvent{FileDropEvent::Phase::Exited, owner_.mouse_position(), {}});
        return true;
    default: break;
    }
    return QWindow::event(e);
}

// Accepts the event even when it gives no key, as for a press of Shift alone.
void RasterWindow::keyPressEvent(QKeyEvent* e) {
    if (auto k = to_key_down(*e)) owner_.input(*k);
    e->accept();
}

void RasterWindow::mousePressEvent(QMouseEvent* e) {
    auto b = to_button(e->button());
    if (!b) return;
    QPointF pos = e->position();
    if (e->button() == Qt::LeftButton) {
        // Without a window manager that offers resizing the press goes on to the view.
        if (Qt::Edges edges = owner_.frame_edges(pos); edges && startSystemResize(edges)) return;
    }
    auto* hints = QGuiApplication::styleHints();
    int interval = hints ? hints->mouseDoubleClickInterval() : 400;
    // Horizontal and vertical distance are added: 3 and 1 make 4 and still count as the same
    // place, 3 and 2 do not.
    bool near = (pos - last_press_pos_).manhattanLength() <= 4;
    // Time and distance are measured from the previous press, not the first of the series, and the
    // count has no upper limit: quick presses give 1, 2, 3, 4. A different button starts again at
    // 1.
    if (last_press_.isValid() && last_press_.elapsed() <= interval && near && e->button() == last_button_)
        ++click_count_;
    else click_count_ = 1;
    last_press_.restart();
    last_press_pos_ = pos;
    last_button_ = e->button();
    owner_.input(MouseDownEvent{*b, {float(pos.x()), float(pos.y())}, to_modifiers(e->modifiers()), click_count_});
}

void RasterWindow::mouseReleaseEvent(QMouseEvent* e) {
    auto b = to_button(e->button());
    if (!b) return;
    // Repeats the count of the last press, so the second release of a double click says 2. The
    // minimum of 1 covers a release with no counted press before it.
    owner_.input(MouseUpEvent{*b,
                              {float(e->position().x()), float(e->position().y())},
                              to_modifiers(e->modifiers()),
                              std::max(1, click_count_)});
}

void RasterWindow::mouseMoveEvent(QMouseEvent* e) {
    std::optional<MouseButton> pressed;
    // One button is reported, left before right. Moves with only another button held report none.
    if (e->buttons() & Qt::LeftButton) pressed = MouseButton::Left;
    else if (e->buttons() & Qt::RightButton) pressed = MouseButton::Right;
    // Skipped while a button is held, so a drag that crosses an edge keeps its cursor. It runs
    // before input(), which then sees edge_cursor_ and does not replace a resize pointer when it
    // reveals a hidden one.
    if (e->buttons() == Qt::NoButton) owner_.show_edge_cursor(owner_.frame_edges(e->position()));
    owner_.input(
        MouseMoveEvent{{float(e->position().x()), float(e->position().y())}, pressed, to_modifiers(e->modifiers())});
}

void RasterWindow::wheelEvent(QWheelEvent* e) {
    ScrollDelta d;
    // Devices that report exact pixels are taken at their word. Otherwise an angle of 240 gives 2
    // lines, and a fine wheel's -60 gives -0.5, as fractions are kept.
    if (!e->pixelDelta().isNull()) {
        d = {ScrollDelta::Unit::Pixels, {float(e->pixelDelta().x()), float(e->pixelDelta().y())}};
    } else {
        // 120 units per notch; wheels scroll by lines.
        d = {ScrollDelta::Unit::Lines, {e->angleDelta().x() / 120.f, e->angleDelta().y() / 120.f}};
    }
    owner_.input(
        ScrollWheelEvent{{float(e->position().x()), float(e->position().y())}, d, to_modifiers(e->modifiers())});
}

void RasterWindow::resizeEvent(QResizeEvent* e) {
    QWindow::resizeEvent(e);
    store_.resize(size());
    // Set before the handler runs, so a frame presented from inside it already repaints the whole
    // window.
    stale = true;
    if (owner_.handlers_.resize) owner_.handlers_.resize(owner_.content_size(), owner_.scale_factor());
}

class QtPlatform : public Platform {
public:
    QtPlatform() {
        // An application object made earlier by the program is used as it stands: app_ stays null,
        // and the name and icon are not set. The argument variables are static because
        // QApplication keeps references to them for its whole life.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "velto-md";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QApplication>(argc, argv);
            // The loop keeps running with no window open; ending it is left to quit().
            QGuiApplication::setQuitOnLastWindowClosed(false);
            // The installed desktop entry is velto-md.desktop, and windows
            // carry the application's icon (from the embedded assets) in
            // their title bars and task switchers.
            QGuiApplication::setDesktopFileName(QStringLiteral("velto-md"));
            if (auto icon = assets::load(APP_ICON_ASSET)) {
                QPixmap pixmap;
                if (pixmap.loadFromData(reinterpret_cast<const uchar*>(icon->data()), uint(icon->size()), "PNG"))
                    QGuiApplication::setWindowIcon(QIcon(pixmap));
            }
        }
        wake_timer_.setSingleShot(true);
        wake_timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&wake_timer_, &QTimer::timeout, [this] {
            // Cleared before the handler is called, so that a wake scheduled inside it is not
            // wiped out.
            wake_at_.reset();
            if (wake_) wake_();
        });
        install_image_decoder();
        services_ = make_services();
    }
    ~QtPlatform() override { wake_timer_.stop(); }

    void run(std::function<void()> launched) override {
        // Queued rather than called, so that launched runs inside the event loop, where quit() has
        // an effect.
        QTimer::singleShot(0, &wake_timer_, [launched = std::move(launched)] {
            if (launched) launched();
        });
        QCoreApplication::exec();
    }
    void quit() override { QCoreApplication::quit(); }
    Instant now() const override { return Clock::now(); }
    // There is one pending wake: a new time replaces the old one. Asking again for the same time
    // leaves the running timer alone.
    void schedule_wake(Instant at) override {
        if (wake_at_ && *wake_at_ == at && wake_timer_.isActive()) return;
        wake_at_ = at;
        // Rounded up so the timer is not set short of the time: 1.2 ms becomes 2. A time already
        // past gives 0, and one more than a day ahead is cut to 86,400,000 ms, which fits an int,
        // so the handler can then run before the time asked for.
        auto delay = std::chrono::ceil<std::chrono::milliseconds>(at - now());
        wake_timer_.start(int(std::clamp<std::int64_t>(delay.count(), 0, 24 * 3600 * 1000)));
    }
    void set_wake_handler(std::function<void()> handler) override { wake_ = std::move(handler); }
    void post(std::function<void()> fn) override {
        // Queued onto the UI thread's event loop; safe from any thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    }
    std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options) override {
        return std::make_unique<QtWindow>(options);
    }
    Appearance appearance() const override { return system_appearance(); }
    void activate() override {
        QWindow* front = nullptr;
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            // Hidden windows are left hidden, while minimised ones are restored. If none qualifies
            // and none has focus, front stays null and nothing is raised.
            if (!w->isVisible() && !w->windowStates().testFlag(Qt::WindowMinimized)) continue;
            if (w->windowStates().testFlag(Qt::WindowMinimized)) w->showNormal();
            front = w;
        }
        // The most recently focused window comes first, else the last opened one.
        if (QWindow* focus = QGuiApplication::focusWindow()) front = focus;
        if (front) {
            front->raise();
            front->requestActivate();
        }
    }
    void hide() override {
        // Linux desktops have no hidden state for a whole application;
        // minimised windows stay reachable from the task bar.
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) w->showMinimized();
    }
    PlatformServices& services() override { return *services_; }

private:
    // Null when the program brought its own application object. Declared first, so it outlives the
    // services and the timer on destruction.
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QtServices> services_;
    QTimer wake_timer_;
    // Empty when no wake is pending.
    std::optional<Instant> wake_at_;
    std::function<void()> wake_;
};

}  // namespace

// QtPlatform has internal linkage, so other files obtain it here through the Platform interface,
// and the caller owns the result.
std::unique_ptr<Platform> make_platform() { return std::make_unique<QtPlatform>(); }

}  // namespace fw::platform::qt
