// The refusal of ids that cannot name a file of the maps folder.

#include "commands/maps/files.hpp"

#include <calvetrum_maps/store/store.hpp>

#include <gtest/gtest.h>

#include <string>

namespace gas_app::commands::maps {
namespace {

// refused_id allows only a small set of characters, while refused_file_name objects to separators,
// device names and length.
TEST(RegionIds, RefusalTexts) {
    // The text below gives the limit as 247 bytes; with the 8 of .pmtiles that makes 255, the
    // usual limit for a file name.
    const std::string longest(calvetrum_maps::max_region_id_bytes, 'a');
    EXPECT_EQ(refused_id("a b"),
              "Имя карты «a b» не годится для файла: допустимы латинские буквы, цифры, «.», «_» и «-».");
    EXPECT_EQ(refused_id("COM1"), "Имя карты «COM1» не годится для файла: в Windows так называется устройство.");
    EXPECT_EQ(refused_file_name("a/b"),
              "Имя карты «a/b» не годится для файла: в нём есть «/», «\\», «:» или нулевой символ.");
    EXPECT_EQ(refused_file_name(longest + "a"),
              "Имя карты «" + longest + "a» не годится для файла: оно длиннее 247 байт.");
    // No special reason is given for this name.
    EXPECT_EQ(refused_file_name(".."), "Имя карты «..» не годится для файла.");
}

}  // namespace
}  // namespace gas_app::commands::maps
