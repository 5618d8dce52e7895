/*
 * Pins the texts and small rules of the types a log reader hands back: the tally of skipped rows,
 * the parse error messages, and a flight's start and end.
 */
#include <gas_core/devices/flight.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gd = gas_core::devices;

TEST(Skipped, WarningsInOrderWithFirstReason) {
    gd::Skipped tally;
    // Three broken rows are counted but only the first number and reason reach the warning. The
    // missing-coordinates warning comes first although it was tallied last.
    tally.broken(5, "время «x» не разобрать");
    tally.broken(9, "координаты не разобрать");
    tally.broken(12, "другое");
    tally.no_coordinates += 2;
    EXPECT_EQ(tally.into_warnings(),
              (std::vector<std::string>{"Пропущено строк без координат: 2 — прибор ещё не видел спутников.",
                                        "Не удалось прочитать строк: 3 (первая — строка 5: время «x» не разобрать)."}));
    EXPECT_TRUE(gd::Skipped{}.into_warnings().empty());
}

TEST(ParseError, Texts) {
    EXPECT_EQ(gd::ParseError::io("нет такого файла").message(), "Не удалось прочитать файл: нет такого файла");
    EXPECT_EQ(gd::ParseError::empty().message(), "Файл пуст.");
    EXPECT_EQ(gd::ParseError::text("Текст.").message(), "Текст.");
}

TEST(Flight, StartAndEndAreEarliestAndLatest) {
    gd::Flight f;
    EXPECT_FALSE(f.started());
    EXPECT_FALSE(f.ended());
    // The times are out of order, so taking the first and last element would give 50 and 30.
    for (std::int64_t s : {50, 10, 90, 30}) f.measurements.push_back({.time = gas_core::Instant{s, 0}});
    EXPECT_EQ(f.started()->seconds, 10);
    EXPECT_EQ(f.ended()->seconds, 90);
}
