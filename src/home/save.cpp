#include <cerrno>

#include <fmt/format.h>

#include "core/store/files.hpp"
#include "src/home/home.hpp"

namespace velto::home {

std::expected<void, std::string> save_home_view(const store::Store& store, HomeSort sort, bool grid) {
    // Defaults stand in only for a file that is not there: writing them over
    // a file that failed to read would drop the user's other settings.
    const auto path = store.root / "settings.json";
    store::Settings settings;
    auto bytes = store::read_file(path);
    if (bytes) {
        auto parsed = store::parse_settings(*bytes);
        if (!parsed) return std::unexpected(fmt::format("设置文件无法读取，未覆盖：{}", path.string()));
        settings = std::move(*parsed);
    } else if (bytes.error().code != ENOENT) {
        return std::unexpected(bytes.error().message);
    }
    settings.home_sort = std::string(home_sort_text(sort));
    settings.home_list = !grid;
    return store::save_settings(store, settings);
}

std::string save_failed_line(std::string_view error) { return fmt::format("无法保存主页视图：{}\n", error); }

}  // namespace velto::home
