#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include "pmtiles/pmtiles_internal.hpp"

#include <pmtiles_writer.hpp>

#include <gtest/gtest.h>

#include <random>

namespace calvetrum_maps {
namespace {

TEST(TileId, KnownIds) {
    struct Case {
        std::uint8_t z;
        std::uint32_t x, y;
        std::uint64_t id;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 1, 3},
                          {1, 1, 0, 4}, {2, 0, 0, 5}, {2, 3, 0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.z) << "/" << c.x << "/" << c.y);
        EXPECT_EQ(tile_id(c.z, c.x, c.y), c.id);
    }
}

// The reader's rotation walk against the writer's independent state walk, on every zoom up
// to the deepest the format allows (the npm reader judges zooms up to 26 separately).
TEST(TileId, AgreesWithTheReferenceOnEveryZoom) {
    std::mt19937_64 random(7);
    for (int z = 0; z <= 31; ++z) {
        const std::uint64_t n = std::uint64_t{1} << z;
        for (int i = 0; i < 200; ++i) {
            const auto x = static_cast<std::uint32_t>(random() % n), y = static_cast<std::uint32_t>(random() % n);
            ASSERT_EQ(tile_id(static_cast<std::uint8_t>(z), x, y),
                      writer::reference_tile_id(static_cast<std::uint8_t>(z), x, y))
                << z << "/" << x << "/" << y;
        }
        const auto last = static_cast<std::uint32_t>(n - 1);
        ASSERT_EQ(tile_id(static_cast<std::uint8_t>(z), last, 0),
                  writer::reference_tile_id(static_cast<std::uint8_t>(z), last, 0));
    }
}

// Every id of a zoom is taken exactly once, and the zoom's ids follow the lower zooms' ones.
TEST(TileId, IsABijectionPerZoom) {
    for (std::uint8_t z = 0; z <= 6; ++z) {
        const std::uint32_t n = 1u << z;
        const std::uint64_t base = tile_id(z, 0, 0);
        std::vector<bool> taken(std::size_t{n} * n);
        for (std::uint32_t x = 0; x < n; ++x)
            for (std::uint32_t y = 0; y < n; ++y) {
                const auto d = tile_id(z, x, y) - base;
                ASSERT_LT(d, taken.size());
                ASSERT_FALSE(taken[d]);
                taken[d] = true;
            }
    }
}

}  // namespace
}  // namespace calvetrum_maps
