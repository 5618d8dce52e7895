#include <gas_core/photos/photos.hpp>

#include <gas_core/store/store.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace fs = std::filesystem;
namespace photos = gas_core::photos;
using gas_core::DeviceProfile;
using gas_core::store::FlightFile;
using gas_core::store::Store;
using gas_core::store::StoreError;
using gas_core::store::Survey;

namespace {

// A scratch store with one site and one survey in it, per test.
class PlacedPhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("gas-placed-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
        auto opened = Store::open(dir_ / "store");
        ASSERT_TRUE(opened);
        store_.emplace(std::move(*opened));
        auto site = store_->create_object("Газопровод");
        ASSERT_TRUE(site);
        auto survey = store_->create_survey(site->id, gas_core::Date{2026, 6, 25}, "Облёт", {});
        ASSERT_TRUE(survey);
        survey_ = std::move(*survey);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::optional<Store> store_;
    Survey survey_;
};

}  // namespace

TEST_F(PlacedPhotosTest, PassOverNamesWithoutTimeOrOutsideTheFolder) {
    // No flights: the built-in clock (UTC+8) applies and every photo with a time is unplaced.
    survey_.photos = {"DJI_20260625110030_0001.JPG", "IMG_20260625_110316.jpg", "../DJI_20260625110030_0002.JPG",
                      "DJI_20260625110040_0003.JPG"};
    auto placed = photos::placed_photos(*store_, survey_, {});
    ASSERT_THAT(placed, IsOk());
    EXPECT_TRUE(placed->placed.empty());
    EXPECT_EQ(placed->unplaced, 2u);

    Survey bad = survey_;
    bad.id = "../s1";
    EXPECT_EQ(photos::placed_photos(*store_, bad, {}).error().kind, StoreError::Kind::Invalid);
}

TEST_F(PlacedPhotosTest, ABadDeviceClockIsRefused) {
    DeviceProfile odd = DeviceProfile::blv_ch4_400();
    odd.utc_offset_minutes = 1440;
    survey_.flights.push_back(FlightFile{"gone.csv", "", odd});
    auto placed = photos::placed_photos(*store_, survey_, {});
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), StoreError::invalid("Неверный часовой пояс прибора: 1440 мин."));
}
