/*
 * Finds the populated place within kNearbyKm of a position without a network. ReadGeoNames copies
 * the cities of libgeonames into TPlace records. The constructor sorts them into a grid of 1°
 * cells and builds a table of where each cell's places start, so Nearest measures great-circle
 * distance only to the places in the few cells around a position. NearestName formats the place it
 * finds, and Shared keeps one gazetteer, built on first use, for the rest of the process.
 */
#include "picture/gazetteer.h"

#include "platform/debug_log.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <geonames/geonames.h>
#pragma pop_macro("signals")

namespace imagesaver::picture {

namespace {

constexpr int kRows = 180;     // 1° of latitude each, from -90
constexpr int kColumns = 360;  // 1° of longitude each, from -180
constexpr double kEarthRadiusKm = 6371.0088;

// floor(latitude + 90), clamped so that 90° itself falls into the last row, 179, and not past it.
int Row(double latitude)
{
    return std::clamp(int(std::floor(latitude + 90.0)), 0, kRows - 1);
}

// floor(longitude + 180), clamped so that 180° falls into column 359.
int Column(double longitude)
{
    return std::clamp(int(std::floor(longitude + 180.0)), 0, kColumns - 1);
}

// Row-major: 35.0°, 135.7° is row 125, column 315, cell 125 * 360 + 315 = 45315.
std::size_t Cell(int row, int column)
{
    return std::size_t(row) * kColumns + std::size_t(column);
}

std::vector<TPlace> ReadGeoNames()
{
    QElapsedTimer timer;
    timer.start();
    std::vector<TPlace> places;
    const int count = geonames_get_n_cities();
    // A negative count reserves nothing, and the loop below then reads no city.
    places.reserve(std::size_t(std::max(count, 0)));
    // Country names come translated, one look-up per city: taken once per
    // country code instead.
    QHash<QByteArray, QString> countries;
    for (int i = 0; i < count; ++i) {
        GeonamesCity* city = geonames_get_city(i);
        if (!city)
            continue;
        TPlace place;
        place.Name = QString::fromUtf8(geonames_city_get_name(city));
        const QByteArray code = geonames_city_get_country_code(city);
        auto known = countries.find(code);
        if (known == countries.end())
            known = countries.insert(code, QString::fromUtf8(geonames_city_get_country(city)));
        place.Country = *known;
        place.Latitude = geonames_city_get_latitude(city);
        place.Longitude = geonames_city_get_longitude(city);
        // Freed once its fields are copied; a place without a name or with a non-finite coordinate
        // is then left out.
        geonames_city_free(city);
        if (!place.Name.isEmpty() && std::isfinite(place.Latitude) && std::isfinite(place.Longitude))
            places.push_back(std::move(place));
    }
    platform::DebugLog("metadata", QStringLiteral("%1 places read from GeoNames in %2 ms")
                                       .arg(places.size())
                                       .arg(timer.elapsed()));
    return places;
}

}  // namespace

// Haversine formula on a sphere of kEarthRadiusKm.
double DistanceKm(const TGeoPosition& a, const TGeoPosition& b)
{
    constexpr double toRadians = std::numbers::pi / 180.0;
    const double dLat = (b.Latitude - a.Latitude) * toRadians;
    const double dLon = (b.Longitude - a.Longitude) * toRadians;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.Latitude * toRadians) * std::cos(b.Latitude * toRadians) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    // The min keeps a rounding excess of sqrt(h) above 1 out of asin's domain.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

TGazetteer::TGazetteer(std::vector<TPlace> places) : places_(std::move(places))
{
    std::sort(places_.begin(), places_.end(), [](const TPlace& a, const TPlace& b) {
        return Cell(Row(a.Latitude), Column(a.Longitude)) < Cell(Row(b.Latitude), Column(b.Longitude));
    });
    // One slot more than there are cells: each place is counted into the slot after its cell, and
    // the running sum then makes cellStart_[c] to cellStart_[c+1] the range of cell c; 2 places in
    // cell 0 and 3 in cell 1 give 0, 2, 5, and so on.
    cellStart_.assign(std::size_t(kRows) * kColumns + 1, 0);
    for (const TPlace& place : places_)
        ++cellStart_[Cell(Row(place.Latitude), Column(place.Longitude)) + 1];
    for (std::size_t i = 1; i < cellStart_.size(); ++i)
        cellStart_[i] += cellStart_[i - 1];
}

const TPlace* TGazetteer::Nearest(const TGeoPosition& position) const
{
    // Positions outside the valid ranges, or NaN ones, name no place.
    if (!std::isfinite(position.Latitude) || !std::isfinite(position.Longitude) || std::abs(position.Latitude) > 90 ||
        std::abs(position.Longitude) > 180)
        return nullptr;
    // kNearbyKm is less than a degree of latitude; along a parallel a degree
    // shrinks towards the poles, so more columns are read there.
    const int row = Row(position.Latitude);
    const double kmPerDegree = kEarthRadiusKm * std::numbers::pi / 180.0;
    double widest = 0;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, kRows - 1); ++r) {
        const double edge = std::max(std::abs(r - 90.0), std::abs(r + 1 - 90.0));  // the cell's edge nearest a pole
        // Capped at 89.9° so that the width never reaches zero and the division below stays
        // finite.
        widest = std::max(widest, std::cos(std::min(edge, 89.9) * std::numbers::pi / 180.0));
    }
    // At 35° the rows are 124 to 126, the widest edge is 37°, cos ≈ 0.80, about 88.8 km per
    // degree, and 30 / 88.8 rounds up to 1 column on each side; in the top row the cap gives about
    // 155, still under the limit of 180, half the circle.
    const int reach = std::min(kColumns / 2, int(std::ceil(kNearbyKm / (kmPerDegree * widest))));
    const int column = Column(position.Longitude);
    const TPlace* nearest = nullptr;
    // Starting at kNearbyKm excludes farther places; with <= a place exactly that far still
    // counts, and among equal distances the last one read wins.
    double best = kNearbyKm;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, kRows - 1); ++r) {
        for (int c = column - reach; c <= column + reach; ++c) {
            // Column -1 becomes 359 and column 360 becomes 0.
            const int wrapped = ((c % kColumns) + kColumns) % kColumns;  // across the date line
            const std::size_t cell = Cell(r, wrapped);
            for (std::uint32_t i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
                const double distance = DistanceKm(position, TGeoPosition{places_[i].Latitude, places_[i].Longitude});
                if (distance <= best) {
                    best = distance;
                    nearest = &places_[i];
                }
            }
        }
    }
    return nearest;
}

QString TGazetteer::NearestName(const TGeoPosition& position) const
{
    const TPlace* place = Nearest(position);
    if (!place)
        return QString();
    // A country that is empty or equal to the name (case ignored) is not repeated.
    if (place->Country.isEmpty() || place->Country.compare(place->Name, Qt::CaseInsensitive) == 0)
        return place->Name;  // Singapore, Monaco
    return place->Name + QStringLiteral(", ") + place->Country;
}

const TGazetteer& TGazetteer::Shared()
{
    // Kept for the process: a worker may still use it while the program ends.
    static const TGazetteer* const shared = new TGazetteer(ReadGeoNames());
    return *shared;
}

}  // namespace imagesaver::picture
