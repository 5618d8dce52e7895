/*
 * Checks which photo names of a survey are counted, and that a malformed survey id or device clock
 * makes the whole call fail.
 */
#include <gas_core/photos/photos.hpp>

#include <support/matchers.hpp>
#include <support/survey_store.hpp>
#include <gtest/gtest.h>

namespace photos = gas_core::photos;
using gas_core::DeviceProfile;
using gas_core::store::FlightFile;
using gas_core::store::StoreError;
using gas_core::store::Survey;

namespace {

class PlacedPhotosTest : public SurveyStoreTest {
protected:
    PlacedPhotosTest() : SurveyStoreTest("gas-placed-") {}
};

}  // namespace

TEST_F(PlacedPhotosTest, PassOverNamesWithoutTimeOrOutsideTheFolder) {
    // No flights: the built-in clock (UTC+8) applies and every photo with a time is unplaced.
    survey_.photos = {"DJI_20260625110030_0001.JPG", "IMG_20260625_110316.jpg", "../DJI_20260625110030_0002.JPG",
                      "DJI_20260625110040_0003.JPG"};
    auto placed = photos::placed_photos(*store_, survey_, {});
    ASSERT_THAT(placed, IsOk());
    EXPECT_TRUE(placed->placed.empty());
    // Two of the four names count. The one whose digits are split into 8 and 6 has no time, the
    // one starting with `../` is not a plain name, and neither is reported.
    EXPECT_EQ(placed->unplaced, 2u);

    Survey bad = survey_;
    bad.id = "../s1";
    EXPECT_EQ(photos::placed_photos(*store_, bad, {}).error().kind, StoreError::Kind::Invalid);
}

TEST_F(PlacedPhotosTest, ABadDeviceClockIsRefused) {
    DeviceProfile odd = DeviceProfile::blv_ch4_400();
    odd.utc_offset_minutes = 1440;
    survey_.flights.push_back(FlightFile{"gone.csv", "", odd});
    // The offset is taken from the survey's own flight entry, since the list of flights passed in
    // is empty.
    auto placed = photos::placed_photos(*store_, survey_, {});
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), StoreError::invalid("Неверный часовой пояс прибора: 1440 мин."));
}
