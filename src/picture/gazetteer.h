#pragma once
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/photo_metadata.h"

namespace imagesaver::picture {

// Place names without a network: the populated place nearest a photo's
// position, from GeoNames' cities as Debian packages them (libgeonames:
// the 24,000 places of 15,000 people or more, with their state and their
// country's name in the user's language). GeoNames' data is CC BY 4.0.
struct TPlace {
    QString Name;
    QString Country;
    double Latitude = 0;
    double Longitude = 0;
};

class TGazetteer {
public:
    // How far a photo may be from a place to be named after it. Beyond it
    // (the open sea, the wilderness) a photo is named after nothing.
    static constexpr double kNearbyKm = 30.0;

    explicit TGazetteer(std::vector<TPlace> places);

    // The place nearest `position` within kNearbyKm; none when there is none.
    const TPlace* Nearest(const TGeoPosition& position) const;
    // "Kyoto, Japan" for Nearest; empty when there is none.
    QString NearestName(const TGeoPosition& position) const;
    std::size_t Size() const { return places_.size(); }

    // The places libgeonames holds, read once on the first call (which any
    // thread may make; the others wait for it), and kept for the process.
    static const TGazetteer& Shared();

private:
    // Places sorted by 1° cell (latitude row, then longitude column), with
    // each cell's first index: a look-up reads the few cells around it.
    std::vector<TPlace> places_;
    std::vector<std::uint32_t> cellStart_;
};

// The great-circle distance between two positions in kilometres.
double DistanceKm(const TGeoPosition& a, const TGeoPosition& b);

}  // namespace imagesaver::picture
