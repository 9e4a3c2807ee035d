/*
 * Checks how the renders folder is chosen: Kadrilux inside the videos folder the desktop names, or
 * inside Videos under the home folder when it names none, an empty one or home itself.
 */
#include "host/user_folders.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(UserFolders, RendersGoToKadriluxInTheDesktopsVideosFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> videos;  // what the desktop names for XDG_VIDEOS_DIR
    std::string folder;
  };
  // The last row has a trailing slash and the home argument has none, so the two must still count
  // as the same folder.
  for (const auto& c : std::vector<Case>{
           {"named", "/home/ana/Filme", "/home/ana/Filme/Kadrilux"},
           {"named elsewhere", "/media/video stock/", "/media/video stock/Kadrilux"},
           {"not named", std::nullopt, "/home/ana/Videos/Kadrilux"},
           {"named empty", "", "/home/ana/Videos/Kadrilux"},
           {"turned off: the home folder itself", "/home/ana/", "/home/ana/Videos/Kadrilux"},
       }) {
    EXPECT_EQ(rendersFolderIn(c.videos, "/home/ana"), c.folder) << c.what;
  }
}

}  // namespace
}  // namespace kx
