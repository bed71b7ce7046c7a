/*
 * Tests that TGazetteer names the nearest place only when it lies within reach, giving "Name,
 * Country", or just the name when both are the same. A small hand-made list lets each answer be
 * worked out by hand, and DistanceKm is checked as a distance on the sphere. Last, the shared list
 * is checked on real cities.
 */
#include "picture/gazetteer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace imagesaver::picture {
namespace {

TEST(Gazetteer, NamesTheNearestPlaceWithinReachAndNothingBeyond)
{
    const TGazetteer gazetteer({
        {QStringLiteral("Kyoto"), QStringLiteral("Japan"), 35.0211, 135.7538},
        {QStringLiteral("Osaka"), QStringLiteral("Japan"), 34.6937, 135.5022},
        {QStringLiteral("Suva"), QStringLiteral("Fiji"), -18.1416, 178.4419},
        {QStringLiteral("Eastmost"), QStringLiteral("Kiribati"), 1.0, 179.95},
        {QStringLiteral("Longyearbyen"), QStringLiteral("Svalbard"), 78.2232, 15.6267},
        {QStringLiteral("Singapore"), QStringLiteral("Singapore"), 1.2897, 103.8501},
    });
    struct Case {
        const char* name;
        TGeoPosition at;
        QString expected;
    };
    // Near Longyearbyen, 0.87° of longitude at 78.2° north is about 0.87 × cos 78.2° × 111.2 ≈ 20
    // km, so the place is in reach. Treating degrees as equal would put it near 97 km away. A
    // pole, a NaN or an out-of-range position names nothing.
    const std::vector<Case> cases = {
        {"at the place", {35.0211, 135.7538}, QStringLiteral("Kyoto, Japan")},
        {"nearer Kyoto than Osaka", {34.93, 135.70}, QStringLiteral("Kyoto, Japan")},
        {"nearer Osaka", {34.75, 135.55}, QStringLiteral("Osaka, Japan")},
        {"the open sea", {30.0, -40.0}, QString()},
        {"just beyond reach", {35.0211 + 0.30, 135.7538}, QString()},  // 33 km north
        {"across the date line", {1.0, -179.9}, QStringLiteral("Eastmost, Kiribati")},
        {"far north, where degrees of longitude are short", {78.23, 16.5}, QStringLiteral("Longyearbyen, Svalbard")},
        {"a city-state is named once", {1.30, 103.85}, QStringLiteral("Singapore")},
        {"at the pole", {90.0, 0.0}, QString()},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 0.0}, QString()},
        {"out of range", {95.0, 400.0}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gazetteer.NearestName(c.at), c.expected) << c.name;
}

TEST(Gazetteer, DistancesOnTheSphere)
{
    EXPECT_NEAR(DistanceKm({35.0211, 135.7538}, {34.6937, 135.5022}), 42.8, 0.5);  // Kyoto to Osaka
    // 0.2° of longitude on the equator is 0.2 × 111.2 ≈ 22.2 km, so the distance wraps through
    // ±180° rather than going 359.8° the long way.
    EXPECT_NEAR(DistanceKm({0, 179.9}, {0, -179.9}), 22.2, 0.1);                  // across the date line
    EXPECT_NEAR(DistanceKm({51.5074, -0.1278}, {48.8566, 2.3522}), 343.5, 1.0);   // London to Paris
}

// GeoNames' cities as Debian packages them.
TEST(Gazetteer, GeoNamesKnowsTheWorldsCities)
{
    const TGazetteer& shared = TGazetteer::Shared();
    EXPECT_GT(shared.Size(), 20000u);
    const TPlace* kyoto = shared.Nearest({35.0116, 135.7681});
    ASSERT_NE(kyoto, nullptr);
    EXPECT_EQ(kyoto->Name, QStringLiteral("Kyoto"));
    const TPlace* paris = shared.Nearest({48.8530, 2.3499});  // Notre-Dame
    ASSERT_NE(paris, nullptr);
    EXPECT_EQ(paris->Name, QStringLiteral("Paris"));
    // Nearest gives a null pointer, not a far place, when nothing lies within reach.
    EXPECT_EQ(shared.Nearest({30.0, -40.0}), nullptr);  // the middle of the Atlantic
    EXPECT_EQ(shared.Nearest({-75.0, 0.0}), nullptr);   // Antarctica
}

}  // namespace
}  // namespace imagesaver::picture
