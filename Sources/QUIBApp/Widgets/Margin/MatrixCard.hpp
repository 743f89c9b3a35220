#pragma once

// The matrix card: a predicted model's aligned-error heat map, or a validation report's RSRZ plot and worst residues.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Annotations/PredictedAlignedError.hpp"
#include "QUIBData/Annotations/ValidationReport.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// One face of MatrixFaces::face: the heat map with its scale, the RSRZ plot
// with its caption and five worst residues, or the sentence saying why the
// report has no RSRZ. Nothing at all without either input.
class MatrixCard : public QWidget {
public:
    MatrixCard(const Theme& theme, const PredictedAlignedError* pae, const ValidationReport* validation,
               std::optional<std::string> method, std::function<void(const std::vector<std::string>&)> onOpen,
               QWidget* parent = nullptr);
};

} // namespace quib
