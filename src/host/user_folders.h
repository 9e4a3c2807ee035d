#pragma once
// The desktop's own folders, where what the user makes belongs (never the data directory,
// which holds settings and no one browses).

#include <optional>
#include <string>

namespace kx {

// "Kadrilux" inside `videos`, the videos folder the desktop names; inside "<home>/Videos"
// when it names none, or names the home folder itself (xdg-user-dirs' way of turning a
// folder off: renders strewn over the home folder are what this avoids).
std::string rendersFolderIn(const std::optional<std::string>& videos, const std::string& home);

// The same for this session: the desktop's XDG_VIDEOS_DIR as GLib reads it (user-dirs.dirs
// under XDG_CONFIG_HOME), and HOME.
std::string defaultRendersFolder();

}  // namespace kx
