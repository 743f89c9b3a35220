#pragma once
// Content laid under the one page of a PDF another writer made, as an
// incremental update: content streams drawn before the page's own, the images
// and opacities they name, and a cross-reference section for them, appended
// after the file's own bytes, which stand as they were written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

struct PDFUnderlay {
    // An 8-bit RGB image and its 8-bit soft mask, each deflated, named
    // /QI<index> in the page's resources.
    struct Image {
        int width = 0, height = 0;
        std::string colour, mask;
    };
    // Deflated content streams, drawn in order before the page's own.
    std::vector<std::string> contents;
    std::vector<Image> images;
    // Fill and stroke opacities, named /QA<index>.
    std::vector<double> opacities;

    // `pdf` with the update appended. Nothing when it is not a file this
    // reads: one page, a cross-reference table rather than a stream, no
    // earlier update, and the page's contents and resources as cairo writes
    // them (a reference or an array; a dictionary in place or by reference).
    std::optional<std::string> under(std::string_view pdf) const;

    // The zlib stream of `bytes` at zlib's default level, as FlateDecode reads it.
    static std::string deflated(std::string_view bytes);
};

} // namespace quib
