#include "QUIBStyle/FigureAppearance.hpp"
