#pragma once

// A finished figure written as a PNG or TIFF file at a stated resolution, and the image it is made from.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"

namespace quib {

// A finished figure, 8-bit premultiplied pixels, written as a PNG or TIFF
// file at a stated resolution; a PNG carries its provenance as text chunks,
// proven by reading the file back.
struct RasterExport {
    // The four bytes of a pixel in memory.
    enum class ByteOrder : std::uint8_t { rgba, bgra };

    // One row of `width` premultiplied pixels as straight R, G, B, A: PNG,
    // TIFF (with unassociated alpha) and a PDF's image with its soft mask
    // all store colour that is not multiplied by alpha.
    static void straightRow(const std::uint8_t* in, std::uint8_t* out, int width, ByteOrder order);

    struct ContainerCases {
        enum Value : std::uint8_t { png, tiff };
        static constexpr auto rawValues = std::to_array<std::string_view>({"png", "tiff"});
    };
    class Container : public RawValueEnum<Container, ContainerCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { badDimensions, noDestination, writeFailed, provenanceNotStored, noContext };
        static Failure badDimensions(long long width, long long height);
        static Failure noDestination(std::string path);
        static Failure writeFailed(std::string path);
        static Failure provenanceNotStored(std::string key);
        static Failure noContext();
        Kind kind() const noexcept { return kind_; }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
        Kind kind_;
    };

    // The renderer's read-back colour, B,G,R,A bytes, top row first.
    struct FramePixels {
        int width = 0, height = 0;
        std::vector<std::uint8_t> colour;
    };

    // Writes TIFF too, despite the name. The file appears whole or not at all
    // (written under a temporary name in the same folder, then renamed); the
    // caller's pixels are never changed. Throws Failure, PNGTextChunks::Failure
    // or a FileError.
    static void writePNG(const std::vector<std::uint8_t>& rgba, int width, int height, int dpi, ByteOrder order,
                         const std::optional<FigureProvenance>& provenance, Container container,
                         const std::string& path);
    // As above with plain entries in place of a provenance.
    static void writePNG(const std::uint8_t* pixels, std::size_t count, int width, int height, int dpi, ByteOrder order,
                         const std::vector<FigureProvenance::Entry>* entries, Container container,
                         const std::string& path);
    // A rendered frame as a PNG with no provenance.
    static void writePNG(const FramePixels& frame, int dpi, const std::string& path);

    // The encoded file in memory, for callers that keep it themselves.
    static std::string encodePNG(const std::uint8_t* pixels, int width, int height, int dpi, ByteOrder order);
    static std::string encodeTIFF(const std::uint8_t* pixels, int width, int height, int dpi, ByteOrder order);
};

// An immutable image made from figure pixels: an independent copy, held as
// premultiplied B,G,R,A bytes (the layout 2-D drawing surfaces take).
struct FigureImage {
    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { badDimensions, noContext };
        static Failure badDimensions(long long width, long long height);
        static Failure noContext();
        Kind kind() const noexcept { return kind_; }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
        Kind kind_;
    };

    int width = 0, height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bgra;

    static FigureImage make(const std::vector<std::uint8_t>& rgba, int width, int height,
                            RasterExport::ByteOrder order);
};

} // namespace quib
