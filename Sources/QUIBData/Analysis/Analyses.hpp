#pragma once

// The analyses the selection engine calls on demand.
#include "QUIBData/Analysis/RMSF.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Analysis/SecondaryStructure.hpp"
