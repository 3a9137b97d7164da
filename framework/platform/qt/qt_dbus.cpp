/*
 * Gets the desktop's colour-scheme number out of D-Bus messages and turns it into an Appearance.
 * Replies and change signals share one unwrapping step, which yields nothing for an unexpected
 * type, and the mapping then falls back to the palette.
 */
#include "framework/platform/qt/qt_dbus.hpp"

#include <QDBusVariant>

namespace fw::platform::qt {
namespace {

// The portal nests the value in one or two variants; a few more levels are
// unwrapped in case, but never without bound.
std::optional<std::uint32_t> unwrap_number(QVariant v) {
    // A value still wrapped after four levels matches no case below and yields nothing.
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    switch (v.metaType().id()) {
    case QMetaType::UInt: return v.toUInt();
    case QMetaType::Int: {
        int n = v.toInt();
        // Cast to unsigned, -1 would become 4294967295, so a negative number counts as no answer.
        if (n < 0) return std::nullopt;
        return std::uint32_t(n);
    }
    case QMetaType::UChar: return std::uint32_t(v.value<unsigned char>());
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::uint32_t> color_scheme_from_reply(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return unwrap_number(reply.arguments().first());
}

std::optional<std::uint32_t> color_scheme_from_signal(const QDBusMessage& signal) {
    const auto args = signal.arguments();
    if (args.size() < 3) return std::nullopt;
    if (args[0].toString() != QLatin1String(APPEARANCE_NAMESPACE) ||
        args[1].toString() != QLatin1String(COLOR_SCHEME_KEY))
        return std::nullopt;
    return unwrap_number(args[2]);
}

Appearance appearance_from_scheme(std::optional<std::uint32_t> scheme, Appearance palette) {
    // An empty optional equals no number, so it reaches the palette just as 0 does.
    if (scheme == 1u) return Appearance::Dark;
    if (scheme == 2u) return Appearance::Light;
    return palette;
}

}  // namespace fw::platform::qt
