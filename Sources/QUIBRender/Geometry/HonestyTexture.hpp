#pragma once

// The model-honesty textures live with the analysis that chooses them; the
// per-atom buffers carry them as codes.
#include "QUIBData/Analysis/ModelHonesty.hpp"
