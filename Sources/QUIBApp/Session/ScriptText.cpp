/*
 * Reads a script whole, up to a size limit, and hands back either its text or the reason it was
 * refused, with the bytes checked as UTF-8 before they leave.
 */
#include "QUIBApp/Session/ScriptText.hpp"

#include <algorithm>
#include <exception>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/InputLimits.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

ScriptText ScriptText::read(const std::filesystem::path& file) {
    ScriptText read;
    try {
        read.text = files::readWhole(file, limits::script);
    } catch (const NotRegularFile& error) {
        read.refusal = ": " + error.reason();
    } catch (const FileTooLarge& error) {
        read.refusal = ": " + error.reason();
    } catch (const std::exception&) {
        // A missing or unreadable file: the caller's words say so.
    }
    if (read.text)
        if (const auto at = text::malformedUTF8At(*read.text)) {
            // Worded before the reset, as notUTF8 looks the bad byte up in the text being dropped.
            read.refusal = notUTF8(*read.text, *at);
            read.text.reset();
        }
    return read;
}

std::string ScriptText::notUTF8(const std::string& bytes, std::size_t at) {
    static constexpr char digits[] = "0123456789abcdef";
    // Unsigned, since a negative char would index outside digits; 0xe9 splits into 14 and 9,
    // giving "e9".
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const auto line = std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(at), '\n') + 1;
    return ": it is not UTF-8 text (byte 0x" + std::string{digits[byte >> 4], digits[byte & 0xF]} + " at offset " +
           std::to_string(at) + ", on line " + std::to_string(line) + ", is not UTF-8)";
}

} // namespace quib
