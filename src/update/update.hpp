#pragma once

#include <functional>
#include <string>

#include "core/update/update.hpp"
#include "framework/app/app.hpp"

// The Updater as an application-wide global on the UI framework: the check
// loop, and checks and downloads run on the background pool with their
// results applied on the UI thread.
namespace velto::update {

struct AppHooks {
    // The `auto_update` preference; by default read from the preferences.
    std::function<bool()> auto_update;
    // Shows the "available" notice in the active (or first) workspace window.
    std::function<void(fw::App&, const std::string&)> show_notice;
    // Saves every window and quits, stopping when a save fails. Without it
    // the program stays open and the helper installs once the user quits.
    std::function<void(fw::App&)> save_all_and_quit;
};

// Installs the global with status Idle and starts the loop: the first pass
// 10 s from now, then one every 12 hours, each reading `auto_update`.
void install_updater(fw::App& app, AppHooks hooks = {}, UpdateContext context = {});

// A copy of the status; Idle when no updater is installed.
UpdateStatus current_status(fw::App& app);
std::optional<std::string> notified_version(fw::App& app);

void check_now(bool manual, fw::App& app);
void start_download(fw::App& app);
void launch_installer(fw::App& app);

}  // namespace velto::update
