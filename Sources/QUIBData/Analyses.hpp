#pragma once

// The analyses the selection engine calls on demand.
#include "QUIBData/RMSF.hpp"
#include "QUIBData/SASA.hpp"
#include "QUIBData/SecondaryStructure.hpp"
