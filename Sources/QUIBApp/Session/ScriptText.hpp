#pragma once

// A script file's text as the window and the batch run read it, or why it is not read.

#include <filesystem>
#include <optional>
#include <string>

namespace quib {

struct ScriptText {
    std::optional<std::string> text; // none when it cannot be read or is not UTF-8
    // Why not, after a colon ("...: it is a FIFO, not a regular file"); empty
    // when the file is missing or the system gave no reason.
    std::string refusal;

    // A device or FIFO is refused unopened; text that is not UTF-8 is
    // refused naming its first bad byte, its offset and its line.
    static ScriptText read(const std::filesystem::path& file);
    // ": it is not UTF-8 text (byte 0xe9 at offset 13, on line 1, is not UTF-8)".
    static std::string notUTF8(const std::string& bytes, std::size_t at);
};

} // namespace quib
