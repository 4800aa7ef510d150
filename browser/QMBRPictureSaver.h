#pragma once
// Keeps a picture in the user's Pictures folder: the desktop's picture library. The folder is the
// one the desktop's user-dirs settings name, else ~/Pictures; a file already there is never
// replaced, the picture takes the next free name instead.
#include <optional>
#include <string>

namespace QMBRPictureSaver {

// The Pictures folder: XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), "$HOME" expanded; a missing, relative or home-itself entry falls back to ~/Pictures.
std::string picturesFolder();

// Writes `bytes` (a PNG, JPEG or GIF; anything else is refused) into `folder`, created when
// missing, under a name made from `nameHint` (a file name or address; its last path part without
// extension, else "picture") and the picture's own extension: "name.jpg", else "name-2.jpg", and
// so on. The path written, or nothing when the bytes are no picture or nothing could be written.
std::optional<std::string> save(const std::string& bytes, const std::string& nameHint, const std::string& folder);

}  // namespace QMBRPictureSaver
