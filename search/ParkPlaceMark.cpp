/*
 * Makes a pin under shared ownership, with just its coordinate set.
 */
#include "search/ParkPlaceMark.h"

std::shared_ptr<ParkPlaceMark> ParkPlaceMark::initWithCoordinate(kit::Coordinate2D coordinate) {
    return std::make_shared<ParkPlaceMark>(coordinate);
}
