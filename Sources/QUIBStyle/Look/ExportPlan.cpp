/*
 * Checks an export request and turns it into a plan: resolution first, then type sizes, then the
 * split of contents into vector and raster. A request that breaks a hard limit ends in an
 * ExportError whose payload matches its kind, so no partial plan is returned.
 */
#include "QUIBStyle/Look/ExportPlan.hpp"

#include "QUIBCore/Numbers.hpp"

namespace quib {

ExportLayer ExportContent::layer() const {
    // The table is indexed by the enum value, so its entries must follow the order of
    // ExportContentCases: cartoon to measurementLine are vector, surface to impostorSpheres
    // raster. A new or moved case needs its entry here.
    return perCase<ExportContent, ExportLayer>({ExportLayer::vector, ExportLayer::vector, ExportLayer::vector,
                                                ExportLayer::vector, ExportLayer::raster, ExportLayer::raster,
                                                ExportLayer::raster})[value()];
}

ExportError ExportError::illegibleType(std::vector<std::string> messages) {
    const std::size_t n = messages.size();
    std::string text = "Refusing to export: " + numbers::integer(std::int64_t(n)) + " label" + (n == 1 ? "" : "s") +
                       " would be illegible at final size.\n";
    // Each message is indented by two spaces, with line breaks only between them, so the text has
    // no trailing newline.
    for (std::size_t k = 0; k < n; ++k) text += (k ? "\n  " : "  ") + messages[k];
    ExportError error(Kind::illegibleType, std::move(text));
    // Moved only now, since the text above was built from the messages.
    error.messages_ = std::move(messages);
    return error;
}

ExportError ExportError::dpiBelowPreset(int requested, int minimum, std::string preset) {
    ExportError error(Kind::dpiBelowPreset, numbers::integer(requested) + " dpi is below " + preset + "'s minimum of " +
                                                numbers::integer(minimum) + " dpi.");
    error.requested_ = requested;
    error.minimum_ = minimum;
    error.preset_ = std::move(preset);
    return error;
}

bool operator==(const ExportError& a, const ExportError& b) {
    // The description is left out, being built from the fields compared here.
    return a.kind_ == b.kind_ && a.messages_ == b.messages_ && a.requested_ == b.requested_ &&
           a.minimum_ == b.minimum_ && a.preset_ == b.preset_;
}

ExportPlan Exporter::plan(const ExportRequest& request) {
    const int dpi = request.dpi.value_or(request.preset.minimumDPI());
    if (dpi < request.preset.minimumDPI())
        throw ExportError::dpiBelowPreset(dpi, request.preset.minimumDPI(), std::string(request.preset.rawValue()));

    std::vector<std::string> messages;
    for (double points : request.labelPoints) {
        const TypeLegibility legibility(points, request.preset, request.composedWidthMillimetres);
        if (!legibility.isLegible()) messages.push_back(legibility.message());
    }
    // Under the other policy the messages stay in place and become the plan's warnings below.
    if (!messages.empty() && request.policy == IllegibleTypePolicy::refuse)
        throw ExportError::illegibleType(std::move(messages));

    ExportPlan plan;
    plan.dpi = dpi;
    plan.pixelWidth = request.preset.pixelWidth(dpi);
    // The conditional yields a reference to one of the two sets, so the insert changes the plan
    // itself.
    for (ExportContent content : request.contents)
        (content.layer() == ExportLayer::vector ? plan.vectorContents : plan.rasterContents).insert(content);
    plan.warnings = std::move(messages);
    return plan;
}

} // namespace quib
